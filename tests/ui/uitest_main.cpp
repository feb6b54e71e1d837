// The QApplication of the ui tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_ui");
