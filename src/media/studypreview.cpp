/*
 * Supplies the texts, geometry and choices for previewing a series and its elements, without
 * drawing anything. Captions and the picture rectangle serve the image side; the tag row and the
 * kind of opening are both derived from one element and must agree on what an undefined length
 * means.
 */
#include "media/studypreview.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "media/dicomdir.h"

#include <cmath>

QString SeriesPreviewCaption(const QString& patient, const QString& study, const QString& series)
{
    if (!series.isEmpty())
        return QStringLiteral("%1 - %2").arg(patient, series);
    if (!study.isEmpty())
        return QStringLiteral("%1 - %2").arg(patient, study);
    return patient;
}

QString SeriesPreviewCaption(const CDicomDirSeries& series)
{
    return SeriesPreviewCaption(series.GetPatientName(), series.GetStudyDescription(), series.GetDescription());
}

QRect PreviewPictureRect(const QSize& client, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return {};
    // The smaller ratio keeps the proportions, with a pixel free on each side. A 200 x 200 image
    // in a 102 x 52 client scales by 0.25 to 50 x 50, placed at 26, 1.
    const double scale = std::min(double(client.width() - 2) / width, double(client.height() - 2) / height);
    // Written as a negation so that NaN is refused along with the zero or negative scale of a
    // client 2 pixels wide or less.
    if (!(scale > 0.0))
        return {};
    const int32_t w = int32_t(std::trunc(width * scale));
    const int32_t h = int32_t(std::trunc(height * scale));
    const int32_t x = w < client.width() ? (client.width() - w) / 2 : 0;
    const int32_t y = h < client.height() ? (client.height() - h) / 2 : 0;
    return QRect(x, y, w, h);
}

int32_t PreviewWindowCenter(const CDicomFile& file)
{
    return file.ToModalityValue(file.m_Window.nCenter);
}

QStringList PreviewTagRow(const CDicomTag& element, const QString& charset)
{
    QStringList row;
    row << QString::asprintf("%04X, %04X", element.GetGroup(), element.GetElement()) << element.GetName()
        << element.GetVR();
    // Undefined length is shown as its 32-bit hexadecimal form, while real lengths are decimal.
    row << (element.m_Value.IsUndefinedLength() ? QStringLiteral("FFFFFFFF")
                                                : QString::number(element.GetLength()));
    QString value = element.GetValueText(charset);
    if (value.size() >= kPreviewValueLimit)
        value = value.left(kPreviewValueKeep) + QStringLiteral("...");
    row << value;
    return row;
}

MCPreviewOpen PreviewOpenKind(const CDicomHeader& header, const CDicomTag& element)
{
    const QString vr = element.GetVR();
    const bool undefined = element.m_Value.IsUndefinedLength();
    // Implicit VR files carry no VR, so an undefined length alone marks a sequence there. This
    // must precede the hex test, which would also take UN.
    if (vr == QLatin1String("SQ") || (vr == QLatin1String("UN") && undefined) || (!header.m_bExplicitVR && undefined))
        return element.GetItemCount() == 0 ? MCPreviewOpen::EmptySequence : MCPreviewOpen::Sequence;
    if (vr.isEmpty() || vr == QLatin1String("OB") || vr == QLatin1String("OW") || vr == QLatin1String("UN"))
        return MCPreviewOpen::Hex;
    for (const char* number : {"SS", "US", "SL", "UL", "FL", "FD"})
        if (vr == QLatin1String(number))
            return MCPreviewOpen::Numbers;
    return MCPreviewOpen::Nothing;
}
