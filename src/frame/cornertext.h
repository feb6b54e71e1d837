#pragma once
// The information texts over an image: orientation labels at the edges, the
// patient, study and frame lines top left and up to thirteen per-modality
// detail lines in the other corners.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class CDicomHeader;
class QPainter;
struct MCOrientationMarkers;

// One configurable line. Group 0, element 0 with a suffix is a fixed text.
struct MCDetailLine {
    QString strPrefix;
    uint16_t nGroup = 0;
    uint16_t nElement = 0;
    QString strSuffix;
    bool IsEmpty() const { return nGroup == 0 && nElement == 0 && strSuffix.isEmpty(); }
};
using MCDetailLines = std::array<MCDetailLine, 13>;

// Draws over the rectangle (device pixels). displayPosition -1: no frame
// line and no detail lines. Window centre and width in modality units.
void DrawOverlayTexts(QPainter* painter, int32_t displayPosition, const CDicomHeader* header,
                      int32_t windowCenter, int32_t windowWidth, int32_t x, int32_t y, int32_t width,
                      int32_t height, double zoom);

// Only the letters at the edges, in the corner font and colour (for images without a header
// of their own, such as the MPR planes; header gives the font size).
void DrawOrientationLetters(QPainter* painter, const MCOrientationMarkers& markers, const CDicomHeader* header,
                            int32_t x, int32_t y, int32_t width, int32_t height, double zoom);

// Pixel size of the corner font at the zoom; 0 when it is too small to draw.
int CornerTextPixelSize(const CDicomHeader* header, double zoom);

// The three top-left lines as drawn (empty when there is nothing to show).
QString CornerPatientLine(const CDicomHeader* header);
QString CornerStudyLine(const CDicomHeader* header);
QString CornerFrameLine(const CDicomHeader* header, int32_t displayPosition, int32_t windowCenter,
                        int32_t windowWidth);
// The text of one detail line for the data set (empty when it shows nothing).
QString DetailLineText(const CDicomHeader* header, const MCDetailLine& line);

// Profile sections "<modality>Details", keys "1" to "13", each "%s|%d|%d|%s":
// prefix, group and element as signed 16-bit decimals, suffix (which may hold "|").
// One stored text as a line; false (and an empty line) when it shows nothing or a
// number field is missing or no number.
bool ParseDetailLineText(const QString& text, MCDetailLine& line);
// The stored text of a line; an empty line is "|0|0|".
QString DetailLineProfileText(const MCDetailLine& line);
// Only the stored lines of the section (all empty for an empty name).
void ReadDetailLines(const QString& section, MCDetailLines& lines);
// The stored lines, or the defaults when none names an element or has a suffix:
// lines 1 to 4 for every section, 5 to 10 for "CTDetails" and "MRDetails".
void LoadDetailLines(const QString& section, MCDetailLines& lines);
// Writes all 13 keys through write (section, key, value); false at the first failure.
using MCDetailLineWriter = std::function<bool(const QString& section, const QString& key, const QString& value)>;
bool SaveDetailLines(const QString& section, const MCDetailLines& lines, const MCDetailLineWriter& write);

// The thirteen lines of the data set's modality: its profile setup, or the defaults.
void GetModalityDetailLines(const CDicomHeader* header, MCDetailLines& lines);
// Only the profile setup (section "<modality>Details", keys "1" to "13").
void LoadModalityDetailSetup(const CDicomHeader* header, MCDetailLines& lines);
// "<modality>Details" for a valid modality code (CS characters, at most 16),
// else empty: a value with "/" or "\" never names another section.
QString DetailSectionName(const CDicomHeader* header);

// A DS, FL or FD value text as the corners show it: each plain decimal number without the
// zeros that end its fraction ("5.000000" -> "5", "-0.50" -> "-0.5", "0.000" -> "0");
// values that are not plain decimals (exponents, text) stay as they are.
QString CornerNumberText(const QString& text);

// DA and TM values as display text; unreadable values come back unchanged.
// The date order follows the default locale's short date pattern.
QString FormatDicomDate(const QString& text);
QString FormatDicomDate(const QString& text, const QString& shortDatePattern);
QString FormatDicomTime(const QString& text);
