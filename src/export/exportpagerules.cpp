/*
 * Computes the values and enable states that the export dialog's pages show, without touching a
 * widget or a stored setting. The free functions keep no state: callers pass in stored or typed
 * values and get back names, keys, rates or enable flags. MCFrameSizeModel is the exception. It
 * holds actual, scaled and user-defined sizes, SetMode copies one of them into the shown set, and
 * Edit changes the shown set and, in user mode, saves it back as the user-defined one.
 */
#include "export/exportpagerules.h"

#include <algorithm>
#include <cmath>

namespace {

// What "%d" reads from the start of the text; 0 when it reads nothing.
long ReadDecimal(const QString& text)
{
    // The caller tests the result only against zero, so what matters is whether the text starts
    // with a non-zero number: "3abc" reads 3, "dcm" and "00" read 0.
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(value * 10 + (text[i].unicode() - '0'), 1L << 40);
    return negative ? -value : value;
}

// Adds 0.5 and truncates.
int RoundHalfUp(double x) { return int(std::trunc(x + 0.5)); }

}  // namespace

QString DefaultExportFileName(const QString& pathName, const QString& title)
{
    // Without a separator both searches give -1, so the cut starts at 0 and the whole path is the
    // name.
    QString name = pathName.mid(std::max(pathName.lastIndexOf(QLatin1Char('/')),
                                         pathName.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString ext = name.mid(dot + 1);
        if (ext.isEmpty() || (ReadDecimal(ext) == 0 && ext != QLatin1String("0")))
            name.truncate(dot);
    }
    return name.isEmpty() ? title : name;
}

QString ExportTypeFolderKey(int type)
{
    // Indexed by vlexport::ExportType, so the order must follow that enum; an index outside it
    // yields an empty string.
    static const char* const keys[] = {"TIFF Export Directory", "JPEG Export Directory", "RAW Export Directory",
                                       "BMP Export Directory",  "HTML Export Directory", "PNG Export Directory",
                                       "JPEG2000 Export Directory"};
    return type >= 0 && type < vlexport::kExportTypeCount ? QLatin1String(keys[type]) : QString();
}

QString ExportTypeText(int type)
{
    // Same order as the enum again, because the combo's row number is used as the export type.
    static const char* const texts[] = {"Tiff File (.tif)",   "Jpeg File (.jpg)",  "Raw File (.raw)",
                                        "Bitmap File (.bmp)", "Html File (.html)", "PNG File (.png)",
                                        "Jpeg2000 File (.j2k)"};
    return type >= 0 && type < vlexport::kExportTypeCount ? QLatin1String(texts[type]) : QString();
}

MCExportTypeState ExportTypeState(int type, int storedQuality, int storedHeader, int storedAnonymized)
{
    MCExportTypeState s;
    switch (type) {
    case vlexport::kJpeg:
    case vlexport::kJpeg2000:
        s.quality = storedQuality;
        s.qualityEnabled = true;
        break;
    // HTML shares the JPEG quality setting, and its anonymized option can be changed only while a
    // header is exported.
    case vlexport::kHtml:
        s.quality = storedQuality;
        s.qualityEnabled = true;
        s.exportHeader = storedHeader;
        s.anonymizedHeader = storedAnonymized;
        s.headerEnabled = true;
        s.anonymizedEnabled = storedHeader != 0;
        break;
    // The remaining types, and an index of -1, keep the defaults: zeros with the controls
    // disabled.
    default:
        break;
    }
    return s;
}

// The delta is subtracted, so 75 with -1 gives 76, and 100 with -1 stays 100.
int QualityAfterSpin(int quality, int delta) { return std::clamp(quality - delta, 0, 100); }

// Must name the same types for which ExportTypeState enables the quality controls.
bool TypeKeepsQuality(int type)
{
    return type == vlexport::kJpeg || type == vlexport::kHtml || type == vlexport::kJpeg2000;
}

double RoundToHundredths(double v) { return QString::number(v, 'f', 2).toDouble(); }

double ReciprocalRate(double value)
{
    // A value of 30 gives 33.333, then 3333.83 truncated to 3333, so 33.33; feeding 33.33 back
    // gives 30.00.
    return value > 0 ? std::trunc(1000.0 / value * 100.0 + 0.5) / 100.0 : 0.0;
}

bool FromHeaderEnabled(double headerFrameTime, double frameTime)
{
    return headerFrameTime != 0 && headerFrameTime != frameTime;
}

QString MovieFilePath(const QString& folder, const QString& fileName)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += fileName;
    const int dot = fileName.indexOf(QLatin1Char('.'));
    if (dot < 0 || fileName.mid(dot).compare(QLatin1String(".avi"), Qt::CaseInsensitive) != 0)
        path += QLatin1String(".avi");
    return path;
}

MCFrameSizeModel::MCFrameSizeModel(int actualWidth, int actualHeight, double zoom)
{
    m_actual = {actualWidth, actualHeight, 100, 100};
    // A dimension of 0 (no image) scales to 0 at 100 % instead of dividing by it.
    const auto scaledPercent = [zoom](int d) { return d > 0 ? RoundHalfUp(RoundHalfUp(d * zoom) / double(d) * 100) : 100; };
    // The percent is rounded first and the pixels follow from it, so they can differ from the
    // zoomed size: 512 at zoom 0.333 is 170 pixels, hence 33 %, which gives 169.
    m_scaled.widthPercent = scaledPercent(actualWidth);
    m_scaled.heightPercent = scaledPercent(actualHeight);
    m_scaled.width = RoundHalfUp(m_scaled.widthPercent * actualWidth / 100.0);
    m_scaled.height = RoundHalfUp(m_scaled.heightPercent * actualHeight / 100.0);
    m_user = m_actual;
    m_shown = m_actual;
}

void MCFrameSizeModel::SetMode(int mode)
{
    // A combo without a selection passes -1, which is taken as the actual size.
    m_nMode = std::clamp(mode, int(kActual), int(kUser));
    m_shown = m_nMode == kActual ? m_actual : m_nMode == kScaled ? m_scaled : m_user;
}

bool MCFrameSizeModel::ResampleEnabled() const
{
    if (m_nMode == kActual)
        return false;
    if (m_nMode == kScaled)
        return m_scaled.width != m_actual.width || m_scaled.height != m_actual.height;
    return true;
}

int MCFrameSizeModel::Value(Field field) const
{
    switch (field) {
    case kWidth: return m_shown.width;
    case kWidthPercent: return m_shown.widthPercent;
    case kHeight: return m_shown.height;
    case kHeightPercent: return m_shown.heightPercent;
    }
    return 0;
}

void MCFrameSizeModel::Edit(Field field, int value)
{
    // The references let one body serve both directions: size and percent belong to the edited
    // dimension, the other pair to the opposite one.
    const bool horizontal = field == kWidth || field == kWidthPercent;
    int& size = horizontal ? m_shown.width : m_shown.height;
    int& percent = horizontal ? m_shown.widthPercent : m_shown.heightPercent;
    int& otherSize = horizontal ? m_shown.height : m_shown.width;
    int& otherPercent = horizontal ? m_shown.heightPercent : m_shown.widthPercent;
    const int actual = horizontal ? m_actual.width : m_actual.height;
    const int otherActual = horizontal ? m_actual.height : m_actual.width;
    const bool pixels = field == kWidth || field == kHeight;
    (pixels ? size : percent) = value;
    // Outside user mode the value stays in the shown set alone, and the next SetMode replaces it.
    if (m_nMode != kUser)
        return;
    // Pixels to percent rounds, percent to pixels truncates. With 512 x 400 and constrained
    // proportions, a width of 300 gives 59 %, and the height becomes 59 % or 236; the typed 300
    // stays as it is. The 64-bit product keeps large values from overflowing.
    if (pixels)
        percent = actual > 0 ? RoundHalfUp(double(value) / actual * 100) : 0;
    else
        size = int(int64_t(value) * actual / 100);
    if (m_bConstrain) {
        otherPercent = percent;
        otherSize = int(int64_t(percent) * otherActual / 100);
    }
    m_user = m_shown;
}

void MCFrameSizeModel::Spin(Field field, int delta) { Edit(field, std::max(Value(field) - delta, 0)); }

bool IncludedFromFirstWithoutGap(const std::vector<uint8_t>& include)
{
    // {1,1,0} passes, {0,1,1} and {1,0,1} fail. An empty list and one with nothing included pass
    // too.
    bool ended = false;
    for (size_t i = 0; i < include.size(); ++i) {
        if (include[i] && (ended || (i > 0 && !include[i - 1])))
            return false;
        if (!include[i])
            ended = true;
    }
    return true;
}

MCSelectFramesEnables SelectFramesEnables(const std::vector<uint8_t>& include, const std::vector<int>& selected,
                                          int frameCount, bool selectedFramesChoice)
{
    MCSelectFramesEnables e;
    if (include.empty() || frameCount <= 1 || !selectedFramesChoice)
        return e;
    for (const int row : selected) {
        // A selection mixing included and excluded rows enables both buttons; rows outside the
        // list are skipped.
        if (row < 0 || size_t(row) >= include.size())
            continue;
        (include[size_t(row)] ? e.exclude : e.include) = true;
    }
    e.continual = !IncludedFromFirstWithoutGap(include);
    return e;
}
