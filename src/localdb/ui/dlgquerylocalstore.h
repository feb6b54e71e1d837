#pragma once
// "Query Local Store Database": the modeless browser of the local study archive. It searches the
// store's tables by patient, accession number and study date, lists one row per stored series and
// opens, deletes, copies or hands the selected series to the CD export.
#include "localdb/localstorequery.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class MCSortListCtrl;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class MCDlgQueryLocalStore : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 717,
        IDC_PATIENT_ID = 1095,
        IDC_PATIENT_NAME = 1102,
        IDC_ACCESSION_NUMBER = 1103,
        IDC_DATE_OF_BIRTH_CHECK = 1146,
        IDC_STUDY_DATE_FROM_CHECK = 1604,
        IDC_STUDY_DATE_TO_CHECK = 1605,
        IDC_DATE_OF_BIRTH = 1654,
        IDC_STUDY_DATE_FROM = 1653,
        IDC_STUDY_DATE_TO = 1655,
        IDC_CLEAR_FIELDS = 1004,
        IDC_SEARCH = 1648,
        IDC_TODAY = 1649,
        IDC_YESTERDAY = 1650,
        IDC_LAST_SEVEN_DAYS = 1651,
        IDC_RESULT_LIST = 1647,
        IDC_OPEN = 1506,
        IDC_DELETE = 1087,
        IDC_CREATE_CD = 1701,
        IDC_COPY_TO_FOLDER = 1617,
    };

    // The CD export of the selected rows: the owner, the store folder and the rows' series
    // folders in list order (empty for a list row without its result row, or a row whose UIDs
    // name no folder). Set by the part that owns the CD export; without it "Create CD..." does
    // nothing.
    static std::function<void(QWidget* owner, const QString& storeFolder, const QStringList& seriesFolders)>
        s_fnCreateCD;

    explicit MCDlgQueryLocalStore(QWidget* parent = nullptr);
    ~MCDlgQueryLocalStore() override;

    // The calendar date of "today" for the date buttons (the local clock unless a test sets it).
    std::function<QDate()> m_fnToday;
    // The store folder (the application's unless a test sets it).
    std::function<QString()> m_fnStoreFolder;

    MCLocalStoreFilter m_filter;
    std::vector<MCLocalStoreRow> m_rows;

    QLineEdit* m_edPatientId = nullptr;
    QLineEdit* m_edPatientName = nullptr;
    QLineEdit* m_edAccessionNumber = nullptr;
    QCheckBox* m_chkDateOfBirth = nullptr;
    QCheckBox* m_chkStudyDateFrom = nullptr;
    QCheckBox* m_chkStudyDateTo = nullptr;
    QDateEdit* m_dtDateOfBirth = nullptr;
    QDateEdit* m_dtStudyDateFrom = nullptr;
    QDateEdit* m_dtStudyDateTo = nullptr;
    MCSortListCtrl* m_list = nullptr;
    QPushButton* m_btnOpen = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnCreateCD = nullptr;
    QPushButton* m_btnCopyToFolder = nullptr;

    void OnDateOfBirthCheck();
    void OnStudyDateFromCheck();
    void OnStudyDateToCheck();
    void OnClearFields();
    void OnSearch();
    void OnToday();
    void OnYesterday();
    void OnLastSevenDays();
    void OnResultItemChanged();
    void OnOpen();
    void OnDelete();
    void OnCreateCD();
    void OnCopyToFolder();

    MCSqlCondition BuildPatientFilter() const;
    MCSqlCondition BuildStudyFilter(const MCSqlCondition& dateCondition) const;
    void RunSearch(const MCSqlCondition& dateCondition);
    void FillResultList();

    // true: members from the controls; false: controls from the members.
    void UpdateData(bool save);

private:
    void OnInitDialog();
    void SetUpResultList();
    void EnableRowButtons(bool enable);
    void EnableDatePickers();
    void RunDateButton(MCStudyDateButton button);
    QString StoreFolder() const;
    // The result positions of the selected list rows, from the top of the list down; -1 for a
    // list row without a result row.
    std::vector<int> SelectedPositions() const;
    bool CopyOneSeries(const QString& source, const QString& target);
};

// Registers the dialog as the one of the application's Query Local Store DB command.
void VLRegisterLocalStoreQueryDialog();
