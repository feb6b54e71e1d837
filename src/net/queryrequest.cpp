/*
 * Turns the query dialog's filters into the elements of a study or series query, and the answers
 * back into texts and rows. The search button gives the Study Date key, and the filter texts are
 * checked as a whole before they are encoded in one character set. A study row is the basis of the
 * series query and later fills the gaps in the series answers. A last check tells whether a series
 * row has the UIDs needed to retrieve it.
 */
#include "net/queryrequest.h"

#include "dicom/charset.h"

namespace vlquery {

namespace {

constexpr int kFilterBytes = 255;
constexpr int kListedBytes = 511;

// A missing element, one of length zero and one without data all give null, so callers need a
// single test.
const MCNetField* FieldWithValue(const MCNetFieldArray& list, uint16_t group, uint16_t element)
{
    const MCNetField* f = list.Find(group, element);
    return f && f->Length() > 0 && f->m_pData ? f : nullptr;
}

QByteArray ValueBytes(const MCNetField& f)
{
    return QByteArray(reinterpret_cast<const char*>(f.m_pData.get()), qsizetype(f.Length()));
}

}  // namespace

QString DateText(const QDate& date)
{
    return QString::asprintf("%d%02d%02d", date.year(), date.month(), date.day());
}

QString DateRangeText(DateButton button, const DateFilter& filter, const QDate& today)
{
    switch (button) {
    case DateButton::Today:
        return DateText(today);
    case DateButton::Yesterday:
        return DateText(today.addDays(-1));
    case DateButton::LastSevenDays:
        // Both ends count, so six days back makes seven: on 10 March the range starts on 4 March.
        return DateText(today.addDays(-6)) + QLatin1Char('-') + DateText(today);
    case DateButton::Search:
        break;
    }
    // Either box alone still gives a closed range: From runs to today, and To starts at 19700101.
    if (filter.bFrom && filter.bTo) return DateText(filter.from) + QLatin1Char('-') + DateText(filter.to);
    if (filter.bFrom) return DateText(filter.from) + QLatin1Char('-') + DateText(today);
    if (filter.bTo) return QStringLiteral("19700101-") + DateText(filter.to);
    return {};
}

QChar FirstNonLatin1(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF) return c;
    return QChar();
}

void SetValue(MCNetFieldArray& values, uint16_t group, uint16_t element, const QByteArray& value)
{
    MCNetField field;
    field.Set(group, element, uint32_t(value.size()), value.constData(), ' ');
    // Overwriting in place keeps a value that is set twice from going out as two elements of one
    // tag.
    for (auto& f : values.m_fields)
        if (f->m_nGroup == group && f->m_nElement == element) {
            f->Copy(field);
            return;
        }
    values.Append(field);
}

bool BuildStudyValues(const StudyFilter& filter, MCNetFieldArray& values, QString& error)
{
    struct Entry {
        uint16_t group, element;
        const char* name;
        QString value;
    };
    const Entry entries[] = {
        {0x0010, 0x0010, "Patient Name", filter.patientName},
        {0x0010, 0x0020, "Patient ID", filter.patientID},
        {0x0010, 0x0030, "Date of birth", filter.bBirthDate ? DateText(filter.birthDate) : QString()},
        {0x0008, 0x0020, "Study Date", filter.dateRange},
        {0x0008, 0x0050, "Accession Number", filter.accessionNumber},
        {0x0008, 0x0061, "Modality Filter", filter.modalities},
    };
    for (const Entry& e : entries) {
        const QChar bad = FirstNonLatin1(e.value);
        if (!bad.isNull()) {
            error = QStringLiteral("%1 holds \"%2\", which the query's character set (ISO 8859-1) cannot carry.    ")
                        .arg(QLatin1String(e.name), QString(bad));
            return false;
        }
    }
    // Cleared only after all texts have passed, so a refused filter leaves the caller's values as
    // they were.
    values.Clear();
    SetValue(values, 0x0008, 0x0005, kQueryCharacterSet.toLatin1());
    // Latin-1 takes one byte per character, so the cut cannot split one.
    for (const Entry& e : entries)
        if (!e.value.isEmpty()) SetValue(values, e.group, e.element, e.value.toLatin1().left(kFilterBytes));
    return true;
}

MCNetFieldArray SeriesValues(const MCNetFieldArray& studyRow)
{
    MCNetFieldArray values(studyRow);
    SetValue(values, 0x0008, 0x0005, kQueryCharacterSet.toLatin1());
    return values;
}

QString ListedValue(const MCNetFieldArray& identifier, uint16_t group, uint16_t element)
{
    const MCNetField* f = identifier.Find(group, element);
    if (!f || !f->m_pData) return {};
    // QByteArray keeps a zero byte after its last one, which ends the decoding even when the value
    // fills all 511 bytes.
    const QByteArray bytes = ValueBytes(*f).left(kListedBytes);
    QString charset;
    if (const MCNetField* cs = FieldWithValue(identifier, 0x0008, 0x0005)) charset = cs->GetValueText().trimmed();
    // The bytes end at a zero byte, as text of the received value.
    return DecodeText(bytes.constData(), charset);
}

void MergeStudyIntoSeries(const MCNetFieldArray& study, MCNetFieldArray& series)
{
    for (const auto& s : study.m_fields) {
        if (s->Length() == 0 || !s->m_pData) continue;
        MCNetField* own = nullptr;
        for (auto& f : series.m_fields)
            if (f->m_nGroup == s->m_nGroup && f->m_nElement == s->m_nElement) own = f.get();
        // The series' own value wins. An empty element is filled in place below, so no second one
        // with its tag appears.
        if (own && own->Length() > 0) continue;
        if (own)
            own->Copy(*s);
        else
            series.Append(*s);
    }
}

bool IsRetrievableSeries(const MCNetFieldArray& identifier, QString& missing)
{
    missing.clear();
    // The study is tested first, so a row lacking both UIDs names only the study's.
    if (!FieldWithValue(identifier, 0x0020, 0x000D))
        missing = QStringLiteral("Study Instance UID");
    else if (!FieldWithValue(identifier, 0x0020, 0x000E))
        missing = QStringLiteral("Series Instance UID");
    return missing.isEmpty();
}

}  // namespace vlquery
