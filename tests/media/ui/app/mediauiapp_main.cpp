// The QApplication of the media dialog tests that run in the program's main frame.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_mediaui_app");
