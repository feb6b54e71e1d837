#pragma once
// The searches and removals of the local store's query dialog, without widgets: the result row,
// the filters with their quick dates, the nested search PATIENT -> STUDY -> SERIES and the
// removal of one series upward through its study and patient.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

// One stored series with its study and patient: the 31 texts of the three tables (without the
// owner columns STUDY.PATIENT_ID and SERIES.STUDY_INSTANCE_UID).
struct MCLocalStoreRow {
    QString m_PATIENT_ID;
    QString m_PATIENT_NAME;
    QString m_PATIENT_BIRTHDATE;
    QString m_PATIENT_SEX;

    QString m_STUDY_INSTANCE_UID;
    QString m_STUDY_ID;
    QString m_STUDY_DATE;
    QString m_STUDY_TIME;
    QString m_STUDY_DESCRIPTION;
    QString m_ACCESSION_NUMBER;
    QString m_REFER_PHYSICIAN;
    QString m_MODALITIES_IN_STUDY;
    QString m_STATION_NAME;
    QString m_INSTITUTIONAL_DEPARTMENT_NAME;
    QString m_PATIENT_AGE;
    QString m_PATIENT_WEIGHT;

    QString m_SERIES_INSTANCE_UID;
    QString m_SERIES_NUMBER;
    QString m_SERIES_DATE;
    QString m_SERIES_TIME;
    QString m_SERIES_DESCRIPTION;
    QString m_MODALITY;
    QString m_PATIENT_POSITION;
    QString m_CONTRAST_BOLUS_AGENT;
    QString m_MANUFACTURER;
    QString m_MODEL_NAME;
    QString m_BODY_PART_EXAMINED;
    QString m_PROTOCOL_NAME;
    QString m_FRAME_OF_REFERENCE_UID;
    QString m_IMAGE_COUNT;
    QString m_LOCALIZER_INSTANCE_UID;

    // The 13 texts of the result list for result position n (from 0): "#" is n + 1.
    QStringList ListTexts(int position) const;
    // The same patient, study and series keys.
    bool SameSeries(const MCLocalStoreRow& other) const;
    // LOCALIZER_INSTANCE_UID is neither empty nor a single space.
    bool HasLocalizer() const;

    // The row's folders in the store, without trailing '/'; empty when a UID of the row is not a
    // valid UID, so that a row read from the database never names a folder outside the store.
    QString PatientFolder(const QString& storeFolder) const;
    QString StudyFolder(const QString& storeFolder) const;
    QString SeriesFolder(const QString& storeFolder) const;
    QString LocalizerFolder(const QString& storeFolder) const;
};

// A WHERE condition with '?' placeholders and their values, in order.
struct MCSqlCondition {
    QString text;
    QVariantList values;

    bool IsEmpty() const { return text.isEmpty(); }
    // Appends other with " AND " (either side may be empty).
    void And(const MCSqlCondition& other);
};

// The dialog's filter members.
struct MCLocalStoreFilter {
    QString patientId;
    QString patientName;
    QString accessionNumber;
    bool bDateOfBirth = false;
    bool bStudyDateFrom = false;
    bool bStudyDateTo = false;
    QDate dateOfBirth;
    QDate studyDateFrom;
    QDate studyDateTo;
};

// The search buttons: each gives its own study date condition.
enum class MCStudyDateButton { Search, Today, Yesterday, LastSevenDays };

// Eight digits, year month day, the form in which dates are stored.
QString StoreDateText(const QDate& date);

// Patient ID and name "begin with" the typed texts, date of birth equal to the picked date.
MCSqlCondition BuildPatientFilter(const MCLocalStoreFilter& filter);
// The study date condition of a button; today is the caller's calendar date. Calendar
// arithmetic: "Yesterday" on 1 March is the last day of February of that year's calendar.
MCSqlCondition BuildDateCondition(MCStudyDateButton button, const MCLocalStoreFilter& filter, const QDate& today);
// Accession number "begins with" the typed text, then the date condition.
MCSqlCondition BuildStudyFilter(const MCLocalStoreFilter& filter, const MCSqlCondition& dateCondition);

enum class MCStoreQueryResult {
    Ok,
    CannotOpen,     // "I cannot open the database    "
    NoMemory,       // "Memory allocation error    "
    Stopped,        // ended without a message of its own
};

// Lists every series of the studies that match studyFilter of the patients that match
// patientFilter, grouped patient by patient and study by study in database order. On an error
// rows is left empty.
MCStoreQueryResult SearchLocalStore(const QString& storeFolder, const MCSqlCondition& patientFilter,
                                    const MCSqlCondition& studyFilter, std::vector<MCLocalStoreRow>& rows);

// Removes a folder tree (the store's shell folder operation); injected so that the removal logic
// runs without the shell.
using MCFolderRemover = std::function<void(const QString& path)>;

// Removes the row's series: the SERIES row, its folder, then the study's row and folder when no
// series is left for it, then the patient's row and folder when no study is left for it. A
// patient folder that another patient row also names (IDs that differ only in characters a folder
// name cannot hold) is kept. CannotOpen or NoMemory when the series table cannot be read, Stopped
// when the series row cannot be deleted; errors further up are passed over.
MCStoreQueryResult DeleteLocalStoreSeries(const QString& storeFolder, const MCLocalStoreRow& row,
                                          const MCFolderRemover& removeTree);

// The first row of rows with the keys of row, removed; false when there is none.
bool RemoveFirstSameSeries(std::vector<MCLocalStoreRow>& rows, const MCLocalStoreRow& row);
