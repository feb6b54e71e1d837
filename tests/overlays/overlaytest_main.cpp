// The QApplication of the overlay tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_overlays");
