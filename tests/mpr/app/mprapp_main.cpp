// The QApplication of the secondary-window tests that run in the program's main frame.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_mpr_app");
