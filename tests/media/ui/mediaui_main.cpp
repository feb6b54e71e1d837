// The QApplication of the media dialog tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_mediaui");
