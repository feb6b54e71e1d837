// The QApplication of the tag editor tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_tagedit");
