// The QApplication of the tag editor tests that run in the program's main frame.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_tagedit_app");
