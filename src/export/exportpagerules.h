#pragma once
// The arithmetic and enable rules of the export sheet's pages, apart from their widgets so
// that the pages only move values between these and their controls.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// The default base name of an export: the path's file name, cut at its last dot unless the
// text after the dot reads as a non-zero number or is exactly "0"; the title when empty.
QString DefaultExportFileName(const QString& pathName, const QString& title);

// ---- export type and folder --------------------------------------------------------------

namespace vlexport {
enum ExportType { kTiff = 0, kJpeg, kRaw, kBmp, kHtml, kPng, kJpeg2000, kExportTypeCount };
}
// The "Settings" key of a type's folder ("TIFF Export Directory", ...).
QString ExportTypeFolderKey(int type);
// The combo's text of a type ("Tiff File (.tif)", ...).
QString ExportTypeText(int type);

// What the page shows for an export type once the stored values are read.
struct MCExportTypeState {
    int quality = 0;
    int exportHeader = 0;
    int anonymizedHeader = 0;
    bool headerEnabled = false;      // "Export Header"
    bool anonymizedEnabled = false;  // "Anonymized Header"
    bool qualityEnabled = false;     // slider, value box, spin and their labels
};
// storedQuality is "jpeg Export Quality", storedHeader and storedAnonymized the two HTML keys.
MCExportTypeState ExportTypeState(int type, int storedQuality, int storedHeader, int storedAnonymized);
// The quality after a spin step of the proposed delta (the up arrow proposes -1).
int QualityAfterSpin(int quality, int delta);
// Whether the page stores its quality when it goes: JPEG, HTML and JPEG 2000.
bool TypeKeepsQuality(int type);

// ---- movie ------------------------------------------------------------------------------

// v rounded to two decimals as "%.2f" prints it.
double RoundToHundredths(double v);
// 1000 / value rounded half up to hundredths; 0 for a value not above 0. Frames per second
// from a frame time in milliseconds and back.
double ReciprocalRate(double value);
// "From Header" is offered while the header's frame time is known and not the one shown.
bool FromHeaderEnabled(double headerFrameTime, double frameTime);
// The movie's path: folder, a slash when missing, the name, ".avi" unless the name from its
// first dot on is ".avi" in any case.
QString MovieFilePath(const QString& folder, const QString& fileName);

// ---- frame size -------------------------------------------------------------------------

struct MCFrameSizeSet {
    int width = 0, height = 0, widthPercent = 100, heightPercent = 100;
    bool operator==(const MCFrameSizeSet&) const = default;
};

// The size page's values: the actual, scaled and user-defined sets and what is shown.
class MCFrameSizeModel {
public:
    enum Mode { kActual = 0, kScaled, kUser };
    enum Field { kWidth = 0, kWidthPercent, kHeight, kHeightPercent };

    MCFrameSizeModel(int actualWidth, int actualHeight, double zoom);

    // Shows a mode's set.
    void SetMode(int mode);
    // A typed value; computes the others in the user-defined mode only.
    void Edit(Field field, int value);
    // The field's value minus the proposed delta, not below 0, then as typed.
    void Spin(Field field, int delta);
    int Value(Field field) const;

    bool SizeEditsEnabled() const { return m_nMode == kUser; }
    bool ResampleEnabled() const;

    int m_nMode = kUser;
    bool m_bConstrain = true;
    MCFrameSizeSet m_actual, m_scaled, m_user, m_shown;
};

// ---- frame choice -----------------------------------------------------------------------

struct MCSelectFramesEnables {
    bool include = false;     // "Export frame(s)" / "Include"
    bool exclude = false;     // "Not export frame(s)" / "Not include"
    bool continual = false;   // "Continual numeration"
    bool operator==(const MCSelectFramesEnables&) const = default;
};
// The buttons' state before each message: selected holds the selected rows.
MCSelectFramesEnables SelectFramesEnables(const std::vector<uint8_t>& include, const std::vector<int>& selected,
                                          int frameCount, bool selectedFramesChoice);
// Whether the included frames are one unbroken run from the first frame.
bool IncludedFromFirstWithoutGap(const std::vector<uint8_t>& include);
