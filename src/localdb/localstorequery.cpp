/*
 * Turns the query dialog's filter fields into parameterised WHERE conditions, runs them as a
 * nested search over the patient, study and series tables, and deletes a series together with
 * parents left empty. A caller builds the patient and study conditions first and passes both to
 * the search, which copies the matching texts into flat rows. A deletion later works from such a
 * row alone: its keys select the table rows, and its name, ID and UIDs give the folders. Typed
 * values stay out of the SQL text, so placeholders and values must keep the same order.
 */
#include "localdb/localstorequery.h"

#include "localdb/dbrecordsets.h"
#include "localdb/storepaths.h"

#include <new>

namespace {

// The column name is pasted into the SQL, so it must be a literal from this code; the typed text
// travels as a bound value. The ESCAPE clause makes the backslash the escape character, and the
// pattern from LikePrefixPattern has to agree with that.
MCSqlCondition BeginsWith(const char* column, const QString& text)
{
    return {QStringLiteral("[%1] LIKE ? ESCAPE '\\'").arg(QLatin1String(column)),
            {CDBRecordset::LikePrefixPattern(text)}};
}

MCSqlCondition Equals(const char* column, const QString& value)
{
    return {QStringLiteral("[%1] = ?").arg(QLatin1String(column)), {value}};
}

// Both ends are included. The comparison is between texts, which gives calendar order because
// StoreDateText writes the year first and pads month and day; a range whose start lies after its
// end matches nothing.
MCSqlCondition DateRange(const QDate& from, const QDate& to)
{
    return {QStringLiteral("[STUDY_DATE] >= ? AND [STUDY_DATE] <= ?"), {StoreDateText(from), StoreDateText(to)}};
}

template <class Set>
void ApplyFilter(Set& set, const MCSqlCondition& condition)
{
    set.SetFilter(condition.text, condition.values);
}

// Filled by position from a braced list in SearchLocalStore. All fields are QStrings, so changing
// the order here without changing it there still compiles and silently swaps values.
struct PatientKeys {
    QString id, name, birthDate, sex;
};

// Also filled by position in SearchLocalStore, so the field order must match the braced list
// there.
struct StudyKeys {
    QString uid, id, date, time, description, accession, physician, modalities, station, department, age,
        weight;
};

}  // namespace

QStringList MCLocalStoreRow::ListTexts(int position) const
{
    return {QString::asprintf("%d", position + 1),
            m_PATIENT_NAME,
            m_PATIENT_ID,
            m_PATIENT_SEX,
            m_PATIENT_BIRTHDATE,
            m_ACCESSION_NUMBER,
            m_STUDY_ID,
            m_STUDY_DATE,
            m_STUDY_TIME,
            m_STUDY_DESCRIPTION,
            m_SERIES_NUMBER,
            m_SERIES_DESCRIPTION,
            m_IMAGE_COUNT};
}

// Compares the three keys exactly, with case and blanks significant; the descriptive texts play no
// part, so a row with a changed description still matches.
bool MCLocalStoreRow::SameSeries(const MCLocalStoreRow& other) const
{
    return m_PATIENT_ID == other.m_PATIENT_ID && m_STUDY_INSTANCE_UID == other.m_STUDY_INSTANCE_UID &&
           m_SERIES_INSTANCE_UID == other.m_SERIES_INSTANCE_UID;
}

bool MCLocalStoreRow::HasLocalizer() const
{
    // A single space counts as no value. Other blank texts pass this test and are left to the UID
    // check in SeriesFolderPath.
    return !m_LOCALIZER_INSTANCE_UID.isEmpty() && m_LOCALIZER_INSTANCE_UID != QLatin1String(" ");
}

QString MCLocalStoreRow::PatientFolder(const QString& storeFolder) const
{
    return vlstore::PatientFolderPath(storeFolder, m_PATIENT_NAME, m_PATIENT_ID);
}

QString MCLocalStoreRow::StudyFolder(const QString& storeFolder) const
{
    return vlstore::StudyFolderPath(storeFolder, m_PATIENT_NAME, m_PATIENT_ID, m_STUDY_INSTANCE_UID);
}

QString MCLocalStoreRow::SeriesFolder(const QString& storeFolder) const
{
    return vlstore::SeriesFolderPath(storeFolder, m_PATIENT_NAME, m_PATIENT_ID, m_STUDY_INSTANCE_UID,
                                     m_SERIES_INSTANCE_UID);
}

QString MCLocalStoreRow::LocalizerFolder(const QString& storeFolder) const
{
    // Without this test the answer would still depend on how a blank UID is normalised; here the
    // absent localizer gives an empty path directly.
    if (!HasLocalizer()) return {};
    return vlstore::SeriesFolderPath(storeFolder, m_PATIENT_NAME, m_PATIENT_ID, m_STUDY_INSTANCE_UID,
                                     m_LOCALIZER_INSTANCE_UID);
}

// Joins without parentheses, so a text containing OR would bind wrongly once joined; the
// conditions built here use only AND. Values are appended in the same order as the text, which
// keeps each '?' beside its own value.
void MCSqlCondition::And(const MCSqlCondition& other)
{
    if (other.IsEmpty()) return;
    text = IsEmpty() ? other.text : text + QStringLiteral(" AND ") + other.text;
    values += other.values;
}

QString StoreDateText(const QDate& date)
{
    // 5 March 2024 gives "20240305". The year is not padded, so the eight digits hold for
    // four-digit years; an invalid QDate reports zeros and gives "00000", hence the flags that
    // callers test before using a filter date.
    return QString::asprintf("%d%02d%02d", date.year(), date.month(), date.day());
}

MCSqlCondition BuildPatientFilter(const MCLocalStoreFilter& filter)
{
    MCSqlCondition c;
    if (!filter.patientId.isEmpty()) c.And(BeginsWith("PATIENT_ID", filter.patientId));
    if (!filter.patientName.isEmpty()) c.And(BeginsWith("PATIENT_NAME", filter.patientName));
    if (filter.bDateOfBirth) c.And(Equals("PATIENT_BIRTHDATE", StoreDateText(filter.dateOfBirth)));
    return c;
}

// Only the Search button reads the filter's dates; the other buttons work from today alone and
// ignore whatever was picked.
MCSqlCondition BuildDateCondition(MCStudyDateButton button, const MCLocalStoreFilter& filter, const QDate& today)
{
    switch (button) {
    case MCStudyDateButton::Search:
        // A start without an end runs up to today, so studies dated later are left out. An end
        // without a start has no lower bound, and neither of them gives an empty condition, which
        // And skips.
        if (filter.bStudyDateFrom) return DateRange(filter.studyDateFrom, filter.bStudyDateTo ? filter.studyDateTo : today);
        if (filter.bStudyDateTo) return {QStringLiteral("[STUDY_DATE] <= ?"), {StoreDateText(filter.studyDateTo)}};
        return {};
    case MCStudyDateButton::Today:
        return Equals("STUDY_DATE", StoreDateText(today));
    case MCStudyDateButton::Yesterday:
        // QDate's calendar, not a day-of-month rule with every fourth year a leap year: 1 March
        // 2100 follows 28 February.
        return Equals("STUDY_DATE", StoreDateText(today.addDays(-1)));
    case MCStudyDateButton::LastSevenDays:
        // Today counts as one of the seven: on 5 March 2024 the range is 20240228 to 20240305,
        // with 29 February inside it.
        return DateRange(today.addDays(-6), today);
    }
    return {};
}

MCSqlCondition BuildStudyFilter(const MCLocalStoreFilter& filter, const MCSqlCondition& dateCondition)
{
    MCSqlCondition c;
    if (!filter.accessionNumber.isEmpty()) c.And(BeginsWith("ACCESSION_NUMBER", filter.accessionNumber));
    c.And(dateCondition);
    return c;
}

MCStoreQueryResult SearchLocalStore(const QString& storeFolder, const MCSqlCondition& patientFilter,
                                    const MCSqlCondition& studyFilter, std::vector<MCLocalStoreRow>& rows)
{
    rows.clear();
    try {
        // Each level is read into memory and its record set closed before the next level opens
        // one, so no more than one set is open at a time.
        std::vector<PatientKeys> patients;
        {
            CDBPatientSet set(storeFolder);
            ApplyFilter(set, patientFilter);
            if (!set.Open()) return MCStoreQueryResult::CannotOpen;
            for (; !set.IsEOF(); set.MoveNext())
                patients.push_back({set.m_PATIENT_ID, set.m_PATIENT_NAME, set.m_PATIENT_BIRTHDATE, set.m_PATIENT_SEX});
            set.Close();
        }
        // Rows are gathered apart from the caller's list, so leaving early with CannotOpen at any
        // level exposes no partial result.
        std::vector<MCLocalStoreRow> found;
        for (const PatientKeys& p : patients) {
            std::vector<StudyKeys> studies;
            {
                CDBStudySet set(storeFolder);
                // A fresh copy for each patient. Adding the ID to a shared condition would pile up
                // one PATIENT_ID test per patient, and from the second patient on nothing could
                // match.
                MCSqlCondition c = studyFilter;
                c.And(Equals("PATIENT_ID", p.id));
                ApplyFilter(set, c);
                if (!set.Open()) return MCStoreQueryResult::CannotOpen;
                for (; !set.IsEOF(); set.MoveNext())
                    studies.push_back({set.m_STUDY_INSTANCE_UID, set.m_STUDY_ID, set.m_STUDY_DATE, set.m_STUDY_TIME,
                                       set.m_STUDY_DESCRIPTION, set.m_ACCESSION_NUMBER, set.m_REFER_PHYSICIAN,
                                       set.m_MODALITIES_IN_STUDY, set.m_STATION_NAME,
                                       set.m_INSTITUTIONAL_DEPARTMENT_NAME, set.m_PATIENT_AGE, set.m_PATIENT_WEIGHT});
                set.Close();
            }
            // A study without series adds no row, and neither does a patient without matching
            // studies, because rows are created only in the innermost loop.
            for (const StudyKeys& s : studies) {
                CDBSeriesSet set(storeFolder);
                ApplyFilter(set, Equals("STUDY_INSTANCE_UID", s.uid));
                if (!set.Open()) return MCStoreQueryResult::CannotOpen;
                for (; !set.IsEOF(); set.MoveNext()) {
                    MCLocalStoreRow r;
                    r.m_PATIENT_ID = p.id;
                    r.m_PATIENT_NAME = p.name;
                    r.m_PATIENT_BIRTHDATE = p.birthDate;
                    r.m_PATIENT_SEX = p.sex;
                    r.m_STUDY_INSTANCE_UID = s.uid;
                    r.m_STUDY_ID = s.id;
                    r.m_STUDY_DATE = s.date;
                    r.m_STUDY_TIME = s.time;
                    r.m_STUDY_DESCRIPTION = s.description;
                    r.m_ACCESSION_NUMBER = s.accession;
                    r.m_REFER_PHYSICIAN = s.physician;
                    r.m_MODALITIES_IN_STUDY = s.modalities;
                    r.m_STATION_NAME = s.station;
                    r.m_INSTITUTIONAL_DEPARTMENT_NAME = s.department;
                    r.m_PATIENT_AGE = s.age;
                    r.m_PATIENT_WEIGHT = s.weight;
                    r.m_SERIES_INSTANCE_UID = set.m_SERIES_INSTANCE_UID;
                    r.m_SERIES_NUMBER = set.m_SERIES_NUMBER;
                    r.m_SERIES_DATE = set.m_SERIES_DATE;
                    r.m_SERIES_TIME = set.m_SERIES_TIME;
                    r.m_SERIES_DESCRIPTION = set.m_SERIES_DESCRIPTION;
                    r.m_MODALITY = set.m_MODALITY;
                    r.m_PATIENT_POSITION = set.m_PATIENT_POSITION;
                    r.m_CONTRAST_BOLUS_AGENT = set.m_CONTRAST_BOLUS_AGENT;
                    r.m_MANUFACTURER = set.m_MANUFACTURER;
                    r.m_MODEL_NAME = set.m_MODEL_NAME;
                    r.m_BODY_PART_EXAMINED = set.m_BODY_PART_EXAMINED;
                    r.m_PROTOCOL_NAME = set.m_PROTOCOL_NAME;
                    r.m_FRAME_OF_REFERENCE_UID = set.m_FRAME_OF_REFERENCE_UID;
                    r.m_IMAGE_COUNT = set.m_IMAGE_COUNT;
                    r.m_LOCALIZER_INSTANCE_UID = set.m_LOCALIZER_INSTANCE_UID;
                    found.push_back(std::move(r));
                }
                set.Close();
            }
        }
        rows = std::move(found);
    } catch (const std::bad_alloc&) {
        rows.clear();
        return MCStoreQueryResult::NoMemory;
    }
    return MCStoreQueryResult::Ok;
}

namespace {

// Another patient row whose folder name is the same as this patient's.
bool FolderSharedWithOtherPatient(const QString& storeFolder, const MCLocalStoreRow& row)
{
    CDBPatientSet set(storeFolder);
    // The patient's own ID is excluded, so only other patients can make the folder count as
    // shared.
    set.SetFilter(QStringLiteral("[PATIENT_ID] <> ?"), {row.m_PATIENT_ID});
    if (!set.Open()) return true;   // unknown: keep the folder
    // Folder names are compared instead of IDs because cleaning can make different IDs equal: with
    // the same patient name, "A/1" and "A:1" both end as "(A 1)".
    const QString mine = vlstore::PatientFolderName(row.m_PATIENT_NAME, row.m_PATIENT_ID);
    for (; !set.IsEOF(); set.MoveNext())
        if (vlstore::PatientFolderName(set.m_PATIENT_NAME, set.m_PATIENT_ID) == mine) return true;
    return false;
}

void RemoveTree(const MCFolderRemover& removeTree, const QString& path)
{
    // The path is empty when a UID was rejected, and calling an empty std::function would throw;
    // both cases skip the removal.
    if (!path.isEmpty() && removeTree) removeTree(path);
}

}  // namespace

MCStoreQueryResult DeleteLocalStoreSeries(const QString& storeFolder, const MCLocalStoreRow& row,
                                          const MCFolderRemover& removeTree)
{
    try {
        CDBSeriesSet series(storeFolder);
        MCSqlCondition c = Equals("SERIES_INSTANCE_UID", row.m_SERIES_INSTANCE_UID);
        c.And(Equals("STUDY_INSTANCE_UID", row.m_STUDY_INSTANCE_UID));
        ApplyFilter(series, c);
        if (!series.Open()) return MCStoreQueryResult::CannotOpen;
        // A series row that is already gone is no error, and its folder is still removed. A row
        // that cannot be deleted ends the call before the folder is touched, so the listed series
        // keeps its files.
        if (!series.IsEOF() && !series.Delete()) return MCStoreQueryResult::Stopped;
        series.Close();
        RemoveTree(removeTree, row.SeriesFolder(storeFolder));

        ApplyFilter(series, Equals("STUDY_INSTANCE_UID", row.m_STUDY_INSTANCE_UID));
        // Continues only when the study is known to have no series left. A failed read counts like
        // a remaining series, so the study is kept.
        if (!series.Open() || !series.IsEOF()) return MCStoreQueryResult::Ok;
        series.Close();

        CDBStudySet study(storeFolder);
        ApplyFilter(study, Equals("STUDY_INSTANCE_UID", row.m_STUDY_INSTANCE_UID));
        if (!study.Open()) return MCStoreQueryResult::Ok;
        if (!study.IsEOF()) study.Delete();
        study.Close();
        RemoveTree(removeTree, row.StudyFolder(storeFolder));

        // The study set is used again with a new filter, now to look for other studies of the same
        // patient; it has to be closed before that.
        ApplyFilter(study, Equals("PATIENT_ID", row.m_PATIENT_ID));
        if (!study.Open() || !study.IsEOF()) return MCStoreQueryResult::Ok;
        study.Close();

        CDBPatientSet patient(storeFolder);
        ApplyFilter(patient, Equals("PATIENT_ID", row.m_PATIENT_ID));
        if (!patient.Open()) return MCStoreQueryResult::Ok;
        if (!patient.IsEOF()) patient.Delete();
        patient.Close();
        // The patient row is gone by now, but another patient may still keep studies in a folder
        // of the same name, and removing the tree would take those too.
        if (!FolderSharedWithOtherPatient(storeFolder, row)) RemoveTree(removeTree, row.PatientFolder(storeFolder));
    } catch (const std::bad_alloc&) {
        return MCStoreQueryResult::NoMemory;
    }
    return MCStoreQueryResult::Ok;
}

bool RemoveFirstSameSeries(std::vector<MCLocalStoreRow>& rows, const MCLocalStoreRow& row)
{
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it->SameSeries(row)) {
            // Erasing invalidates the iterator, so the function returns at once. The argument may
            // itself be an element of rows, since it is not read after this.
            rows.erase(it);
            return true;
        }
    return false;
}
