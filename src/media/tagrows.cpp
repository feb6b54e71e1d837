/*
 * Builds one row of display strings per element of a data set, in list order, with every value
 * text decoded in that data set's own character set.
 */
#include "media/tagrows.h"

#include "dicom/dicomheader.h"

namespace {
constexpr qsizetype kMaxValueText = 8191;

// Pads to four upper-case digits: 8 gives "0008", 0x7fe0 gives "7FE0".
QString Hex4(unsigned v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

std::vector<MCTagRow> DatasetTagRows(const CDicomHeader& dataset)
{
    std::vector<MCTagRow> rows;
    const QString charset = dataset.GetSpecificCharacterSet();
    for (const CDicomTag* e : dataset.GetTagList()) {
        if (!e) continue;
        MCTagRow row;
        row.group = Hex4(e->GetGroup());
        row.element = Hex4(e->GetElement());
        row.name = e->GetName();
        row.vr = e->GetVR();
        row.length = e->m_Value.IsUndefinedLength() ? QStringLiteral("FFFFFFFF") : QString::number(e->GetLength());
        row.value = e->GetValueText(charset).left(kMaxValueText);
        rows.push_back(std::move(row));
    }
    return rows;
}
