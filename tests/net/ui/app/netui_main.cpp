// The QApplication of the network dialog tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_netui");
