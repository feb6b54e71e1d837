#pragma once
// What the Series Preview decides without a window: its caption, where the picture goes in
// the picture control, the window centre handed to the corner texts, the rows of its tag
// list and what a double-click on a row opens.
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

class CDicomDirSeries;
class CDicomFile;
class CDicomHeader;
class CDicomTag;

// "patient - series" when the series has a description, else "patient - study" when the
// study has one, else the patient name alone.
QString SeriesPreviewCaption(const QString& patient, const QString& study, const QString& series);
QString SeriesPreviewCaption(const CDicomDirSeries& series);

// The rectangle a w x h picture is drawn into inside a control of the client size: scaled
// by the smaller of (width - 2) / w and (height - 2) / h (small pictures grow), truncated,
// centred. Empty when there is nothing to draw.
QRect PreviewPictureRect(const QSize& client, int32_t width, int32_t height);

// The stored window centre in modality units. Rounded to nearest like the file's other
// modality conversions: adding one half and truncating toward zero would put every negative
// centre one too high (stored 40 at intercept -1024 is -984, not -983).
int32_t PreviewWindowCenter(const CDicomFile& file);

// Value texts from this many characters on are cut to kPreviewValueKeep characters and "...".
constexpr int kPreviewValueLimit = 8192;
constexpr int kPreviewValueKeep = 8188;

// The five cells of an element's row: "%04X, %04X", name, VR, length ("FFFFFFFF" when
// undefined), value text under charset (cut as above).
QStringList PreviewTagRow(const CDicomTag& element, const QString& charset);

// What a double-click on an element opens.
enum class MCPreviewOpen {
    Nothing,
    EmptySequence,   // the "sequence is empty" message
    Sequence,        // the sequence viewer
    Hex,             // the HEX Editor over a copy of the bytes
    Numbers,         // the list of binary numbers
};
// SQ, UN of undefined length, or any undefined length in an implicit-VR data set count as
// sequences; OB, OW, UN and no VR as bytes; SS, US, SL, UL, FL and FD as numbers.
MCPreviewOpen PreviewOpenKind(const CDicomHeader& header, const CDicomTag& element);
