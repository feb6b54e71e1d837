// The QApplication of the anonymization tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_batch");
