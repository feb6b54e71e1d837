/*
 * Drives the search window of the local study store: the controls fill a filter, the filter
 * becomes query conditions, and the rows found are kept in m_rows and shown in the list. The
 * list's first column carries a row's number, and the row commands use it to get from a selected
 * line back to its entry in m_rows. Open, delete, CD export and folder copy all start from that
 * mapping, so m_rows and the list have to be refilled together. The constructor builds and
 * connects the controls first and then loads them from the filter.
 */
#include "localdb/ui/dlgquerylocalstore.h"

#include "app/base/launcherfactories.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "localdb/cdrstaging.h"
#include "localdb/folderops.h"
#include "media/dicomdir.h"
#include "media/ui/createdicomdir.h"
#include "ui/dialogids.h"
#include "ui/sortlistctrl.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

// Starts out empty, which OnCreateCD tests before it calls. Being static, it can be set once
// before any dialog exists and then serves every instance.
std::function<void(QWidget*, const QString&, const QStringList&)> MCDlgQueryLocalStore::s_fnCreateCD;

namespace {

// Title and width pairs, split by semicolons. Their order has to match the texts that ListTexts
// returns for a row, and "#" must stay first because SelectedPositions reads the row number from
// column 0.
constexpr char kColumns[] =
    "#,40;Patient Name,200;Patient ID,80;Sex,40;Birth Date,80;Accession Number,80;Study ID,80;Study Date,80;"
    "Study Time,80;Study Description,130;Series Number,80;Series Description,130;Images,80";

// The object name is the control's number as text, so IDC_SEARCH is found as "1648". Handing the
// widget back lets creation and naming stand in one expression.
template <class W>
W* Named(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// "/a/b" becomes "/a/b/" and "/a/b/" stays as it is. An empty string would become "/", the root,
// so the path has to be known before it comes here.
QString WithSlash(QString folder)
{
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

// A real folder, not a link to one: the store's walks never follow links.
bool IsPlainFolder(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && !info.isSymLink();
}

}  // namespace

MCDlgQueryLocalStore::MCDlgQueryLocalStore(QWidget* parent) : QDialog(parent)
{
    // Both sources are plain members that can be replaced after construction. The filter's
    // starting dates below come straight from the system clock, so replacing m_fnToday changes the
    // date buttons but not what the pickers show first.
    m_fnToday = [] { return QDate::currentDate(); };
    m_fnStoreFolder = [] { return AppShell().GetLocalStoreFolder(); };
    const QDate created = QDate::currentDate();
    m_filter.dateOfBirth = m_filter.studyDateFrom = m_filter.studyDateTo = created;

    setWindowTitle(QStringLiteral("Query Local Store Database"));
    setObjectName(QString::number(IDD));

    auto* filters = new QGroupBox(this);
    auto* grid = new QGridLayout(filters);
    auto date = [this](int id) {
        auto* d = Named(new QDateEdit(this), id);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return d;
    };
    m_edPatientId = Named(new QLineEdit(this), IDC_PATIENT_ID);
    m_edPatientName = Named(new QLineEdit(this), IDC_PATIENT_NAME);
    m_edAccessionNumber = Named(new QLineEdit(this), IDC_ACCESSION_NUMBER);
    m_chkDateOfBirth = Named(new QCheckBox(QStringLiteral("Date of birth"), this), IDC_DATE_OF_BIRTH_CHECK);
    m_chkStudyDateFrom = Named(new QCheckBox(QStringLiteral("Study date from"), this), IDC_STUDY_DATE_FROM_CHECK);
    m_chkStudyDateTo = Named(new QCheckBox(QStringLiteral("Study date to"), this), IDC_STUDY_DATE_TO_CHECK);
    m_dtDateOfBirth = date(IDC_DATE_OF_BIRTH);
    m_dtStudyDateFrom = date(IDC_STUDY_DATE_FROM);
    m_dtStudyDateTo = date(IDC_STUDY_DATE_TO);
    grid->addWidget(new QLabel(QStringLiteral("Patient ID"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Patient Name"), this), 0, 1);
    grid->addWidget(m_chkDateOfBirth, 0, 2);
    grid->addWidget(m_edPatientId, 1, 0);
    grid->addWidget(m_edPatientName, 1, 1);
    grid->addWidget(m_dtDateOfBirth, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Accession Number"), this), 2, 0);
    grid->addWidget(m_chkStudyDateFrom, 2, 1);
    grid->addWidget(m_chkStudyDateTo, 2, 2);
    grid->addWidget(m_edAccessionNumber, 3, 0);
    grid->addWidget(m_dtStudyDateFrom, 3, 1);
    grid->addWidget(m_dtStudyDateTo, 3, 2);

    auto* search = new QGroupBox(QStringLiteral("Search"), this);
    auto* searchGrid = new QGridLayout(search);
    auto button = [this](const char* text, int id) { return Named(new QPushButton(QString::fromLatin1(text), this), id); };
    QPushButton* clear = button("Clear Fields", IDC_CLEAR_FIELDS);
    QPushButton* find = button("Search", IDC_SEARCH);
    QPushButton* today = button("Today", IDC_TODAY);
    QPushButton* yesterday = button("Yesterday", IDC_YESTERDAY);
    QPushButton* lastWeek = button("Last 7 days", IDC_LAST_SEVEN_DAYS);
    searchGrid->addWidget(find, 0, 0);
    searchGrid->addWidget(today, 0, 1);
    searchGrid->addWidget(yesterday, 1, 0);
    searchGrid->addWidget(lastWeek, 1, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(filters, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(search);
    right->addWidget(clear);
    right->addStretch();
    top->addLayout(right);

    m_list = Named(new MCSortListCtrl(this), IDC_RESULT_LIST);

    m_btnOpen = button("Open", IDC_OPEN);
    m_btnOpen->setDefault(true);
    m_btnDelete = button("Delete", IDC_DELETE);
    m_btnCreateCD = button("Create CD...", IDC_CREATE_CD);
    m_btnCopyToFolder = button("Copy to folder...", IDC_COPY_TO_FOLDER);
    QPushButton* close = button("Close", IDCANCEL);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_btnOpen);
    bottom->addWidget(m_btnDelete);
    bottom->addWidget(m_btnCreateCD);
    bottom->addWidget(m_btnCopyToFolder);
    bottom->addStretch();
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    // 620 x 410 dialog units at the usual 1.75 x 2 pixels per unit.
    resize(1085, 820);

    // The check boxes are connected by clicked, which Qt sends for a user's click but not for
    // setChecked. With toggled, UpdateData(false) would call the handlers halfway through loading
    // the controls, and they would read the half-loaded form back into m_filter.
    connect(m_chkDateOfBirth, &QCheckBox::clicked, this, &MCDlgQueryLocalStore::OnDateOfBirthCheck);
    connect(m_chkStudyDateFrom, &QCheckBox::clicked, this, &MCDlgQueryLocalStore::OnStudyDateFromCheck);
    connect(m_chkStudyDateTo, &QCheckBox::clicked, this, &MCDlgQueryLocalStore::OnStudyDateToCheck);
    connect(clear, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnClearFields);
    connect(find, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnSearch);
    connect(today, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnToday);
    connect(yesterday, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnYesterday);
    connect(lastWeek, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnLastSevenDays);
    // Both signals are needed because the buttons depend on the current item and on whether it is
    // selected. A Ctrl+click can deselect the current row without making another one current, and
    // the keyboard can move the current row without changing the selection.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgQueryLocalStore::OnResultItemChanged);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &MCDlgQueryLocalStore::OnResultItemChanged);
    // A double click runs the same handler as the button, so it opens the whole selection and not
    // just the row under the mouse.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &MCDlgQueryLocalStore::OnOpen);
    connect(m_btnOpen, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnOpen);
    connect(m_btnDelete, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnDelete);
    connect(m_btnCreateCD, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnCreateCD);
    connect(m_btnCopyToFolder, &QPushButton::clicked, this, &MCDlgQueryLocalStore::OnCopyToFolder);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Has to come last: it writes to the controls, the list and the row buttons, which are null
    // pointers until the code above has made them.
    OnInitDialog();
}

MCDlgQueryLocalStore::~MCDlgQueryLocalStore() = default;

// The columns are set before anything can be listed. The pickers are enabled from m_filter, which
// UpdateData(false) has just shown in the controls, and the row buttons start disabled because no
// row exists yet.
void MCDlgQueryLocalStore::OnInitDialog()
{
    SetUpResultList();
    UpdateData(false);
    EnableRowButtons(false);
    EnableDatePickers();
}

// Extended selection lets one command work on several series, which is why the row commands loop
// over SelectedPositions instead of taking the current item.
void MCDlgQueryLocalStore::SetUpResultList()
{
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);
    m_list->setAlternatingRowColors(false);
    // Grid lines; a style sheet on items drops the style's selection colours, so they are named.
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                         "border-bottom: 1px solid palette(mid); }"
                                         "QTreeView::item:selected { background: palette(highlight); "
                                         "color: palette(highlighted-text); }"));
    m_list->SetColumns(QString::fromLatin1(kColumns));
}

// Both halves cover the same nine fields. A new filter field has to be added to each, or it is
// either never read from the form or not reset by OnClearFields.
void MCDlgQueryLocalStore::UpdateData(bool save)
{
    if (save) {
        m_filter.patientId = m_edPatientId->text();
        m_filter.patientName = m_edPatientName->text();
        m_filter.accessionNumber = m_edAccessionNumber->text();
        m_filter.bDateOfBirth = m_chkDateOfBirth->isChecked();
        m_filter.bStudyDateFrom = m_chkStudyDateFrom->isChecked();
        m_filter.bStudyDateTo = m_chkStudyDateTo->isChecked();
        m_filter.dateOfBirth = m_dtDateOfBirth->date();
        m_filter.studyDateFrom = m_dtStudyDateFrom->date();
        m_filter.studyDateTo = m_dtStudyDateTo->date();
        return;
    }
    m_edPatientId->setText(m_filter.patientId);
    m_edPatientName->setText(m_filter.patientName);
    m_edAccessionNumber->setText(m_filter.accessionNumber);
    m_chkDateOfBirth->setChecked(m_filter.bDateOfBirth);
    m_chkStudyDateFrom->setChecked(m_filter.bStudyDateFrom);
    m_chkStudyDateTo->setChecked(m_filter.bStudyDateTo);
    m_dtDateOfBirth->setDate(m_filter.dateOfBirth);
    m_dtStudyDateFrom->setDate(m_filter.studyDateFrom);
    m_dtStudyDateTo->setDate(m_filter.studyDateTo);
}

// Reads the flags in m_filter and not the check boxes, so the two have to agree before the call;
// UpdateData in either direction sees to that.
void MCDlgQueryLocalStore::EnableDatePickers()
{
    m_dtDateOfBirth->setEnabled(m_filter.bDateOfBirth);
    m_dtStudyDateFrom->setEnabled(m_filter.bStudyDateFrom);
    m_dtStudyDateTo->setEnabled(m_filter.bStudyDateTo);
}

// Takes over the whole form, not just this box, so text typed so far is in m_filter as well. The
// two handlers below work the same way for their own picker.
void MCDlgQueryLocalStore::OnDateOfBirthCheck()
{
    UpdateData(true);
    m_dtDateOfBirth->setEnabled(m_filter.bDateOfBirth);
}

void MCDlgQueryLocalStore::OnStudyDateFromCheck()
{
    UpdateData(true);
    m_dtStudyDateFrom->setEnabled(m_filter.bStudyDateFrom);
}

void MCDlgQueryLocalStore::OnStudyDateToCheck()
{
    UpdateData(true);
    m_dtStudyDateTo->setEnabled(m_filter.bStudyDateTo);
}

// The dates keep their values and just lose their ticks, so ticking a box again brings back the
// date chosen before. The result list is left as it is until the next search.
void MCDlgQueryLocalStore::OnClearFields()
{
    m_filter.patientId.clear();
    m_filter.patientName.clear();
    m_filter.accessionNumber.clear();
    m_filter.bDateOfBirth = m_filter.bStudyDateFrom = m_filter.bStudyDateTo = false;
    UpdateData(false);
    EnableDatePickers();
}

// Shared by the four search buttons, so the text fields typed in the form narrow a "Today" search
// just as they do a plain one. The current date is asked for at each click, so a window left open
// past midnight searches by the new day.
void MCDlgQueryLocalStore::RunDateButton(MCStudyDateButton button)
{
    UpdateData(true);
    RunSearch(BuildDateCondition(button, m_filter, m_fnToday()));
}

void MCDlgQueryLocalStore::OnSearch() { RunDateButton(MCStudyDateButton::Search); }
void MCDlgQueryLocalStore::OnToday() { RunDateButton(MCStudyDateButton::Today); }
void MCDlgQueryLocalStore::OnYesterday() { RunDateButton(MCStudyDateButton::Yesterday); }
void MCDlgQueryLocalStore::OnLastSevenDays() { RunDateButton(MCStudyDateButton::LastSevenDays); }

// The leading :: picks the free function. Without it the name would find this member, which takes
// no arguments, and the call would not compile.
MCSqlCondition MCDlgQueryLocalStore::BuildPatientFilter() const { return ::BuildPatientFilter(m_filter); }

MCSqlCondition MCDlgQueryLocalStore::BuildStudyFilter(const MCSqlCondition& dateCondition) const
{
    return ::BuildStudyFilter(m_filter, dateCondition);
}

QString MCDlgQueryLocalStore::StoreFolder() const { return m_fnStoreFolder ? m_fnStoreFolder() : QString(); }

void MCDlgQueryLocalStore::RunSearch(const MCSqlCondition& dateCondition)
{
    // The old rows and the list go first, so a failed search can't leave the previous results on
    // screen as if they answered the new filter.
    m_rows.clear();
    FillResultList();
    MCStoreQueryResult result;
    {
        // The inner block ends the wait cursor before a message box can open below.
        MCWaitCursor wait;
        result = SearchLocalStore(StoreFolder(), BuildPatientFilter(), BuildStudyFilter(dateCondition), m_rows);
    }
    if (result == MCStoreQueryResult::CannotOpen)
        UiShell().ShowError(this, QStringLiteral("I cannot open the database    "));
    else if (result == MCStoreQueryResult::NoMemory)
        UiShell().ShowError(this, QStringLiteral("Memory allocation error    "));
    // Rows are listed even when an error was reported, if the search put some into m_rows. With
    // none there is nothing left to do, as the list was emptied above.
    if (!m_rows.empty()) FillResultList();
}

// Each row is given its index in m_rows, from which ListTexts makes the texts. Refilling drops the
// selection, so the row buttons are disabled until the user selects again.
void MCDlgQueryLocalStore::FillResultList()
{
    m_list->DeleteAllRows();
    EnableRowButtons(false);
    for (size_t n = 0; n < m_rows.size(); ++n)
        m_list->AddItem(m_rows[n].ListTexts(static_cast<int>(n)));
}

void MCDlgQueryLocalStore::EnableRowButtons(bool enable)
{
    for (QPushButton* b : {m_btnOpen, m_btnDelete, m_btnCreateCD, m_btnCopyToFolder})
        b->setEnabled(enable);
}

// A null current item, as in an empty list, disables the buttons. Otherwise the current row has to
// be part of the selection too.
void MCDlgQueryLocalStore::OnResultItemChanged()
{
    const QTreeWidgetItem* current = m_list->currentItem();
    EnableRowButtons(current && current->isSelected());
}

// The order on screen need not be that of m_rows, so the index comes from the number in column 0:
// "3" gives 2. Text that is no number, "0", or a number above m_rows.size() gives -1. The entry is
// kept instead of dropped, so the result has one position for each selected line and the callers
// can tell that one had no data.
std::vector<int> MCDlgQueryLocalStore::SelectedPositions() const
{
    std::vector<int> positions;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (!m_list->topLevelItem(i)->isSelected()) continue;
        bool ok = false;
        const int n = m_list->GetItemText(i, 0).toInt(&ok) - 1;
        positions.push_back(ok && n >= 0 && n < static_cast<int>(m_rows.size()) ? n : -1);
    }
    return positions;
}

void MCDlgQueryLocalStore::OnOpen()
{
    const QString store = StoreFolder();
    {
        MCWaitCursor wait;
        for (int n : SelectedPositions()) {
            if (n < 0) continue;
            // Held by value, so the row stays usable for the localizer step even if m_rows changes
            // while the document is being opened.
            const MCLocalStoreRow row = m_rows[size_t(n)];
            const QString folder = row.SeriesFolder(store);
            if (!IsPlainFolder(folder)) continue;
            IVLFrameShell* shell = VLFrameShell();
            MCDocument* opened = shell ? shell->OpenDicomDirFolderAsDocument(WithSlash(folder)) : nullptr;
            // The cast gives null for a missing shell, a failed open and a document of another
            // kind alike, and each of these just moves on to the next row.
            auto* doc = dynamic_cast<CVarloDICOMDoc*>(opened);
            if (!doc) continue;
            // Set before the localizer is looked up, because a series without a localizer folder
            // leaves this pass at the next check and still has to carry the mark.
            doc->m_bFromLocalStore = true;
            const QString localizer = row.LocalizerFolder(store);
            if (!IsPlainFolder(localizer)) continue;
            CDicomDir dir;
            dir.LoadFile(WithSlash(localizer), QStringLiteral("DICOMDIR"));
            // Walks to the first series of the first study of the first patient in the localizer's
            // DICOMDIR. Each level may be empty, and a null then passes down to the last test, so
            // the series simply opens without a localizer.
            CDicomDirPatient* patient = dir.m_patients.empty() ? nullptr : dir.m_patients.front();
            CDicomDirStudy* study = patient && !patient->m_studies.empty() ? patient->m_studies.front() : nullptr;
            CDicomDirSeries* series = study ? study->GetSeries(0) : nullptr;
            if (series && series->GetImageCount() > 0) doc->m_ImageSet.LoadLocalizer(series);
        }
    }
    m_list->setFocus();
}

void MCDlgQueryLocalStore::OnDelete()
{
    if (!UiShell().AskYesNo(this, QStringLiteral("Are you sure?    "))) return;
    const QString store = StoreFolder();
    // The positions count from the list as it was before deleting, while RemoveFirstSameSeries
    // shortens m_rows on the way. With rows 1 and 3 selected, removing 1 moves old row 3 to index
    // 2; reading from this copy still finds it at 3.
    const std::vector<MCLocalStoreRow> rows = m_rows;
    QString message;
    {
        MCWaitCursor wait;
        for (int n : SelectedPositions()) {
            if (n < 0) continue;
            const MCLocalStoreRow& row = rows[size_t(n)];
            const MCStoreQueryResult result = DeleteLocalStoreSeries(store, row, DeleteFolderTree);
            if (result == MCStoreQueryResult::CannotOpen) message = QStringLiteral("I cannot open the database    ");
            if (result == MCStoreQueryResult::NoMemory) message = QStringLiteral("Memory allocation error    ");
            // The first failure ends the loop. Series deleted before it stay deleted and are
            // already out of m_rows, and a result other than the two above stops without a
            // message.
            if (result != MCStoreQueryResult::Ok) break;
            RemoveFirstSameSeries(m_rows, row);
        }
    }
    // Renumbers the remaining rows, so it has to run after failures as well. The message waits
    // until the list shows what is really left.
    FillResultList();
    m_list->setFocus();
    if (!message.isEmpty()) UiShell().ShowError(this, message);
}

void MCDlgQueryLocalStore::OnCreateCD()
{
    m_list->setFocus();
    const QString store = StoreFolder();
    QStringList folders;
    // A position of -1 becomes an empty string, which keeps the folder list in step with the
    // selected lines.
    for (int n : SelectedPositions()) folders << (n < 0 ? QString() : m_rows[size_t(n)].SeriesFolder(store));
    if (s_fnCreateCD && !folders.isEmpty()) s_fnCreateCD(this, store, folders);
}

// Returns false both for a failed copy and for a cancelled one, and shows the message itself if
// there is one, so the caller just stops.
bool MCDlgQueryLocalStore::CopyOneSeries(const QString& source, const QString& target)
{
    QProgressDialog progress(QStringLiteral("Copy Files"), QStringLiteral("Cancel"), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    FolderCopyOutcome outcome;
    const bool ok = CopyFolderContents(source, target,
                                       [&progress](qint64 done, qint64 total) {
                                           // The dialog counts in int, so larger 64-bit counts are
                                           // capped: a total of 3,000,000,000 sets the maximum to
                                           // 2,147,483,647. The return value is what stops the
                                           // copy, and processEvents is what lets a click on
                                           // Cancel be noticed before it is read.
                                           progress.setMaximum(int(std::min<qint64>(total, INT_MAX)));
                                           progress.setValue(int(std::min<qint64>(done, INT_MAX)));
                                           QCoreApplication::processEvents();
                                           return !progress.wasCanceled();
                                       },
                                       &outcome);
    progress.reset();
    if (!ok && !outcome.message.isEmpty()) UiShell().ShowInformation(this, outcome.message);
    return ok;
}

void MCDlgQueryLocalStore::OnCopyToFolder()
{
    QString target;
    {
        QFileDialog browser(this, QStringLiteral("Select folder"));
        browser.setFileMode(QFileDialog::Directory);
        browser.setOption(QFileDialog::ShowDirsOnly, true);
        browser.setOption(QFileDialog::DontUseNativeDialog, true);
        if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty()) return;
        target = WithSlash(browser.selectedFiles().front());
    }
    const std::vector<int> positions = SelectedPositions();
    // The folders and files of the copy get names a file ID holds, as on a disc.
    auto seriesFolder = [&target](size_t k) { return QString::asprintf("%sSER%04d/", qPrintable(target), int(k)); };
    bool made = true;
    {
        MCWaitCursor wait;
        // All target folders are made before the first file is copied, so a place that can't be
        // written to is found out early. k counts from 1: the first selected row goes to SER0001/,
        // the twelfth to SER0012/.
        for (size_t k = 1; made && k <= positions.size(); ++k) {
            const QString folder = seriesFolder(k);
            // The result of mkpath is not needed, since the check on the next line judges the
            // outcome. A folder left from an earlier copy passes it and is used again.
            QDir().mkpath(folder);
            made = IsPlainFolder(folder);
        }
    }
    if (!made) {
        UiShell().ShowError(this, QStringLiteral("I cannot create temporary folder    "));
        return;
    }
    const QString store = StoreFolder();
    // A problem with one series ends the whole command. Series copied before it stay in the target
    // folder, but the common DICOMDIR further down is then not written.
    for (size_t k = 1; k <= positions.size(); ++k) {
        const int n = positions[k - 1];
        if (n < 0) {
            UiShell().ShowError(this, QStringLiteral("I cannot find the source data    "));
            return;
        }
        const QString source = m_rows[size_t(n)].SeriesFolder(store);
        if (!IsPlainFolder(source)) {
            UiShell().ShowError(this, QStringLiteral("I cannot find the source folder    "));
            return;
        }
        if (!CopyOneSeries(source, seriesFolder(k))) return;
        // Negative means failure; otherwise the value tells whether names changed. With 0 the
        // copied DICOMDIR still fits its files and is left alone.
        const int renamed = NameCopiesAsFileIds(seriesFolder(k));
        if (renamed < 0) {
            UiShell().ShowError(this, QStringLiteral("I cannot write files into temporary folder    "));
            return;
        }
        // The series' own DICOMDIR, copied with it, names the copies as they are now.
        if (renamed > 0 && QFileInfo::exists(seriesFolder(k) + QStringLiteral("DICOMDIR")))
            CreateDicomDirInFolder(seriesFolder(k), false, false, false);
    }
    int written;
    {
        MCWaitCursor wait;
        // Runs on the parent folder once all the series are in place, so that one DICOMDIR covers
        // every SERnnnn folder. 1 means written and -2 means there was nothing to list; any other
        // value is reported as an error.
        written = CreateDicomDirInFolder(target, false, true, false);
    }
    if (written == -2)
        UiShell().ShowInformation(this, QStringLiteral("Nothing to do.    "));
    else if (written != 1)
        UiShell().ShowError(this, QStringLiteral("I cannot create the DICOMDIR    "));
}

void VLRegisterLocalStoreQueryDialog()
{
    MCDialogFactory& factory = VLLauncherFactories()[vlshell::kCmdQueryLocalStore];
    // An entry already present is kept, so a factory registered earlier wins and calling this
    // twice does no harm.
    if (!factory) factory = [](QWidget* owner) { return std::make_unique<MCDlgQueryLocalStore>(owner); };
}
