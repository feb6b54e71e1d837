/*
 * Reads the rows of one local store table into memory and writes single rows back, with the SQL
 * built from the column names that a derived set supplies. Open makes a private connection, runs
 * the SELECT and fills m_rows; the moves then only change m_current and copy that row into the
 * derived set's text fields. AddNew or Edit sets a mode, the caller assigns the fields, and Update
 * turns them into an INSERT or UPDATE on the same connection. The derived sets give only table
 * name, column names and field pointers, joined by position.
 */
#include "localdb/dbrecordsets.h"

#include "localdb/storeconnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Bound as text, never NULL: a column written empty is found again by "= ''".
QVariant TextValue(const QString& value)
{
    // fromLatin1 with length 0 gives an empty string that is not null, unlike a default QString.
    return value.isNull() ? QVariant(QString::fromLatin1("", 0)) : QVariant(value);
}

QString Bracketed(const QString& name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

// An ORDER BY of column names, ASC/DESC and commas only: it is written into the statement.
bool IsPlainSort(const QString& sort)
{
    // ASCII letters and digits, underscore, brackets, comma and space pass, so "[STUDY_DATE] DESC,
    // [STUDY_TIME]" is accepted, while a quote, parenthesis or semicolon is refused. Empty text
    // passes too; Open then adds no ORDER BY.
    for (const QChar c : sort)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !QStringView(u"_[], ").contains(c))
            return false;
    return true;
}

}  // namespace

CDBRecordset::CDBRecordset(const QString& storeFolder) : m_storeFolder(storeFolder)
{
    // The size test keeps the root "/" from becoming an empty path.
    if (m_storeFolder.size() > 1 && m_storeFolder.endsWith(QLatin1Char('/')))
        m_storeFolder.chop(1);
}

// Close calls no virtual method, so it can run here after the derived part is gone.
CDBRecordset::~CDBRecordset() { Close(); }

QString CDBRecordset::GetDefaultSQL() const { return Bracketed(TableName()); }

void CDBRecordset::SetFilter(const QString& condition, const QVariantList& values)
{
    m_filter = condition;
    m_filterValues = values;
}

void CDBRecordset::SetSort(const QString& orderBy) { m_sort = orderBy; }

bool CDBRecordset::Open()
{
    // Reopening starts from no rows and no connection. Close leaves m_lastError alone, which lets
    // the failure paths below set the text first and close afterwards.
    Close();
    m_lastError.clear();
    if (!IsPlainSort(m_sort)) {
        m_lastError = QStringLiteral("the sort order names more than columns");
        return false;
    }
    // Qt keeps connections in a process-wide list by name; a fresh name per Open keeps nested
    // recordsets from replacing each other's connection.
    m_connectionName = QStringLiteral("vl-localdb-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!OpenLocalStoreConnection(m_storeFolder, m_connectionName, m_db)) {
        m_lastError = m_db.isValid() && m_db.lastError().isValid() ? m_db.lastError().text()
                                                                  : QStringLiteral("the store database cannot be opened");
        Close();
        return false;
    }
    QStringList columns;
    for (const QString& c : ColumnNames())
        columns << Bracketed(c);
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + GetDefaultSQL();
    if (!m_filter.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE (") + m_filter + QLatin1Char(')');
    if (!m_sort.trimmed().isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_sort;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        bool ok = q.prepare(sql);
        if (ok) {
            // Text goes through TextValue so that a null string compares as ''; other types are
            // bound as they come.
            for (const QVariant& v : m_filterValues)
                q.addBindValue(v.typeId() == QMetaType::QString ? TextValue(v.toString()) : v);
            ok = q.exec();
        }
        if (!ok) {
            m_lastError = q.lastError().text();
            q.finish();
            Close();
            return false;
        }
        const qsizetype n = columns.size();
        while (q.next()) {
            QStringList row;
            row.reserve(n);
            // Column i of the result is entry i of ColumnNames, since the select list was built in
            // that order. A NULL column arrives as empty text.
            for (qsizetype i = 0; i < n; ++i)
                row << q.value(int(i)).toString();
            m_rows << row;
        }
        // next() returns false at the end and on an error alike; only lastError tells them apart.
        // After an error the rows read so far are dropped by Close.
        if (q.lastError().isValid()) {
            m_lastError = q.lastError().text();
            q.finish();
            Close();
            return false;
        }
        q.finish();
    }
    m_open = true;
    // With no rows, index 0 is already past the end: LoadCurrent empties the fields and both IsBOF
    // and IsEOF are true.
    m_current = 0;
    LoadCurrent();
    return true;
}

// Can be called repeatedly: an empty connection name skips the database part. Filter, sort, last
// error and the field texts survive.
void CDBRecordset::Close()
{
    if (!m_connectionName.isEmpty()) {
        if (m_db.isOpen()) m_db.close();
        // The handle must let go of the connection before removeDatabase, which expects no
        // QSqlDatabase to be using it.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
    }
    m_open = false;
    m_rows.clear();
    m_current = 0;
    m_mode = Mode::None;
}

bool CDBRecordset::IsBOF() const { return m_rows.isEmpty() || m_current < 0; }

bool CDBRecordset::IsEOF() const { return m_rows.isEmpty() || m_current >= m_rows.size(); }

void CDBRecordset::MoveFirst()
{
    m_current = 0;
    m_mode = Mode::None;
    LoadCurrent();
}

void CDBRecordset::MoveNext()
{
    // The index stops at the row count: with 3 rows it goes 0, 1, 2, 3 and stays at 3. A move also
    // drops a pending AddNew or Edit.
    if (m_current < m_rows.size()) ++m_current;
    m_mode = Mode::None;
    LoadCurrent();
}

// Needs the derived Fields(), so it may run from a derived constructor's body but not from the
// base constructor.
void CDBRecordset::ClearFields()
{
    for (QString* f : Fields())
        f->clear();
}

void CDBRecordset::LoadCurrent()
{
    const QList<QString*> fields = Fields();
    if (m_current < 0 || m_current >= m_rows.size()) {
        ClearFields();
        return;
    }
    const QStringList& row = m_rows.at(m_current);
    for (qsizetype i = 0; i < fields.size() && i < row.size(); ++i)
        *fields[i] = row.at(i);
}

bool CDBRecordset::AddNew()
{
    if (!m_open) return false;
    // m_current does not move; the next MoveFirst or MoveNext loads a stored row over the fields.
    ClearFields();
    m_mode = Mode::Adding;
    return true;
}

bool CDBRecordset::Edit()
{
    if (!m_open || IsBOF() || IsEOF()) return false;
    m_mode = Mode::Editing;
    return true;
}

bool CDBRecordset::Update()
{
    // The mode is used up first, so after a failed Update too the caller must call AddNew or Edit
    // again.
    const Mode mode = m_mode;
    m_mode = Mode::None;
    if (!m_open || mode == Mode::None) return false;
    const QStringList names = ColumnNames();
    QStringList values;
    for (const QString* f : Fields())
        values << *f;
    QString sql;
    if (mode == Mode::Adding) {
        QStringList columns, marks;
        for (const QString& c : names) {
            columns << Bracketed(c);
            marks << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO ") + GetDefaultSQL() + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        QStringList sets;
        for (const QString& c : names)
            sets << Bracketed(c) + QStringLiteral(" = ?");
        // The first column is the key. All columns are set, changed or not.
        sql = QStringLiteral("UPDATE ") + GetDefaultSQL() + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE ") + Bracketed(names.front()) + QStringLiteral(" = ?");
    }
    QSqlQuery q(m_db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QString& v : values)
            q.addBindValue(TextValue(v));
        // The last placeholder takes the key as stored in m_rows, not the field, so a row whose
        // key was edited is still found. For PATIENT that makes 4 SET values plus 1 key, 5 in all.
        if (mode == Mode::Editing)
            q.addBindValue(TextValue(m_rows.at(m_current).front()));
        ok = q.exec();
    }
    if (!ok) {
        m_lastError = q.lastError().text();
        q.finish();
        return false;
    }
    q.finish();
    // The list follows the successful write: GetRecordCount includes the added row, and a changed
    // key is the one later writes look for.
    if (mode == Mode::Adding)
        m_rows << values;
    else
        m_rows[m_current] = values;
    return true;
}

bool CDBRecordset::Delete()
{
    m_mode = Mode::None;
    if (!m_open || IsBOF() || IsEOF()) return false;
    QSqlQuery q(m_db);
    bool ok = q.prepare(QStringLiteral("DELETE FROM ") + GetDefaultSQL() + QStringLiteral(" WHERE ") +
                        Bracketed(ColumnNames().front()) + QStringLiteral(" = ?"));
    if (ok) {
        // The key comes from the stored row, so unsaved field changes cannot redirect the delete.
        // m_rows keeps its length, and MoveNext goes on to the following row.
        q.addBindValue(TextValue(m_rows.at(m_current).front()));
        ok = q.exec();
    }
    if (!ok) m_lastError = q.lastError().text();
    q.finish();
    return ok;
}

QString CDBRecordset::LikePrefixPattern(const QString& text)
{
    QString out;
    out.reserve(text.size() + 1);
    // For example "A_1%" becomes "A\_1\%%", where only the last % is a wildcard. Empty text gives
    // "%", which matches any text.
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('%');
}

// PATIENT

CDBPatientSet::CDBPatientSet(const QString& storeFolder) : CDBRecordset(storeFolder) { ClearFields(); }
CDBPatientSet::~CDBPatientSet() = default;
QString CDBPatientSet::TableName() const { return QStringLiteral("PATIENT"); }
// The order must match Fields, and the key must stay first because Update and Delete use the first
// column in their WHERE.
QStringList CDBPatientSet::ColumnNames() const
{
    return {QStringLiteral("PATIENT_ID"), QStringLiteral("PATIENT_NAME"), QStringLiteral("PATIENT_BIRTHDATE"),
            QStringLiteral("PATIENT_SEX")};
}
QList<QString*> CDBPatientSet::Fields() { return {&m_PATIENT_ID, &m_PATIENT_NAME, &m_PATIENT_BIRTHDATE, &m_PATIENT_SEX}; }

// STUDY

CDBStudySet::CDBStudySet(const QString& storeFolder) : CDBRecordset(storeFolder) { ClearFields(); }
CDBStudySet::~CDBStudySet() = default;
QString CDBStudySet::TableName() const { return QStringLiteral("STUDY"); }
QStringList CDBStudySet::ColumnNames() const
{
    return {QStringLiteral("STUDY_INSTANCE_UID"), QStringLiteral("STUDY_ID"), QStringLiteral("STUDY_DATE"),
            QStringLiteral("STUDY_TIME"), QStringLiteral("STUDY_DESCRIPTION"), QStringLiteral("ACCESSION_NUMBER"),
            QStringLiteral("REFER_PHYSICIAN"), QStringLiteral("MODALITIES_IN_STUDY"), QStringLiteral("STATION_NAME"),
            QStringLiteral("INSTITUTIONAL_DEPARTMENT_NAME"), QStringLiteral("PATIENT_ID"), QStringLiteral("PATIENT_AGE"),
            QStringLiteral("PATIENT_WEIGHT")};
}
// Paired with ColumnNames by index alone: m_PATIENT_ID is 11th in both lists. Swapping entries in
// one list only would store values in the wrong columns without an error.
QList<QString*> CDBStudySet::Fields()
{
    return {&m_STUDY_INSTANCE_UID, &m_STUDY_ID,           &m_STUDY_DATE,    &m_STUDY_TIME,
            &m_STUDY_DESCRIPTION,  &m_ACCESSION_NUMBER,   &m_REFER_PHYSICIAN, &m_MODALITIES_IN_STUDY,
            &m_STATION_NAME,       &m_INSTITUTIONAL_DEPARTMENT_NAME, &m_PATIENT_ID, &m_PATIENT_AGE,
            &m_PATIENT_WEIGHT};
}

// SERIES

CDBSeriesSet::CDBSeriesSet(const QString& storeFolder) : CDBRecordset(storeFolder) { ClearFields(); }
CDBSeriesSet::~CDBSeriesSet() = default;
QString CDBSeriesSet::TableName() const { return QStringLiteral("SERIES"); }
QStringList CDBSeriesSet::ColumnNames() const
{
    return {QStringLiteral("SERIES_INSTANCE_UID"), QStringLiteral("SERIES_NUMBER"), QStringLiteral("SERIES_DATE"),
            QStringLiteral("SERIES_TIME"), QStringLiteral("SERIES_DESCRIPTION"), QStringLiteral("MODALITY"),
            QStringLiteral("PATIENT_POSITION"), QStringLiteral("CONTRAST_BOLUS_AGENT"), QStringLiteral("MANUFACTURER"),
            QStringLiteral("MODEL_NAME"), QStringLiteral("BODY_PART_EXAMINED"), QStringLiteral("PROTOCOL_NAME"),
            QStringLiteral("IMAGE_COUNT"), QStringLiteral("FRAME_OF_REFERENCE_UID"),
            QStringLiteral("LOCALIZER_INSTANCE_UID"), QStringLiteral("STUDY_INSTANCE_UID")};
}
// All 16 entries are text, the image count included. LoadCurrent stops at the shorter list, so a
// column added without its field goes unreported there.
QList<QString*> CDBSeriesSet::Fields()
{
    return {&m_SERIES_INSTANCE_UID, &m_SERIES_NUMBER,   &m_SERIES_DATE,         &m_SERIES_TIME,
            &m_SERIES_DESCRIPTION,  &m_MODALITY,        &m_PATIENT_POSITION,    &m_CONTRAST_BOLUS_AGENT,
            &m_MANUFACTURER,        &m_MODEL_NAME,      &m_BODY_PART_EXAMINED,  &m_PROTOCOL_NAME,
            &m_IMAGE_COUNT,         &m_FRAME_OF_REFERENCE_UID, &m_LOCALIZER_INSTANCE_UID, &m_STUDY_INSTANCE_UID};
}
