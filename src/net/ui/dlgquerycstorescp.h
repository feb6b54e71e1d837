#pragma once
// "Query C-STORE SCP": studies and series of a remote node found by C-FIND with patient,
// accession and date filters, tested with C-ECHO, and retrieved by C-MOVE into this program's own
// storage responder, in the foreground with the transfer window or as background jobs. Modeless
// and kept for the whole process; all its network work runs on the user-interface thread inside
// the requesters' message-pumping waits, so a busy byte keeps a second operation out.
#include "net/netfield.h"
#include "net/queryrequest.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MCDlgTransferFiles;
class MCEditDisabled;
class MCSocketCMoveSCU;
class MCSortListCtrl;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// The transfer window of the running foreground retrieve; null when none runs.
extern MCDlgTransferFiles* g_pTransferDialog;

// The C-MOVE progress handler the dialog installs: the requester's activity text and status row,
// and the file bar of the foreground retrieve.
void OnCMoveProgress(MCSocketCMoveSCU* requester);

class MCDlgQueryCStoreSCP : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 707;
    static constexpr int kPort = 1001;
    static constexpr int kClearFields = 1004;
    static constexpr int kPatientID = 1095;
    static constexpr int kPatientName = 1102;
    static constexpr int kAccessionNumber = 1103;
    static constexpr int kBirthDateCheck = 1146;
    static constexpr int kRefreshAETitles = 1239;
    static constexpr int kFromCheck = 1604;
    static constexpr int kToCheck = 1605;
    static constexpr int kAETitle = 1646;
    static constexpr int kStudyList = 1647;
    static constexpr int kSearch = 1648;
    static constexpr int kToday = 1649;
    static constexpr int kYesterday = 1650;
    static constexpr int kLastSevenDays = 1651;
    static constexpr int kGetSeries = 1652;
    static constexpr int kFromDate = 1653;
    static constexpr int kBirthDate = 1654;
    static constexpr int kToDate = 1655;
    static constexpr int kSeriesList = 1668;
    static constexpr int kEcho = 1698;
    static constexpr int kHost = 1724;
    static constexpr int kGetStudy = 1743;

    explicit MCDlgQueryCStoreSCP(QWidget* parent = nullptr);
    ~MCDlgQueryCStoreSCP() override;

    // Runs the dialog modally; closing then frees the rows and ends it.
    int DoModal();

    void OnInitDialog();
    void RefreshAETitles();
    void SetUpColumns();
    void OnSelChangeAETitle();
    void OnClearFields();
    void OnDateButton(vlquery::DateButton button);
    void QueryStudies(const QString& dateRange);
    void QuerySeries(const MCNetFieldArray* studyRow);
    void FillStudyList();
    void FillSeriesList();
    void ClearStudies();
    void ClearSeries();
    void OnStudyChanged();
    void OnSeriesChanged();
    void OnEcho();
    void OnGetSeries();
    void OnGetStudy();
    void OnClose();
    QString BuildModalityFilter() const;
    // true: controls into members; false: members into controls.
    void UpdateData(bool bSaveAndValidate = true);

    // The identifier a row of either list keeps; null when it has none.
    const MCNetFieldArray* RowIdentifier(const MCSortListCtrl* list, int row) const;

    uint8_t m_bBusy = 0;
    uint8_t m_bModal = 0;
    std::vector<std::unique_ptr<MCNetFieldArray>> m_studyResults;
    std::vector<std::unique_ptr<MCNetFieldArray>> m_seriesResults;
    QString m_strHost;
    int m_nPort = 0;
    int m_nServer = 0;
    QString m_strPatientID;
    QString m_strPatientName;
    QString m_strAccessionNumber;
    int m_bBirthDate = 0;
    int m_bDateFrom = 0;
    int m_bDateTo = 0;
    QDate m_dtBirthDate;
    QDate m_dtFrom;
    QDate m_dtTo;
    // The modality filter: "Modality Filter", CT, MR, US, NM, XA, CR, MG, DX, SC, OT, "All".
    int m_bModality[12] = {};
    // The current local date, read at each click of a date button.
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };

    QComboBox* m_cmbAETitle = nullptr;
    MCEditDisabled* m_edHost = nullptr;
    QLineEdit* m_edPort = nullptr;
    QLineEdit* m_edPatientID = nullptr;
    QLineEdit* m_edPatientName = nullptr;
    QLineEdit* m_edAccessionNumber = nullptr;
    QCheckBox* m_chkBirthDate = nullptr;
    QCheckBox* m_chkFrom = nullptr;
    QCheckBox* m_chkTo = nullptr;
    QDateEdit* m_dateBirth = nullptr;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QCheckBox* m_chkModality[12] = {};
    MCSortListCtrl* m_studyList = nullptr;
    MCSortListCtrl* m_seriesList = nullptr;
    QPushButton* m_btnGetSeries = nullptr;
    QPushButton* m_btnGetStudy = nullptr;
    QPushButton* m_btnEcho = nullptr;
    QPushButton* m_btnSearch = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void ClearList(MCSortListCtrl* list, std::vector<std::unique_ptr<MCNetFieldArray>>& results);
    void AddRow(MCSortListCtrl* list, const MCNetFieldArray& identifier, int index,
                const std::vector<std::pair<uint16_t, uint16_t>>& tags);
    void SelectFirstRow(MCSortListCtrl* list);
    void EnableControls();
    // A series row without its Series Instance UID would become a move of its whole study: only
    // "Get Study" (wholeStudy) asks for one.
    void Retrieve(std::vector<MCNetFieldArray> identifiers, bool wholeStudy);
    // One C-FIND at the level on the chosen node with its wait window; a failure is shown.
    bool RunFind(const QString& level, MCNetFieldArray& values, std::vector<std::unique_ptr<MCNetFieldArray>>& results);
    bool m_bInitialised = false;
    bool m_bStudyChangeQueued = false;
};

// Command 33554 opens the one dialog of the process.
void VLRegisterQueryCStoreSCP();
