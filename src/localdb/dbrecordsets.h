#pragma once
// The recordsets over the local store's tables PATIENT, STUDY and SERIES. A recordset lives for
// one lookup or one write: it opens its own connection (through the store folder's DSN) on Open
// and closes it on Close or destruction; nothing is shared between two recordsets, so they nest.
//
// Open runs the query and reads every matching row before it returns, then finishes the
// statement: an open recordset holds no read lock, so a nested recordset may write meanwhile.
// Values never enter the SQL text: a filter is a condition with '?' placeholders and its values
// are bound (see SetFilter). Column and table names may be written bracketed ("[PATIENT_ID]").
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class CDBRecordset {
public:
    // storeFolder: the local store folder, with or without its trailing '/'.
    explicit CDBRecordset(const QString& storeFolder);
    virtual ~CDBRecordset();
    CDBRecordset(const CDBRecordset&) = delete;
    CDBRecordset& operator=(const CDBRecordset&) = delete;

    // The store folder without a trailing '/'.
    QString StoreFolder() const { return m_storeFolder; }
    // The bracketed table name, the statement's FROM.
    QString GetDefaultSQL() const;

    // condition becomes the WHERE clause (empty: every row); each '?' in it takes the next of
    // values, bound as text. Example: SetFilter("[PATIENT_ID] = ?", {id}).
    // Takes effect at the next Open.
    void SetFilter(const QString& condition, const QVariantList& values = {});
    // ORDER BY text of column names only (empty: no order).
    void SetSort(const QString& orderBy);

    // Opens the connection and reads the matching rows; false (see GetLastError) when the
    // connection or the statement fails. The first row is current.
    bool Open();
    bool IsOpen() const { return m_open; }
    // Closes the connection; the object may be filtered and opened again.
    void Close();

    // Both set on an empty result; EOF after moving past the last row.
    bool IsBOF() const;
    bool IsEOF() const;
    void MoveFirst();
    void MoveNext();
    // Rows read by Open (and added since).
    int GetRecordCount() const { return int(m_rows.size()); }

    // Add a row or edit the current one: assign the fields, then Update writes it. AddNew
    // empties every field. False when not open (Edit: or without a current row).
    bool AddNew();
    bool Edit();
    // Writes the added or edited row; false on a database error (a value longer than its
    // column, a key that already exists, a missing owner row), nothing written then.
    bool Update();
    // Deletes the current row (by its key); it stays current until the next move. False on a
    // database error.
    bool Delete();

    // The database's text of the last failure.
    QString GetLastError() const { return m_lastError; }

    // A "begins with" pattern for "[COLUMN] LIKE ? ESCAPE '\'": %, _ and '\' in text are escaped.
    static QString LikePrefixPattern(const QString& text);

protected:
    virtual QString TableName() const = 0;
    // Column names in binding order; the first is the table's key.
    virtual QStringList ColumnNames() const = 0;
    // The text fields in the order of ColumnNames.
    virtual QList<QString*> Fields() = 0;
    // Empties every field (derived constructors call it).
    void ClearFields();

private:
    enum class Mode { None, Adding, Editing };
    void LoadCurrent();

    QString m_storeFolder;
    QString m_filter;
    QVariantList m_filterValues;
    QString m_sort;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_open = false;
    QList<QStringList> m_rows;
    int m_current = 0;
    Mode m_mode = Mode::None;
    QString m_lastError;
};

// PATIENT: 4 columns, key PATIENT_ID.
class CDBPatientSet : public CDBRecordset {
public:
    explicit CDBPatientSet(const QString& storeFolder);
    ~CDBPatientSet() override;

    QString m_PATIENT_ID;
    QString m_PATIENT_NAME;
    QString m_PATIENT_BIRTHDATE;
    QString m_PATIENT_SEX;

protected:
    QString TableName() const override;
    QStringList ColumnNames() const override;
    QList<QString*> Fields() override;
};

// STUDY: 13 columns, key STUDY_INSTANCE_UID, owner PATIENT_ID.
class CDBStudySet : public CDBRecordset {
public:
    explicit CDBStudySet(const QString& storeFolder);
    ~CDBStudySet() override;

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
    QString m_PATIENT_ID;
    QString m_PATIENT_AGE;
    QString m_PATIENT_WEIGHT;

protected:
    QString TableName() const override;
    QStringList ColumnNames() const override;
    QList<QString*> Fields() override;
};

// SERIES: 16 columns, key SERIES_INSTANCE_UID, owner STUDY_INSTANCE_UID.
class CDBSeriesSet : public CDBRecordset {
public:
    explicit CDBSeriesSet(const QString& storeFolder);
    ~CDBSeriesSet() override;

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
    QString m_IMAGE_COUNT;
    QString m_FRAME_OF_REFERENCE_UID;
    QString m_LOCALIZER_INSTANCE_UID;
    QString m_STUDY_INSTANCE_UID;

protected:
    QString TableName() const override;
    QStringList ColumnNames() const override;
    QList<QString*> Fields() override;
};
