#pragma once
// The tool switches that views, documents and frames make themselves, and the font faces of the
// tools' styles.
#include <QString>

void SelectPanTool();
// mode non-zero: the cine playing tool with that mode; zero: back to the pan tool.
void SetCinePlaying(int mode);
QString GetAnnotationFontFace();
QString GetMeasurementFontFace();
