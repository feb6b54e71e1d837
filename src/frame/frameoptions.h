#pragma once
// The few user settings that the frame state, the annotation objects and the
// corner texts read. The core library cannot reach the application's options
// record or its profile, so the application copies the values in here at
// start-up and whenever the user changes them, and installs a reader for the
// per-modality detail-line sections of its profile.
#include <QString>
#include <cstdint>
#include <functional>

struct MCFrameDisplayOptions {
    // "UserOptions" keys, with their defaults. Colours are COLORREF (red in the low byte).
    int32_t nFontSizeType = 1;          // "FontSizeType": 1 size relative to the image width
    int32_t nFontSizeFactor = 40;       // "FontSizeFactor"
    int32_t nAnnoHeight = 12;           // "AnnoHeight"
    int32_t nAnnoWeight = 400;          // "AnnoWeight"
    uint8_t bAnnoItalic = 0;            // "AnnoItalic"
    uint8_t bAnnoUnderline = 0;         // "AnnoUnderline"
    QString strAnnoCharFont = QStringLiteral("Verdana");   // "AnnoCharFont"
    QString strMeasCharFont = QStringLiteral("Verdana");   // "MeasCharFont"
    uint32_t crAnnoColor = 0xFFFF;      // "DAnnoColor"
    uint32_t crDistColor = 0xFFFF;      // "DDistColor"
    uint32_t crAngleColor = 0xFFFF;     // "DAngleColor"
    int32_t nLineWidth = 1;             // "LineWidth"
    bool bShowAnnotationsInUS = false;  // "Show Annotations In US"
    // View > Overlays: overlay planes are drawn into display bitmaps only while on.
    bool bShowOverlays = true;
};

// The record read by the frame library (user-interface thread).
MCFrameDisplayOptions& FrameDisplayOptions();

// Reads one string of the application profile (section, key); empty when missing.
using MCProfileStringReader = std::function<QString(const QString& section, const QString& key)>;
// Installed by the application; without one every profile string reads empty.
void SetFrameProfileReader(MCProfileStringReader reader);
QString ReadFrameProfileString(const QString& section, const QString& key);

// COLORREF (red low) to the annotation colour form (red in bits 16 to 23) and back.
inline uint32_t ColorRefToRGB(uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t RGBToColorRef(uint32_t c) { return ColorRefToRGB(c); }
