/*
 * Builds the texts shown over an image from its DICOM header and paints them into the edges and
 * corners of a rectangle. DrawOverlayTexts picks font and colour from the display options, draws
 * the orientation letters first because they shrink the room for the rest, then the patient, study
 * and frame lines, and last up to 13 detail lines. Those lines come from a profile section named
 * after the modality, or from built-in defaults when it has nothing to show. Each is stored as
 * prefix, group, element and suffix separated by bars, and the parsing and formatting functions
 * keep that form reversible.
 */
#include "frame/cornertext.h"
#include "dicom/dicomheader.h"
#include "dicom/geometry.h"
#include "frame/annotation.h"
#include "frame/frameoptions.h"
#include "platform/numbertext.h"
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace {

// A missing header or element gives a null string, the same as no text for the callers.
QString ValueText(const CDicomHeader* header, uint16_t group, uint16_t element, bool withCharset = true)
{
    const CDicomTag* tag = header ? header->FindTag(group, element) : nullptr;
    if (!tag)
        return QString();
    return withCharset ? tag->GetValueText(header->GetSpecificCharacterSet()) : tag->GetValueText();
}

// The code becomes part of a profile section name, so only 1 to 16 capitals, digits, blanks and
// underscores pass. CT passes; a lower-case or bracketed text does not.
bool IsModalityCode(const QString& code)
{
    if (code.isEmpty() || code.size() > 16)
        return false;
    for (QChar c : code) {
        const ushort u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '_'))
            return false;
    }
    return true;
}

// "a" joined with "b": b alone when a is empty, "a, b" otherwise, a when b is empty.
QString Joined(const QString& a, const QString& b)
{
    if (b.isEmpty())
        return a;
    // Blanks alone count as empty. The text itself is joined untrimmed; the callers trim the ends
    // of the finished line.
    const QString t = a.trimmed();
    return t.isEmpty() ? b : a + QStringLiteral(", ") + b;
}

void SetLine(MCDetailLine& l, const char* prefix, uint16_t g, uint16_t e, const char* suffix = "")
{
    l.strPrefix = QString::fromLatin1(prefix);
    l.nGroup = g;
    l.nElement = e;
    l.strSuffix = QString::fromLatin1(suffix);
}

}  // namespace

// A line whose element is missing or blank yields nothing at all, so a prefix such as "kV: " never
// stands without its value. Otherwise the value is formatted by its value representation and set
// between prefix and suffix: 5.000 with the suffix " mm" becomes "5 mm".
QString DetailLineText(const CDicomHeader* header, const MCDetailLine& l)
{
    if (!header)
        return QString();
    // Group and element 0 mark a line of fixed text, which is kept in the suffix; the prefix is
    // not shown.
    if (l.nGroup == 0 && l.nElement == 0)
        return l.strSuffix;
    const CDicomTag* tag = header->FindTag(l.nGroup, l.nElement);
    if (!tag)
        return QString();
    // The padding blank of an even-length value is not part of it.
    QString v = tag->GetValueText(header->GetSpecificCharacterSet()).trimmed();
    if (v.isEmpty())
        return QString();
    const QString vr = tag->GetVR();
    if (CDicomVR::IsDA(vr))
        v = FormatDicomDate(v);
    else if (CDicomVR::IsTM(vr))
        v = FormatDicomTime(v);
    else if (CDicomVR::IsPN(vr))
        v.replace(QChar('^'), QChar(' '));
    else if (CDicomVR::IsDS(vr) || CDicomVR::IsFloat(vr))
        v = CornerNumberText(v);
    return l.strPrefix + v + l.strSuffix;
}

// Works on the digits as text instead of converting them, so a long decimal is not rounded.
// "+007.500" becomes 7.5, ".50" becomes 0.5 and "-0.00" becomes 0. Values of a multi-valued
// element are treated one by one and joined again with the backslash.
QString CornerNumberText(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    QStringList values = text.split(QChar('\\'));
    for (QString& value : values) {
        const QString t = value.trimmed();
        const QRegularExpressionMatch m = plain.match(t);
        // Anything but a plain decimal, such as 1.5E3, is only trimmed. The pattern also accepts a
        // lone sign or point, so at least one digit is required here.
        if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0)) {
            value = t;
            continue;
        }
        QString whole = m.captured(2);
        while (whole.size() > 1 && whole.startsWith(QChar('0')))
            whole.remove(0, 1);
        if (whole.isEmpty())
            whole = QStringLiteral("0");
        QString fraction = m.captured(3);
        while (fraction.endsWith(QChar('0')))
            fraction.chop(1);
        const bool zero = whole == QLatin1String("0") && fraction.isEmpty();
        // A negative zero is zero; a plus sign adds nothing to a number shown.
        const QString sign = m.captured(1) == QLatin1String("-") && !zero ? QStringLiteral("-") : QString();
        value = sign + whole + (fraction.isEmpty() ? QString() : QChar('.') + fraction);
    }
    return values.join(QChar('\\'));
}

// Missing parts leave no stray comma: the name A^B with sex M and no birth date gives "A B, M".
QString CornerPatientLine(const CDicomHeader* header)
{
    if (!header)
        return QString();
    QString patient = Joined(header->GetPatientName(), header->GetPatientSex());
    const QString birth = header->GetPatientBirthDate();
    // An empty date skips the formatter and lets Joined drop it.
    patient = Joined(patient, birth.isEmpty() ? birth : FormatDicomDate(birth)).trimmed();
    patient.replace(QChar('^'), QChar(' '));
    return patient;
}

QString CornerStudyLine(const CDicomHeader* header)
{
    if (!header)
        return QString();
    const QString date = header->GetStudyDate();
    return Joined(header->GetStudyID(), date.isEmpty() ? date : FormatDicomDate(date)).trimmed();
}

// A display position of -1 means no frame is shown and gives no text.
QString CornerFrameLine(const CDicomHeader* header, int32_t displayPosition, int32_t windowCenter,
                        int32_t windowWidth)
{
    if (!header || displayPosition == -1)
        return QString();
    const CDicomTag* instance = header->FindTag(0x0020, 0x0013);
    QString frame;
    // A single-frame image shows its instance number, which tells the images of a series apart.
    // Otherwise the position, counted from 0, is shown from 1.
    if (header->m_nFrames == 1 && instance)
        frame = QStringLiteral("Fr: %1, WL: %2, WW: %3")
                    .arg(instance->GetValueText().trimmed())
                    .arg(windowCenter)
                    .arg(windowWidth);
    else
        frame = QStringLiteral("Fr: %1, WL: %2, WW: %3").arg(displayPosition + 1).arg(windowCenter).arg(windowWidth);
    return frame.trimmed();
}

namespace {

// Pixel size of the corner font; 0 when nothing is to be drawn.
int FontPixels(const CDicomHeader* header, const MCFrameDisplayOptions& o, double zoom)
{
    // The header must not be null; CornerTextPixelSize checks that before calling.
    int s = 0;
    if (o.nFontSizeType == 1 && o.nFontSizeFactor != 0) {
        // The image-relative size is columns divided by the factor. The cap of 96 keeps the result
        // within the last interval of the size table.
        const int64_t v = std::min<int64_t>(int64_t(header->m_nColumns) / o.nFontSizeFactor, 96);
        int size = 0;
        // The first interval that holds v gives its upper end: 25 lies between 24 and 26 and gives
        // 26, while exactly 24 is found in 22 to 24 and stays 24.
        for (size_t i = 0; i + 1 < AnnotationFontSizes.size(); ++i)
            if (AnnotationFontSizes[i] <= v && v <= AnnotationFontSizes[i + 1]) {
                size = std::max(1, AnnotationFontSizes[i + 1]);
                break;
            }
        // A size of 26 at zoom 0.75 is 19.5 and rounds to 20. When columns are fewer than the
        // factor, v is 0, no interval matches, and 6 is used without zoom.
        s = size ? int(std::trunc(size * zoom + 0.5)) : 6;
    } else {
        s = int(std::trunc(o.nAnnoHeight * zoom + 0.5));
    }
    // Below 2 pixels the result is 0, which BeginCornerTexts takes as a sign to draw nothing.
    return s < 2 ? 0 : s;
}

// Measures and draws with one font. It does not set that font on the painter, so it has to be the
// one BeginCornerTexts has put there, or sizes and glyphs would not match.
class TextWriter {
public:
    TextWriter(QPainter* p, const QFont& font) : m_p(p), m_fm(font) {}
    QSize Measure(const QString& t) const
    {
        // Rounded to whole pixels, since the layout counts in integers.
        const QSizeF s = m_fm.size(Qt::TextSingleLine, t);
        return QSize(int(std::trunc(s.width() + 0.5)), int(std::trunc(s.height() + 0.5)));
    }
    // The y given is the top of the line, whereas drawText expects the baseline; the ascent makes
    // up the difference.
    void Draw(int x, int y, const QString& t) const { m_p->drawText(QPointF(x, y + m_fm.ascent()), t); }

private:
    QPainter* m_p;
    QFontMetricsF m_fm;
};

}  // namespace

int CornerTextPixelSize(const CDicomHeader* header, double zoom)
{
    return header ? FontPixels(header, FrameDisplayOptions(), zoom) : 0;
}

// A modality "CT " with its padding blank gives CTDetails. An empty result means there is no
// section: ReadDetailLines then leaves the lines empty, and LoadDetailLines uses its general
// defaults.
QString DetailSectionName(const CDicomHeader* header)
{
    if (!header)
        return QString();
    QString modality = ValueText(header, 0x0008, 0x0060);
    while (modality.endsWith(QChar(' ')))
        modality.chop(1);
    if (!IsModalityCode(modality))
        return QString();
    return modality + QStringLiteral("Details");
}

namespace {

// "%hd": the stored number as signed 16-bit, its 16 bits kept; false for a text that is no number.
bool ReadDetailNumber(const QString& text, uint16_t& value)
{
    // end tells a text without a number from a real 0. What follows the number is not checked.
    qsizetype end = 0;
    const int n = ReadDecimalInt(text, &end);
    if (end == 0)
        return false;
    value = uint16_t(n);
    return true;
}

}  // namespace

// "kV: |24|96|" gives the prefix "kV: ", group 0x0018, element 0x0060 and an empty suffix. On
// false the line is left empty, never half filled.
bool ParseDetailLineText(const QString& text, MCDetailLine& line)
{
    line = MCDetailLine();
    if (text.isEmpty())
        return false;
    QString rest = text;
    QString fields[3];
    // Cuts at the first three bars only, so whatever remains is the suffix and may contain bars
    // itself. With fewer than three bars the last field stays empty and the line is refused below.
    for (QString& f : fields) {
        const int bar = rest.indexOf(QChar('|'));
        if (bar < 0)
            continue;   // the field stays empty, the whole text remains
        f = rest.left(bar);
        rest = rest.mid(bar + 1);
    }
    if (fields[1].isEmpty() || fields[2].isEmpty())
        return false;
    // Filled separately, so that line is only set once every part has been accepted.
    MCDetailLine l;
    if (!ReadDetailNumber(fields[1], l.nGroup) || !ReadDetailNumber(fields[2], l.nElement))
        return false;
    l.strPrefix = fields[0];
    l.strSuffix = rest;
    if (l.IsEmpty())
        return false;
    line = l;
    return true;
}

// The reverse of ParseDetailLineText. Group and element are written as signed 16-bit numbers:
// 0x9001 is stored as -28671 and reads back as 0x9001. The prefix must not hold a bar, since the
// parser would end it there.
QString DetailLineProfileText(const MCDetailLine& line)
{
    if (line.IsEmpty())
        return QStringLiteral("|0|0|");
    return line.strPrefix + QChar('|') + QString::number(int16_t(line.nGroup)) + QChar('|') +
           QString::number(int16_t(line.nElement)) + QChar('|') + line.strSuffix;
}

void ReadDetailLines(const QString& section, MCDetailLines& lines)
{
    lines.fill(MCDetailLine());
    if (section.isEmpty())
        return;
    // Keys count from 1, array places from 0. A missing or unreadable entry leaves its place
    // empty, so the other lines stay in their corners.
    for (int n = 1; n <= 13; ++n)
        ParseDetailLineText(ReadFrameProfileString(section, QString::number(n)), lines[size_t(n - 1)]);
}

void LoadDetailLines(const QString& section, MCDetailLines& lines)
{
    lines.fill(MCDetailLine());
    if (!section.isEmpty()) {
        ReadDetailLines(section, lines);
        // One entry with both numbers set, or with a suffix, is enough to use the stored set, its
        // empty lines included.
        for (const MCDetailLine& l : lines)
            if ((l.nGroup != 0 && l.nElement != 0) || !l.strSuffix.isEmpty())
                return;
        // Entries with only a prefix do not count as content and may still be in the array; they
        // are cleared before the defaults go in.
        lines.fill(MCDetailLine());
    }
    // The place in the array decides the corner: 0 to 2 are drawn top right, 3 to 7 bottom left
    // and 8 to 12 bottom right. These four lines serve every modality.
    SetLine(lines[0], "", 0x0008, 0x0080);
    SetLine(lines[1], "", 0x0008, 0x0090);
    SetLine(lines[2], "", 0x0008, 0x0070);
    SetLine(lines[3], "", 0x0008, 0x1090);
    // Only CT and MR have defaults of their own. Places left unset give no text and take up no
    // room.
    if (section == QLatin1String("CTDetails")) {
        SetLine(lines[4], "kV: ", 0x0018, 0x0060);
        SetLine(lines[5], "mA: ", 0x0018, 0x1151);
        SetLine(lines[6], "", 0x0018, 0x0050, " mm");
        SetLine(lines[7], "Tilt: ", 0x0018, 0x1120);
        SetLine(lines[8], "", 0x0018, 0x1150, " ms");
        SetLine(lines[9], "DFOV: ", 0x0018, 0x1100, " mm");
    } else if (section == QLatin1String("MRDetails")) {
        SetLine(lines[4], "TR: ", 0x0018, 0x0080, " ms");
        SetLine(lines[5], "TE: ", 0x0018, 0x0081, " ms");
        SetLine(lines[6], "", 0x0018, 0x0087, " T");
        SetLine(lines[7], "", 0x0018, 0x0050, " mm");
        SetLine(lines[8], "Tilt: ", 0x0018, 0x1120);
        SetLine(lines[9], "DFOV: ", 0x0018, 0x1100, " mm");
    }
}

// All 13 keys are written, empty lines too, so that older entries are replaced. The first failed
// write stops the loop; keys written before it stay. A set saved entirely empty brings the
// defaults back in LoadDetailLines.
bool SaveDetailLines(const QString& section, const MCDetailLines& lines, const MCDetailLineWriter& write)
{
    bool ok = !section.isEmpty() && write;
    for (int n = 1; ok && n <= 13; ++n)
        ok = write(section, QString::number(n), DetailLineProfileText(lines[size_t(n - 1)]));
    return ok;
}

// Gives the stored lines as they are, without the defaults that GetModalityDetailLines would put
// in for an empty section.
void LoadModalityDetailSetup(const CDicomHeader* header, MCDetailLines& lines)
{
    ReadDetailLines(DetailSectionName(header), lines);
}

void GetModalityDetailLines(const CDicomHeader* header, MCDetailLines& lines)
{
    LoadDetailLines(DetailSectionName(header), lines);
}

QString FormatDicomDate(const QString& text)
{
    return FormatDicomDate(text, QLocale().dateFormat(QLocale::ShortFormat));
}

// Takes eight digits, or ten characters with any separator after year and month; other text comes
// back unchanged. The pattern decides only the order of the parts: the result has slashes,
// two-digit day and month, and the full year.
QString FormatDicomDate(const QString& text, const QString& pattern)
{
    const QByteArray b = text.toLatin1();
    int year = 0, month = 0, day = 0;
    char s1 = 0, s2 = 0;
    if (b.size() == 8) {
        if (std::sscanf(b.constData(), "%4d%2d%2d", &year, &month, &day) != 3)
            return text;
    } else if (b.size() == 10) {
        if (std::sscanf(b.constData(), "%4d%1c%2d%1c%2d", &year, &s1, &month, &s2, &day) != 5)
            return text;
    } else {
        return text;
    }
    if (pattern.isEmpty())
        return text;
    // The first letter settles day-first and month-first patterns. A year-first one also needs its
    // last letter: yyyy-MM-dd ends in d and gives year, month, day.
    const QChar first = pattern.front(), last = pattern.back();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar('0')); };
    if (first == 'd' || first == 'D')
        return two(day) + '/' + two(month) + '/' + QString::number(year);
    if (first == 'M' || first == 'm')
        return two(month) + '/' + two(day) + '/' + QString::number(year);
    if (first == 'y') {
        if (last == 'd' || last == 'D')
            return QString::number(year) + '/' + two(month) + '/' + two(day);
        if (last == 'M' || last == 'm')
            return QString::number(year) + '/' + two(day) + '/' + two(month);
    }
    return text;
}

// "083015" becomes 08:30:15 and "083015.25" becomes 08:30:15.25. Shorter forms such as "0830" are
// returned unchanged.
QString FormatDicomTime(const QString& text)
{
    const QByteArray b = text.toLatin1();
    int hh = 0, mm = 0, ss = 0;
    QString fraction;
    bool hasFraction = false;
    if (b.size() == 6) {
        if (std::sscanf(b.constData(), "%2d%2d%2d", &hh, &mm, &ss) != 3)
            return text;
    } else if (b.size() >= 7 && b[6] == '.') {
        if (std::sscanf(b.left(6).constData(), "%2d%2d%2d", &hh, &mm, &ss) != 3)
            return text;
        hasFraction = true;
        // The fraction is copied as text, so its digits are neither rounded nor padded.
        fraction = text.mid(7);
    } else {
        return text;
    }
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar('0')); };
    QString r = two(hh) + ':' + two(mm) + ':' + two(ss);
    if (hasFraction)
        r += '.' + fraction;
    return r;
}

namespace {

// The corner font and colour set on the painter (saved first); false, nothing changed, when
// the texts are not drawn (ultrasound without them, a font too small).
bool BeginCornerTexts(QPainter* painter, const CDicomHeader* header, double zoom, QFont& font)
{
    // Both refusals come before save, so after false there is nothing to restore. After true the
    // caller owes the painter one restore.
    const MCFrameDisplayOptions& o = FrameDisplayOptions();
    if (header->GetModality() == QLatin1String("US") && !o.bShowAnnotationsInUS)
        return false;
    const int s = CornerTextPixelSize(header, zoom);
    if (s == 0)
        return false;
    font = QFont(o.strAnnoCharFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(s);
    // The options hold a weight, but only normal and bold are told apart: any value except 400 is
    // bold.
    font.setBold(o.nAnnoWeight != 400);
    font.setItalic(o.bAnnoItalic != 0);
    font.setUnderline(o.bAnnoUnderline != 0);
    // A painter without text antialiasing (the burn-in) gets plain glyphs in the one colour.
    if (!painter->testRenderHint(QPainter::TextAntialiasing))
        font.setStyleStrategy(QFont::NoAntialias);
    const uint32_t c = o.crAnnoColor;
    painter->save();
    painter->setFont(font);
    // The corner colour has red in its lowest byte, the reverse of an annotation's m_nColor.
    // 0x0000FFFF is therefore yellow.
    painter->setPen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    return true;
}

// The letters at the middle of each edge; top and areaHeight lose the rows they take.
void DrawEdgeLetters(const TextWriter& w, const MCOrientationMarkers& m, int32_t x, int32_t y, int32_t width,
                     int32_t height, int& top, int& areaHeight)
{
    // One row is as high as the letter W in this font, so the room taken does not depend on the
    // marker's own text.
    const int P = w.Measure(QStringLiteral("W")).height();
    auto label = [&](const QString& t, int lx, int ly) {
        if (!t.isEmpty())
            w.Draw(lx, ly, t);
    };
    const QSize l = w.Measure(m.left), r = w.Measure(m.right), t = w.Measure(m.top), b = w.Measure(m.bottom);
    label(m.left, x, y + (height - l.height()) / 2);
    label(m.right, x + width - r.width(), y + (height - r.height()) / 2);
    label(m.top, x + (width - t.width()) / 2, y);
    label(m.bottom, x + (width - b.width()) / 2, y + height - b.height());
    // A top letter moves the start down and shortens the area; a bottom letter only shortens it.
    // With height 500, rows of 20 and both letters present, the area starts 20 lower and is 460
    // high, ending 20 above the lower edge.
    if (!m.top.isEmpty()) {
        top += P;
        areaHeight -= P;
    }
    if (!m.bottom.isEmpty())
        areaHeight -= P;
}

}  // namespace

// Draws only the letters, with markers supplied by the caller instead of those of the header.
void DrawOrientationLetters(QPainter* painter, const MCOrientationMarkers& markers, const CDicomHeader* header,
                            int32_t x, int32_t y, int32_t width, int32_t height, double zoom)
{
    QFont font;
    // BeginCornerTexts has to be tested last: it reads the header and, on success, leaves a saved
    // painter state behind.
    if (!painter || !header || !BeginCornerTexts(painter, header, zoom, font))
        return;
    const TextWriter w(painter, font);
    int top = y, areaHeight = height;
    DrawEdgeLetters(w, markers, x, y, width, height, top, areaHeight);
    painter->restore();
}

void DrawOverlayTexts(QPainter* painter, int32_t displayPosition, const CDicomHeader* header,
                      int32_t windowCenter, int32_t windowWidth, int32_t x, int32_t y, int32_t width,
                      int32_t height, double zoom)
{
    QFont font;
    if (!painter || !header || !BeginCornerTexts(painter, header, zoom, font))
        return;
    const TextWriter w(painter, font);

    // The area left for the corner texts. Without markers in the header it stays the full
    // rectangle.
    int top = y, areaHeight = height;
    MCOrientationMarkers m;
    if (header->GetOrientationMarkers(m))
        DrawEdgeLetters(w, m, x, y, width, height, top, areaHeight);

    // Top left: patient, study and frame lines in fixed slots.
    const QString patient = CornerPatientLine(header);
    if (!patient.isEmpty())
        w.Draw(x, top, patient);
    // Each line has its own slot, the study one row down and the frame two rows down, so neither
    // moves up when a line above is missing.
    const QString study = CornerStudyLine(header);
    if (!study.isEmpty())
        w.Draw(x, top + w.Measure(study).height(), study);
    // Without a frame the detail lines are left out as well. This exit needs its own restore to
    // balance the save in BeginCornerTexts.
    if (displayPosition == -1) {
        painter->restore();
        return;
    }
    const QString frame = CornerFrameLine(header, displayPosition, windowCenter, windowWidth);
    if (!frame.isEmpty())
        w.Draw(x, top + 2 * w.Measure(frame).height(), frame);

    MCDetailLines lines;
    GetModalityDetailLines(header, lines);
    QString texts[13];
    for (size_t i = 0; i < 13; ++i)
        texts[i] = DetailLineText(header, lines[i]);
    const int bottom = top + areaHeight;
    int cursor = bottom;
    for (int i = 7; i >= 3; --i) {
        if (texts[i].isEmpty())
            continue;
        cursor -= w.Measure(texts[i]).height();
        w.Draw(x, cursor, texts[i]);
    }
    // The right column starts again from the bottom, independent of how many lines the left one
    // has.
    cursor = bottom;
    for (int i = 12; i >= 8; --i) {
        if (texts[i].isEmpty())
            continue;
        const QSize sz = w.Measure(texts[i]);
        cursor -= sz.height();
        // The measured width is taken off the right edge, so lines of different length end flush.
        w.Draw(x + width - sz.width(), cursor, texts[i]);
    }
    cursor = top;
    // The top right block grows downwards, so the cursor moves after drawing instead of before.
    for (int i = 0; i <= 2; ++i) {
        if (texts[i].isEmpty())
            continue;
        const QSize sz = w.Measure(texts[i]);
        w.Draw(x + width - sz.width(), cursor, texts[i]);
        cursor += sz.height();
    }
    painter->restore();
}
