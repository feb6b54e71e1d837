// The QApplication of the image command tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_imgcmd");
