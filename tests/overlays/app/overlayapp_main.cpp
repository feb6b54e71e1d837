// The QApplication of the overlay tests that run in the program's main frame.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_overlays_app");
