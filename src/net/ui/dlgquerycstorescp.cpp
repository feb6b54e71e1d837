/*
 * Searches a remote DICOM node for studies and series and retrieves the chosen ones by C-MOVE. A
 * search button turns the filters into a STUDY query; selecting a study row runs a SERIES query,
 * and the series rows supply the identifiers for both retrieve buttons. UpdateData carries values
 * between controls and members, so handlers save the controls before they read members. Queries
 * and retrieves address the RemoteServerTable entry at m_nServer, and m_bBusy keeps a second
 * network action out while one runs in the foreground.
 */
#include "net/ui/dlgquerycstorescp.h"

#include "app/base/launcherfactories.h"
#include "app/base/frameshell.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "net/netcallbacks.h"
#include "net/netjobs.h"
#include "net/socketcfindscu.h"
#include "net/socketcmovescu.h"
#include "net/ui/dlgtransferfiles.h"
#include "net/ui/echotest.h"
#include "net/ui/servercombo.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"
#include "ui/smallcontrols.h"
#include "ui/sortlistctrl.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Links the synchronous loop in Retrieve to OnCMoveProgress, which gets no dialog passed in.
// Retrieve sets it before its loop and resets it to null before it deletes the dialog.
MCDlgTransferFiles* g_pTransferDialog = nullptr;

namespace {

// The Study Root FIND model of DICOM. Its top level is STUDY, so a search can start there without
// choosing a patient first.
const QString kStudyRootFind = QStringLiteral("1.2.840.10008.5.1.4.1.2.2.1");
const QString kWaitTitle = QStringLiteral("Query C-STORE SCP");

const QStringList& TransferSyntaxes()
{
    // The uncompressed DICOM syntaxes: implicit VR little endian, explicit VR little endian,
    // explicit VR big endian. Queries and retrieves propose the same list.
    static const QStringList syntaxes{QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                                      QStringLiteral("1.2.840.10008.1.2.2")};
    return syntaxes;
}

// Tags in the order of the study headings in SetUpColumns, after the "#" column that AddRow fills
// itself. Eight tags match nine headings; a tag added or moved here needs the same change there,
// or values appear under the wrong heading.
const std::vector<std::pair<uint16_t, uint16_t>> kStudyColumns{
    {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0040}, {0x0010, 0x0030},
    {0x0020, 0x0010}, {0x0008, 0x0020}, {0x0008, 0x0030}, {0x0008, 0x1030}};
// Paired in the same way with the series headings: five tags for the six columns, "#" included.
const std::vector<std::pair<uint16_t, uint16_t>> kSeriesColumns{
    {0x0008, 0x0060}, {0x0020, 0x0011}, {0x0008, 0x0021}, {0x0008, 0x0031}, {0x0008, 0x103E}};

// Ids and texts of the modality check boxes, "Modality Filter" first and "All" last.
struct ModalityBox {
    int id;
    const char* text;
};
// The position counts, not the id: m_chkModality and m_bModality use the same index. Entry 0
// switches the filter, 1 to 10 are codes and 11 is "All". BuildModalityFilter sends the texts of 1
// to 10 as they stand, so they must remain DICOM modality codes.
constexpr ModalityBox kModalityBoxes[12] = {{1667, "Modality Filter"}, {1656, "CT"}, {1657, "MR"}, {1658, "US"},
                                            {1659, "NM"}, {1660, "XA"}, {1661, "CR"}, {1662, "MG"},
                                            {1664, "DX"}, {1663, "SC"}, {1665, "OT"}, {1666, "All"}};

QPushButton* Button(QWidget* parent, const QString& text, int id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    // Keeps Enter with Get Series, which the constructor makes the default button, whichever
    // button has the focus.
    b->setAutoDefault(false);
    return b;
}

QDateEdit* DatePicker(QWidget* parent, int id)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::number(id));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

// The job of one retrieve: the requester built with the application's listener.
std::unique_ptr<MCNetJob> MakeMoveJob(const MCRemoteServer& node, const MCNetFieldArray& identifier)
{
    // The job comes back unconnected: the asynchronous path hands it to AddJob, the synchronous
    // path connects the socket itself.
    auto job = std::make_unique<MCNetJob>();
    job->m_strLocalAETitle = AppShell().GetClientAETitle();
    job->m_strPeerAETitle = node.m_strAETitle;
    job->m_strHost = node.m_strHost;
    job->m_nPort = node.m_nPort;
    job->m_nCommandId = kNetJobDoneCommand;
    job->m_strTransferSyntax.clear();
    job->m_identifier = identifier;
    job->m_transferSyntaxes = TransferSyntaxes();
    // The socket takes its AE titles from the job, so those fields must be filled before this
    // line.
    job->m_pSocket = std::make_unique<MCSocketCMoveSCU>(job->m_strLocalAETitle, job->m_strPeerAETitle, AppShell().Listener());
    return job;
}

// A row without the unique keys of its level would become a C-MOVE the node cannot match: it
// is left out, and a requester's log (with its status row) says why.
bool CheckRetrievable(const MCRemoteServer& node, const MCNetFieldArray& identifier, bool study)
{
    // IsRetrievableSeries names the absent key in this text. A missing Series Instance UID is
    // expected for a whole study, because OnGetStudy strips it; any other missing key refuses the
    // study too.
    QString missing;
    if (vlquery::IsRetrievableSeries(identifier, missing)) return true;
    if (study && missing == QLatin1String("Series Instance UID")) return true;
    // This requester is never connected. It exists to carry the log line and hand it over, and so
    // it needs no listener.
    MCSocketCMoveSCU scu(AppShell().GetClientAETitle(), node.m_strAETitle, nullptr);
    scu.AppendLog(QStringLiteral("# The %1 is not retrieved: its row holds no %2\r\n\r\n")
                      .arg(study ? QStringLiteral("study") : QStringLiteral("series"), missing));
    scu.HandOverLog();
    return false;
}

MCNetJobs& RetrieveJobs()
{
    if (IVLFrameShell* frame = VLFrameShell()) return frame->NetJobs();
    // Without a main frame (a dialog run alone) the jobs still need an owner that reaps them.
    static MCNetJobs jobs;
    return jobs;
}

}  // namespace

// Reports the progress of a C-MOVE, both to the status callback and to the transfer dialog.
// OnInitDialog installs it as CMoveProgressCallback. The dialog is left alone for asynchronous
// retrieves, which several threads may run at once without a dialog of their own.
void OnCMoveProgress(MCSocketCMoveSCU* requester)
{
    if (!requester) return;
    const int transferred = requester->m_nTransferred;
    const int remaining = requester->m_nRemaining;
    requester->SetActivityText(QStringLiteral("Transfer file %1 (Remain %2)...").arg(transferred).arg(remaining));
    // The callback is loaded once into a local, so the pointer that was tested is the one that is
    // called.
    if (NetStatusFunction status = NetStatusCallback.load()) status(requester);
    const bool asynchronous = g_pUserOptions && g_pUserOptions->m_bUseAsynchronousCMove;
    MCDlgTransferFiles* dialog = g_pTransferDialog;
    if (asynchronous || !dialog) return;
    // The total is first known with the first file: 1 transferred and 9 remaining set the range to
    // 0..10, and the bar then stands at 1. Range and position are both capped at 65535, so a
    // larger retrieve shows a full bar from that file on.
    if (transferred == 1) dialog->m_progressFile.SetRange32(0, std::min(transferred + remaining, 0xFFFF));
    dialog->m_progressFile.SetPos(std::min(transferred, 0xFFFF));
    dialog->m_strFileText = QStringLiteral("File %1 (Remain %2)...").arg(transferred).arg(remaining);
    dialog->UpdateData(false);
}

MCDlgQueryCStoreSCP::MCDlgQueryCStoreSCP(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Query C-STORE SCP"));
    setObjectName(QString::number(kResource));
    // The pickers start at today, but a date counts only when its check box is ticked.
    m_dtBirthDate = m_dtFrom = m_dtTo = QDate::currentDate();

    // The node.
    auto* nodeGroup = new QGroupBox(QStringLiteral("C-STORE SCP"), this);
    m_cmbAETitle = new QComboBox(nodeGroup);
    m_cmbAETitle->setObjectName(QString::number(kAETitle));
    m_cmbAETitle->setMinimumWidth(140);
    m_edHost = new MCEditDisabled(nodeGroup);
    m_edHost->setObjectName(QString::number(kHost));
    m_edHost->setReadOnly(true);
    m_edPort = new QLineEdit(nodeGroup);
    m_edPort->setObjectName(QString::number(kPort));
    // Host and port are for display. The connection takes both from the server table, so neither
    // field is meant for typing.
    m_edPort->setEnabled(false);
    m_edPort->setMaximumWidth(80);
    auto* refresh = Button(nodeGroup, QStringLiteral("Refresh AE Titles"), kRefreshAETitles);
    m_btnEcho = Button(nodeGroup, QStringLiteral("Echo"), kEcho);
    auto* nodeLayout = new QGridLayout(nodeGroup);
    nodeLayout->addWidget(new QLabel(QStringLiteral("AE Title"), nodeGroup), 0, 0);
    nodeLayout->addWidget(m_cmbAETitle, 0, 1);
    nodeLayout->addWidget(new QLabel(QStringLiteral("IP Address / Hostname"), nodeGroup), 0, 2);
    nodeLayout->addWidget(m_edHost, 0, 3);
    nodeLayout->addWidget(new QLabel(QStringLiteral("IP Port"), nodeGroup), 0, 4);
    nodeLayout->addWidget(m_edPort, 0, 5);
    nodeLayout->addWidget(refresh, 0, 6);
    nodeLayout->addWidget(m_btnEcho, 0, 7);
    nodeLayout->setColumnStretch(3, 1);

    // The filters.
    auto* filterGroup = new QGroupBox(this);
    auto edit = [filterGroup](int id) {
        auto* e = new QLineEdit(filterGroup);
        e->setObjectName(QString::number(id));
        return e;
    };
    m_edPatientID = edit(kPatientID);
    m_edPatientName = edit(kPatientName);
    m_edAccessionNumber = edit(kAccessionNumber);
    auto check = [filterGroup](const QString& text, int id) {
        auto* c = new QCheckBox(text, filterGroup);
        c->setObjectName(QString::number(id));
        return c;
    };
    m_chkBirthDate = check(QStringLiteral("Date of birth"), kBirthDateCheck);
    m_chkFrom = check(QStringLiteral("From"), kFromCheck);
    m_chkTo = check(QStringLiteral("To"), kToCheck);
    m_dateBirth = DatePicker(filterGroup, kBirthDate);
    m_dateFrom = DatePicker(filterGroup, kFromDate);
    m_dateTo = DatePicker(filterGroup, kToDate);
    auto* filterLayout = new QGridLayout(filterGroup);
    filterLayout->addWidget(new QLabel(QStringLiteral("Patient Name"), filterGroup), 0, 0);
    filterLayout->addWidget(m_edPatientName, 0, 1);
    filterLayout->addWidget(new QLabel(QStringLiteral("Patient ID"), filterGroup), 1, 0);
    filterLayout->addWidget(m_edPatientID, 1, 1);
    filterLayout->addWidget(new QLabel(QStringLiteral("Accession Number"), filterGroup), 2, 0);
    filterLayout->addWidget(m_edAccessionNumber, 2, 1);
    filterLayout->addWidget(m_chkBirthDate, 0, 2);
    filterLayout->addWidget(m_dateBirth, 0, 3);
    filterLayout->addWidget(m_chkFrom, 1, 2);
    filterLayout->addWidget(m_dateFrom, 1, 3);
    filterLayout->addWidget(m_chkTo, 2, 2);
    filterLayout->addWidget(m_dateTo, 2, 3);
    filterLayout->setColumnStretch(1, 1);

    // The modality filter: kept, hidden, so that it stays off.
    auto* modalityGroup = new QGroupBox(this);
    auto* modalityLayout = new QHBoxLayout(modalityGroup);
    for (int i = 0; i < 12; ++i) {
        m_chkModality[i] = new QCheckBox(QString::fromLatin1(kModalityBoxes[i].text), modalityGroup);
        m_chkModality[i]->setObjectName(QString::number(kModalityBoxes[i].id));
        m_chkModality[i]->hide();
        modalityLayout->addWidget(m_chkModality[i]);
    }
    modalityGroup->hide();

    auto* searchGroup = new QGroupBox(QStringLiteral("Search"), this);
    m_btnSearch = Button(searchGroup, QStringLiteral("Search"), kSearch);
    auto* today = Button(searchGroup, QStringLiteral("Today"), kToday);
    auto* yesterday = Button(searchGroup, QStringLiteral("Yesterday"), kYesterday);
    auto* lastWeek = Button(searchGroup, QStringLiteral("Last 7 days"), kLastSevenDays);
    auto* clear = Button(searchGroup, QStringLiteral("Clear Fields"), kClearFields);
    auto* searchLayout = new QGridLayout(searchGroup);
    searchLayout->addWidget(m_btnSearch, 0, 0);
    searchLayout->addWidget(today, 0, 1);
    searchLayout->addWidget(clear, 1, 0);
    searchLayout->addWidget(yesterday, 1, 1);
    searchLayout->addWidget(lastWeek, 2, 1);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterGroup, 1);
    filterRow->addWidget(searchGroup);

    auto* studiesGroup = new QGroupBox(QStringLiteral("Studies"), this);
    m_studyList = new MCSortListCtrl(studiesGroup);
    m_studyList->setObjectName(QString::number(kStudyList));
    // One study at a time, because the series list shows the series of a single study. The series
    // list below allows several rows, and OnGetSeries collects all that are selected.
    m_studyList->setSelectionMode(QAbstractItemView::SingleSelection);
    (new QVBoxLayout(studiesGroup))->addWidget(m_studyList);
    auto* seriesGroup = new QGroupBox(QStringLiteral("Series"), this);
    m_seriesList = new MCSortListCtrl(seriesGroup);
    m_seriesList->setObjectName(QString::number(kSeriesList));
    m_seriesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    (new QVBoxLayout(seriesGroup))->addWidget(m_seriesList);

    m_btnGetStudy = Button(this, QStringLiteral("Get Study"), kGetStudy);
    m_btnGetSeries = Button(this, QStringLiteral("Get Series"), kGetSeries);
    m_btnGetSeries->setDefault(true);
    auto* close = Button(this, QStringLiteral("Close"), IDCANCEL);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_btnGetStudy);
    bottom->addWidget(m_btnGetSeries);
    bottom->addWidget(close);

    auto* top = new QVBoxLayout(this);
    top->addWidget(nodeGroup);
    top->addLayout(filterRow);
    top->addWidget(modalityGroup);
    top->addWidget(studiesGroup, 3);
    top->addWidget(seriesGroup, 2);
    top->addLayout(bottom);
    resize(930, 666);

    connect(refresh, &QPushButton::clicked, this, [this] { RefreshAETitles(); });
    connect(m_cmbAETitle, &QComboBox::currentIndexChanged, this, [this] {
        // Index changes that come before OnInitDialog has started are ignored; there is no chosen
        // node to react to yet.
        if (m_bInitialised) OnSelChangeAETitle();
    });
    for (QCheckBox* c : {m_chkBirthDate, m_chkFrom, m_chkTo})
        connect(c, &QCheckBox::toggled, this, [this] {
            // EnableControls reads the members and not the boxes, so the new state has to be saved
            // first.
            UpdateData(true);
            EnableControls();
        });
    connect(m_chkModality[0], &QCheckBox::toggled, this, [this] {
        UpdateData(true);
        EnableControls();
    });
    connect(clear, &QPushButton::clicked, this, &MCDlgQueryCStoreSCP::OnClearFields);
    connect(m_btnSearch, &QPushButton::clicked, this, [this] { OnDateButton(vlquery::DateButton::Search); });
    connect(today, &QPushButton::clicked, this, [this] { OnDateButton(vlquery::DateButton::Today); });
    connect(yesterday, &QPushButton::clicked, this, [this] { OnDateButton(vlquery::DateButton::Yesterday); });
    connect(lastWeek, &QPushButton::clicked, this, [this] { OnDateButton(vlquery::DateButton::LastSevenDays); });
    // A click changes the current row and the selection at once: one series query for both.
    auto studyChanged = [this] {
        if (m_bStudyChangeQueued) return;
        m_bStudyChangeQueued = true;
        // The zero timer fires after the signals of the click are through, so the second signal
        // finds the flag set and adds nothing. The flag is cleared before the handler runs, which
        // lets a later change queue again. With this dialog as context, the timer is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_bStudyChangeQueued = false;
            OnStudyChanged();
        });
    };
    connect(m_studyList, &QTreeWidget::currentItemChanged, this, studyChanged);
    connect(m_studyList, &QTreeWidget::itemSelectionChanged, this, studyChanged);
    // Both signals go straight to the handler here: it only sets two buttons, so running it twice
    // costs nothing.
    connect(m_seriesList, &QTreeWidget::currentItemChanged, this, &MCDlgQueryCStoreSCP::OnSeriesChanged);
    connect(m_seriesList, &QTreeWidget::itemSelectionChanged, this, &MCDlgQueryCStoreSCP::OnSeriesChanged);
    connect(m_btnEcho, &QPushButton::clicked, this, &MCDlgQueryCStoreSCP::OnEcho);
    connect(m_btnGetSeries, &QPushButton::clicked, this, &MCDlgQueryCStoreSCP::OnGetSeries);
    connect(m_btnGetStudy, &QPushButton::clicked, this, &MCDlgQueryCStoreSCP::OnGetStudy);
    connect(close, &QPushButton::clicked, this, &MCDlgQueryCStoreSCP::OnClose);
}

MCDlgQueryCStoreSCP::~MCDlgQueryCStoreSCP()
{
    // The rows hold their identifiers as raw pointers that the list does not know the type of, so
    // they are freed here. The list widgets still exist at this point; Qt deletes child widgets
    // after this body.
    ClearStudies();
}

int MCDlgQueryCStoreSCP::DoModal()
{
    // OnClose reads this flag to choose between ending the exec loop and merely hiding the window.
    m_bModal = 1;
    // Setting up before exec means that the show event finds the dialog initialised and just
    // refreshes the AE titles.
    if (!m_bInitialised) OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgQueryCStoreSCP::showEvent(QShowEvent* event)
{
    // A modeless dialog is hidden on closing and shown again later. Its filters and lists are kept
    // then, while the node list may have changed and is filled anew.
    if (!m_bInitialised)
        OnInitDialog();
    else
        RefreshAETitles();
    QDialog::showEvent(event);
}

void MCDlgQueryCStoreSCP::OnInitDialog()
{
    m_bInitialised = true;
    CMoveProgressCallback = OnCMoveProgress;
    RefreshAETitles();
    // The columns must exist before FillStudyList adds rows at the end of this method.
    SetUpColumns();
    m_btnGetSeries->setEnabled(false);
    m_btnGetStudy->setEnabled(false);
    UpdateData(false);
    EnableControls();
    FillStudyList();
}

void MCDlgQueryCStoreSCP::RefreshAETitles()
{
    // The returned index is used for the combo and for the server table alike, so the combo must
    // list the nodes in table order.
    m_nServer = FillServerCombo(m_cmbAETitle);
    m_strHost = AppShell().RemoteServerTable[m_nServer].m_strHost;
    m_nPort = AppShell().RemoteServerTable[m_nServer].m_nPort;
    UpdateData(false);
}

void MCDlgQueryCStoreSCP::SetUpColumns()
{
    for (MCSortListCtrl* list : {m_studyList, m_seriesList}) {
        list->setRootIsDecorated(false);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setAllColumnsShowFocus(true);
    }
    // Each entry is a heading and its width, closed by a semicolon. The order must follow
    // kStudyColumns, and kSeriesColumns for the list below.
    m_studyList->SetColumns(QStringLiteral(
        "#,40;Patient Name,200;Patient ID,80;Sex,40;Birth Date,80;Study ID,80;Study Date,80;Study Time,100;Description,160;"));
    m_seriesList->SetColumns(QStringLiteral(
        "#,40;Modality,60;Series Number,100;Series Date,100;Series Time,100;Series Description,160;"));
}

// True copies the controls into the members, false copies the members into the controls. Passing
// false discards whatever was typed since the last save, so a handler that changes a member saves
// first, as OnSelChangeAETitle does.
void MCDlgQueryCStoreSCP::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        // An empty combo reports -1, which becomes 0 because the value is used as a table index.
        m_nServer = std::max(0, m_cmbAETitle->currentIndex());
        m_strHost = m_edHost->text();
        m_nPort = m_edPort->text().toInt();
        m_strPatientID = m_edPatientID->text();
        m_strPatientName = m_edPatientName->text();
        m_strAccessionNumber = m_edAccessionNumber->text();
        m_bBirthDate = m_chkBirthDate->isChecked();
        m_bDateFrom = m_chkFrom->isChecked();
        m_bDateTo = m_chkTo->isChecked();
        m_dtBirthDate = m_dateBirth->date();
        m_dtFrom = m_dateFrom->date();
        m_dtTo = m_dateTo->date();
        for (int i = 0; i < 12; ++i) m_bModality[i] = m_chkModality[i]->isChecked();
        return;
    }
    // Showing the fields runs no change handler.
    const QSignalBlocker blocks[] = {QSignalBlocker(m_cmbAETitle), QSignalBlocker(m_chkBirthDate),
                                     QSignalBlocker(m_chkFrom), QSignalBlocker(m_chkTo),
                                     QSignalBlocker(m_chkModality[0])};
    // With no entries there is nothing to select, and -1 states that. The blockers above last
    // until the method returns, so they also cover the check boxes set below.
    m_cmbAETitle->setCurrentIndex(m_cmbAETitle->count() > 0 ? m_nServer : -1);
    m_edHost->setText(m_strHost);
    m_edPort->setText(QString::number(m_nPort));
    m_edPatientID->setText(m_strPatientID);
    m_edPatientName->setText(m_strPatientName);
    m_edAccessionNumber->setText(m_strAccessionNumber);
    m_chkBirthDate->setChecked(m_bBirthDate);
    m_chkFrom->setChecked(m_bDateFrom);
    m_chkTo->setChecked(m_bDateTo);
    m_dateBirth->setDate(m_dtBirthDate);
    m_dateFrom->setDate(m_dtFrom);
    m_dateTo->setDate(m_dtTo);
    for (int i = 0; i < 12; ++i) m_chkModality[i]->setChecked(m_bModality[i]);
}

void MCDlgQueryCStoreSCP::EnableControls()
{
    m_dateBirth->setEnabled(m_bBirthDate);
    m_dateFrom->setEnabled(m_bDateFrom);
    m_dateTo->setEnabled(m_bDateTo);
    // The loop starts at 1: box 0 is the switch for the others and must stay usable.
    for (int i = 1; i < 12; ++i) m_chkModality[i]->setEnabled(m_bModality[0]);
}

void MCDlgQueryCStoreSCP::OnSelChangeAETitle()
{
    // Saving first fetches the new index and keeps the typed filters. It also reads the old node's
    // host and port, which the next two lines replace from the table before everything is shown
    // again.
    UpdateData(true);
    m_strHost = AppShell().RemoteServerTable[m_nServer].m_strHost;
    m_nPort = AppShell().RemoteServerTable[m_nServer].m_nPort;
    UpdateData(false);
    // The listed rows came from the previous node, while a retrieve would now go to the new one,
    // so they must not stay.
    ClearStudies();
}

void MCDlgQueryCStoreSCP::OnClearFields()
{
    m_strPatientID.clear();
    m_strPatientName.clear();
    m_strAccessionNumber.clear();
    // Only the flags go off; the pickers keep their dates for the next time a box is ticked. The
    // node and the listed results are untouched.
    m_bBirthDate = m_bDateFrom = m_bDateTo = 0;
    for (int& flag : m_bModality) flag = 0;
    UpdateData(false);
    EnableControls();
}

QString MCDlgQueryCStoreSCP::BuildModalityFilter() const
{
    // An empty text means no restriction by modality, both with the filter off and with "All"
    // ticked.
    if (!m_bModality[0] || m_bModality[11]) return {};
    QStringList codes;
    // Stops at 10 because 11 is "All", which is no code. With CT and MR ticked the result is
    // CT\MR; the backslash is the DICOM separator between values.
    for (int i = 1; i <= 10; ++i)
        if (m_bModality[i]) codes << QString::fromLatin1(kModalityBoxes[i].text);
    return codes.join(QLatin1Char('\\'));
}

void MCDlgQueryCStoreSCP::OnDateButton(vlquery::DateButton button)
{
    UpdateData(true);
    vlquery::DateFilter filter;
    filter.bFrom = m_bDateFrom;
    filter.bTo = m_bDateTo;
    filter.from = m_dtFrom;
    filter.to = m_dtTo;
    // The current date is asked for at each click, so a dialog left open overnight does not keep
    // the day it was opened.
    const QString range = vlquery::DateRangeText(button, filter, m_today());
    if (!m_bBusy) QueryStudies(range);
}

void MCDlgQueryCStoreSCP::QueryStudies(const QString& dateRange)
{
    if (m_bBusy) return;
    UpdateData(true);
    vlquery::StudyFilter filter;
    filter.patientName = m_strPatientName;
    filter.patientID = m_strPatientID;
    filter.accessionNumber = m_strAccessionNumber;
    filter.bBirthDate = m_bBirthDate;
    filter.birthDate = m_dtBirthDate;
    filter.dateRange = dateRange;
    filter.modalities = BuildModalityFilter();
    MCNetFieldArray values;
    QString refused;
    // The filters are checked before anything is cleared: a refused value leaves the earlier
    // results on screen.
    if (!vlquery::BuildStudyValues(filter, values, refused)) {
        UiShell().ShowError(this, refused);
        return;
    }
    // Must come before the query, since it empties m_studyResults, which RunFind then fills. It
    // also removes the series of the old study.
    ClearStudies();
    const bool ok = RunFind(QStringLiteral("STUDY"), values, m_studyResults);
    if (ok) FillStudyList();
}

bool MCDlgQueryCStoreSCP::RunFind(const QString& level, MCNetFieldArray& values,
                                  std::vector<std::unique_ptr<MCNetFieldArray>>& results)
{
    // A copy, so the node stays the same for the whole query even if the table or the selection
    // changes meanwhile.
    const MCRemoteServer node = AppShell().RemoteServerTable[m_nServer];
    MCDlgWait wait;
    wait.Create(this);
    wait.SetWindowText(kWaitTitle);
    m_bBusy = 1;
    bool ok = false;
    QString error;
    {
        // The inner scope ends the socket's life before the wait window is removed and before an
        // error is shown.
        MCSocketCFindSCU scu(AppShell().GetClientAETitle(), node.m_strAETitle);
        const bool connected = scu.Connect(node.m_strHost, node.m_nPort);
        // ok means that the query was carried through, not that the node was content. A final
        // status of 0xA700, for example, sets the error text but leaves ok true, so the message
        // appears and the caller still lists what arrived.
        if (connected) ok = scu.Query(level, kStudyRootFind, TransferSyntaxes(), &values, &results);
        if (!ok)
            error = FailureReason(scu, connected);
        else if (IsFailureStatus(scu.m_nFinalStatus))
            // The node answered, refusing the query: whatever it listed is kept.
            error = QString::asprintf("C-FIND ended with status 0x%04X    ", scu.m_nFinalStatus);
        scu.Close();
    }
    wait.DestroyWindow();
    // Must be cleared before returning: FillStudyList goes on to OnStudyChanged, which does
    // nothing while the flag is set, and the first study would get no series.
    m_bBusy = 0;
    if (!error.isEmpty() || !ok) UiShell().ShowError(this, QStringLiteral("Failed operation: ") + error);
    return ok;
}

void MCDlgQueryCStoreSCP::QuerySeries(const MCNetFieldArray* studyRow)
{
    if (!studyRow || m_bBusy) return;
    // The pointer belongs to a study row and dies with it in ClearList. The copy is needed again
    // after the query, for the merge.
    const MCNetFieldArray study(*studyRow);
    UpdateData(true);
    ClearSeries();
    MCNetFieldArray values = vlquery::SeriesValues(study);
    const bool ok = RunFind(QStringLiteral("SERIES"), values, m_seriesResults);
    if (!ok) return;
    // The merge precedes FillSeriesList because AddRow copies the identifier into the row. From
    // then on the retrieve buttons work from the series rows and do not go back to the study list.
    for (auto& series : m_seriesResults) vlquery::MergeStudyIntoSeries(study, *series);
    FillSeriesList();
}

void MCDlgQueryCStoreSCP::AddRow(MCSortListCtrl* list, const MCNetFieldArray& identifier, int index,
                                 const std::vector<std::pair<uint16_t, uint16_t>>& tags)
{
    // Index 0 shows as "0001" and index 11 as "0012"; the leading zeros keep number order when the
    // column is compared as text, up to 9999.
    QStringList texts{QString::asprintf("%04d", index + 1)};
    for (const auto& [group, element] : tags) texts << vlquery::ListedValue(identifier, group, element);
    const int row = list->AddItem(texts);
    // The row gets its own copy, apart from the results vector, so it stays right when rows and
    // results are no longer in the same order. ClearList deletes it. Without row data no copy is
    // made, and so none leaks.
    if (MCSortListRow* data = list->GetRowData(row)) data->pUserData = new MCNetFieldArray(identifier);
}

void MCDlgQueryCStoreSCP::SelectFirstRow(MCSortListCtrl* list)
{
    if (list->GetItemCount() == 0) return;
    {
        // The change handlers stay quiet while the first row is chosen; both callers run the
        // matching handler themselves afterwards, and so it runs once.
        const QSignalBlocker block(list);
        list->setCurrentItem(list->topLevelItem(0));
        list->topLevelItem(0)->setSelected(true);
    }
    list->setFocus();
}

void MCDlgQueryCStoreSCP::FillStudyList()
{
    for (size_t i = 0; i < m_studyResults.size(); ++i)
        AddRow(m_studyList, *m_studyResults[i], int(i), kStudyColumns);
    SelectFirstRow(m_studyList);
    // Goes straight on to the series query for the first study. With no rows found the series list
    // simply stays empty.
    if (m_studyList->GetItemCount() > 0) OnStudyChanged();
}

void MCDlgQueryCStoreSCP::FillSeriesList()
{
    for (size_t i = 0; i < m_seriesResults.size(); ++i)
        AddRow(m_seriesList, *m_seriesResults[i], int(i), kSeriesColumns);
    SelectFirstRow(m_seriesList);
    // Called for an empty list too, which then turns both retrieve buttons off.
    OnSeriesChanged();
}

const MCNetFieldArray* MCDlgQueryCStoreSCP::RowIdentifier(const MCSortListCtrl* list, int row) const
{
    const MCSortListRow* data = list->GetRowData(row);
    // Null for a row without data; callers test for it. The identifier still belongs to the row,
    // so whoever needs it for longer copies it.
    return data ? static_cast<const MCNetFieldArray*>(data->pUserData) : nullptr;
}

// Empties a list together with its results. The vector and the rows own separate copies, so each
// is released on its own, and no selection handler runs while rows disappear.
void MCDlgQueryCStoreSCP::ClearList(MCSortListCtrl* list, std::vector<std::unique_ptr<MCNetFieldArray>>& results)
{
    results.clear();
    const QSignalBlocker block(list);
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (MCSortListRow* data = list->GetRowData(row)) {
            // Goes before DeleteRowData, after which the pointer would be lost. It has to be cast
            // back to its real type for the right destructor to run.
            delete static_cast<MCNetFieldArray*>(data->pUserData);
            data->pUserData = nullptr;
        }
    }
    list->clearSelection();
    for (int row = 0; row < list->GetItemCount(); ++row) list->DeleteRowData(row);
    list->DeleteAllRows();
}

void MCDlgQueryCStoreSCP::ClearStudies()
{
    ClearList(m_studyList, m_studyResults);
    ClearSeries();
}

void MCDlgQueryCStoreSCP::ClearSeries()
{
    ClearList(m_seriesList, m_seriesResults);
    // ClearList blocks the list's signals, so OnSeriesChanged does not see the rows go; the
    // buttons are turned off here instead.
    m_btnGetSeries->setEnabled(false);
    m_btnGetStudy->setEnabled(false);
}

void MCDlgQueryCStoreSCP::OnStudyChanged()
{
    if (m_bBusy || m_studyList->GetItemCount() == 0) return;
    QTreeWidgetItem* current = m_studyList->currentItem();
    // The current row can be unselected, for instance after Ctrl+click. No query runs then, and
    // the series already listed stay.
    if (!current || !current->isSelected()) return;
    QuerySeries(RowIdentifier(m_studyList, m_studyList->indexOfTopLevelItem(current)));
}

void MCDlgQueryCStoreSCP::OnSeriesChanged()
{
    QTreeWidgetItem* current = m_seriesList->currentItem();
    const bool on = current && current->isSelected();
    m_btnGetSeries->setEnabled(on);
    // Get Study follows the series selection as well, because it builds its request from a series
    // row.
    m_btnGetStudy->setEnabled(on);
}

void MCDlgQueryCStoreSCP::OnEcho()
{
    if (m_bBusy) return;
    UpdateData(true);
    const MCRemoteServer node = AppShell().RemoteServerTable[m_nServer];
    // Keeps searches, retrieves and closing out while the echo test runs.
    m_bBusy = 1;
    RunEchoTest(this, AppShell().GetClientAETitle(), node.m_strAETitle, node.m_strHost, node.m_nPort);
    m_bBusy = 0;
}

void MCDlgQueryCStoreSCP::OnGetSeries()
{
    if (m_bBusy) return;
    UpdateData(true);
    std::vector<MCNetFieldArray> identifiers;
    for (int row = 0; row < m_seriesList->GetItemCount(); ++row)
        if (m_seriesList->topLevelItem(row)->isSelected())
            if (const MCNetFieldArray* identifier = RowIdentifier(m_seriesList, row)) identifiers.push_back(*identifier);
    if (!identifiers.empty()) Retrieve(std::move(identifiers), false);
}

void MCDlgQueryCStoreSCP::OnGetStudy()
{
    if (m_bBusy) return;
    UpdateData(true);
    for (int row = 0; row < m_seriesList->GetItemCount(); ++row) {
        const MCNetFieldArray* identifier = RowIdentifier(m_seriesList, row);
        if (!identifier) continue;
        // The first series row with an identifier stands for the study, since all rows come from
        // one study. Its Series Instance UID (0020,000E) is removed from a copy; left in, the
        // request would still name that one series. The row itself stays intact for Get Series.
        MCNetFieldArray study(*identifier);
        auto& fields = study.m_fields;
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [](const auto& f) { return f->m_nGroup == 0x0020 && f->m_nElement == 0x000E; }),
                     fields.end());
        std::vector<MCNetFieldArray> identifiers;
        identifiers.push_back(std::move(study));
        Retrieve(std::move(identifiers), true);
        return;
    }
}

// Sends one C-MOVE for each identifier. With the asynchronous option each gets a job and a thread,
// and the method returns at once, without the busy flag or a dialog. Otherwise they run one after
// another behind the transfer dialog. An identifier that fails its check or cannot connect is
// skipped and the next one is tried.
void MCDlgQueryCStoreSCP::Retrieve(std::vector<MCNetFieldArray> identifiers, bool wholeStudy)
{
    const MCRemoteServer node = AppShell().RemoteServerTable[m_nServer];
    MCNetJobs& jobs = RetrieveJobs();
    if (g_pUserOptions && g_pUserOptions->m_bUseAsynchronousCMove) {
        for (const MCNetFieldArray& identifier : identifiers) {
            if (!CheckRetrievable(node, identifier, wholeStudy)) continue;
            // Not connected: the job is dropped; its requester's log tells why.
            if (MCNetJob* listed = jobs.AddJob(MakeMoveJob(node, identifier)))
                jobs.StartThread(listed, MoveJobThreadProc);
        }
        return;
    }

    m_bBusy = 1;
    const int n = int(identifiers.size());
    // The guarded pointer turns null if the dialog is destroyed while messages are pumped; the
    // loop and the cleanup both test it.
    QPointer<MCDlgTransferFiles> dialog = new MCDlgTransferFiles;
    dialog->m_progressSeries.SetRange32(0, n);
    dialog->m_progressSeries.SetPos(0);
    QWidget* mainWindow = VLFrameWindow();
    dialog->Create(mainWindow ? mainWindow : UiShell().MainWindow());
    g_pTransferDialog = dialog;
    // Cancel is looked at between items, so the items not yet begun are dropped.
    for (int i = 0; i < n && dialog && !dialog->m_bCancel; ++i) {
        dialog->m_progressSeries.SetPos(i + 1);
        dialog->m_strSeriesText = QStringLiteral("Series %1 from %2...").arg(i + 1).arg(n);
        // A placeholder range for the new item; OnCMoveProgress sets the real one when the first
        // file has arrived.
        dialog->m_progressFile.SetRange32(0, 1);
        dialog->m_progressFile.SetPos(0);
        dialog->m_strFileText = QStringLiteral("File 1");
        dialog->UpdateData(false);
        // This thread is about to be occupied by the transfer, so the new texts are painted and a
        // waiting click on Cancel is taken here.
        PumpMessages();
        const MCNetFieldArray& identifier = identifiers[size_t(i)];
        if (!CheckRetrievable(node, identifier, wholeStudy)) continue;
        std::unique_ptr<MCNetJob> job = MakeMoveJob(node, identifier);
        if (!job->m_pSocket->Connect(node.m_strHost, node.m_nPort)) continue;   // the job goes with its socket
        // Fetched before the job is moved into the list, because the local pointer is empty after
        // that.
        auto* scu = static_cast<MCSocketCMoveSCU*>(job->m_pSocket.get());
        MCNetJob* listed = jobs.AppendJob(std::move(job));
        scu->Retrieve(TransferSyntaxes(), new MCNetFieldArray(identifier));
        // The job is listed just for the length of the transfer. Its socket belongs to it, so scu
        // must not be used after this line.
        jobs.RemoveJob(listed);
    }
    // Cleared before the dialog is deleted, so a later progress report finds null and not a dead
    // dialog.
    g_pTransferDialog = nullptr;
    if (dialog) {
        dialog->DestroyWindow();
        delete dialog.data();
    }
    m_bBusy = 0;
}

// The one way out for the Close button, accept, reject and the window's own close box. While a
// foreground action runs it does nothing, so the dialog cannot vanish under a query or a retrieve.
void MCDlgQueryCStoreSCP::OnClose()
{
    if (m_bBusy) return;
    UpdateData(true);
    StoreCurrentServer(m_nServer);
    // A modeless dialog is only hidden, with its lists and filters kept for the next show; a modal
    // one drops its rows and leaves exec.
    if (!m_bModal) {
        hide();
        return;
    }
    ClearStudies();
    // Calls the base class directly: accept and reject are overridden to come back here. The
    // result is Rejected, so DoModal returns IDCANCEL on this way out.
    QDialog::done(QDialog::Rejected);
}

void MCDlgQueryCStoreSCP::reject()
{
    OnClose();
}

void MCDlgQueryCStoreSCP::accept()
{
    OnClose();
}

void MCDlgQueryCStoreSCP::closeEvent(QCloseEvent* event)
{
    // Qt would otherwise close the window itself, even while busy; OnClose decides whether and how
    // it goes.
    event->ignore();
    OnClose();
}

void VLRegisterQueryCStoreSCP()
{
    MCDialogFactory& factory = VLLauncherFactories()[vlshell::kCmdQueryCStoreScp];
    // A factory that is already set is kept, so repeated registration does no harm. Each call of
    // the factory builds a new dialog, which the caller owns.
    if (!factory) factory = [](QWidget* owner) { return std::make_unique<MCDlgQueryCStoreSCP>(owner); };
}
