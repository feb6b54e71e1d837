/*
 * Provides two file search dialogs on a common base: one matches patient and study fields, the
 * other a single element and its value. The base owns the folder, the check boxes, the status line
 * and the result list; OnSearch empties the list, reads the controls through UpdateData(true) and
 * calls the derived RunSearch, which hands its criteria to the list and starts it. Handlers can be
 * reached while a search runs, so many test IsSearching first, and Search and Close then ask the
 * list to stop. A derived constructor has to build its criteria and call BuildLayout before
 * OnInitDialog, and set up the columns before FitListColumns.
 */
#include "media/ui/dlgsearch.h"

#include "app/base/appshell.h"
#include "dicom/charset.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "ui/dialogids.h"
#include "ui/dlgtagdictionary.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "valueedit/dlgtagnumber.h"
#include "valueedit/dlgtagvalue.h"
#include "valueedit/editvalue.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// Hook for showing a file. While it is empty, OnPreview does nothing and OnClickList keeps the
// preview button disabled.
std::function<void(CDicomFile& file, QWidget* parent)> MCDlgSearchBase::s_fnShowPreview;

namespace {

QPushButton* MakeButton(QWidget* parent, int id, const char* text)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(id));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then click
    // whichever has the focus. BuildLayout names the one default button itself.
    button->setAutoDefault(false);
    return button;
}

template <typename Edit>
Edit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new Edit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

// An edit with its caption above it.
QVBoxLayout* Captioned(QWidget* parent, const char* caption, QWidget* edit)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(MakeLabel(parent, caption));
    box->addWidget(edit);
    return box;
}

// "/data/ct" becomes "/data/ct/", while a root "/" stays as it is. An empty folder would turn into
// "/", so callers pass a chosen one.
QString WithSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// The value dialog of the element's VR, given the search value where it edits text; null for a
// VR without one (OB, OW, SQ, UN, ...).
std::unique_ptr<MCDlgTagBase> MakeValueDialog(CDicomTag* tag, const QString& value, QWidget* parent)
{
    const QString vr = tag->GetVR();
    std::unique_ptr<MCDlgTagBase> dialog;
    // Stays true for the fourteen VRs of the first chain. For these the search value is put into
    // the tag after the dialog is built and before the caller runs it; the AT, IS and number
    // dialogs do not get it.
    bool text = true;
    const QString none;
    if (vr == QLatin1String("AE")) dialog = std::make_unique<MCDlgTagAE>(tag, parent);
    else if (vr == QLatin1String("AS")) dialog = std::make_unique<MCDlgTagAS>(tag, parent);
    else if (vr == QLatin1String("CS")) dialog = std::make_unique<MCDlgTagCS>(tag, parent);
    else if (vr == QLatin1String("DA")) dialog = std::make_unique<MCDlgTagDA>(tag, parent);
    else if (vr == QLatin1String("DS")) dialog = std::make_unique<MCDlgTagDS>(tag, parent);
    else if (vr == QLatin1String("DT")) dialog = std::make_unique<MCDlgTagDT>(tag, parent);
    else if (vr == QLatin1String("TM")) dialog = std::make_unique<MCDlgTagTM>(tag, parent);
    else if (vr == QLatin1String("UI")) dialog = std::make_unique<MCDlgTagUI>(tag, parent);
    else if (vr == QLatin1String("LO")) dialog = std::make_unique<MCDlgTagLO>(tag, none, parent);
    else if (vr == QLatin1String("LT")) dialog = std::make_unique<MCDlgTagLT>(tag, none, parent);
    else if (vr == QLatin1String("PN")) dialog = std::make_unique<MCDlgTagPNSmall>(tag, none, parent);
    else if (vr == QLatin1String("SH")) dialog = std::make_unique<MCDlgTagSH>(tag, none, parent);
    else if (vr == QLatin1String("ST")) dialog = std::make_unique<MCDlgTagST>(tag, none, parent);
    else if (vr == QLatin1String("UT")) dialog = std::make_unique<MCDlgTagUT>(tag, none, parent);
    else {
        text = false;
        if (vr == QLatin1String("AT")) dialog = std::make_unique<MCDlgTagAT>(tag, parent);
        else if (vr == QLatin1String("IS")) dialog = std::make_unique<MCDlgTagIS>(tag, parent);
        else dialog = CreateNumberDialog(tag, parent);
    }
    // The text dialogs open on the current search value.
    if (dialog && text && !value.isEmpty())
        SetTextValue(*tag, value, none);
    return dialog;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
MCDlgSearchBase::MCDlgSearchBase(QWidget* parent, int resource, const char* caption)
    : QDialog(parent), m_nResource(resource)
{
    setWindowTitle(QString::fromLatin1(caption));
    setObjectName(QStringLiteral("Dialog%1").arg(resource));
    m_list = new MCFileList(this);
    m_list->setObjectName(QString::number(IDC_LIST));
    // The list receives the address of m_strStatus and a callback that writes the members to the
    // controls, so a text it stores there shows up in the status line when it calls back.
    m_list->m_pStatus = &m_strStatus;
    m_list->m_fnRefresh = [this] { UpdateData(false); };
}

// The result is IDOK only if the dialog is accepted; OnOK opens files without accepting, and
// OnCancel rejects.
int MCDlgSearchBase::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Takes the finished criteria widget and places it between the folder row and the check boxes. It
// creates the controls that UpdateData, OnInitDialog and the OnInitButtons methods use without a
// null test, so it has to run before them, and once only, since it also installs the dialog's
// layout.
void MCDlgSearchBase::BuildLayout(QWidget* criteria)
{
    m_edtFolder = MakeEdit<MCEditDisabled>(this, IDC_FOLDER);
    m_edtFolder->setReadOnly(true);
    m_btnBrowse = MakeButton(this, IDC_BROWSE, "Browse...");
    m_btnBrowse->setDefault(true);
    m_chkSubdirs = new QCheckBox(QStringLiteral("Search Subdirectories"), this);
    m_chkSubdirs->setObjectName(QString::number(IDC_SUBDIRS));
    m_chkLoadIcons = new QCheckBox(QStringLiteral("Load Icons"), this);
    m_chkLoadIcons->setObjectName(QString::number(IDC_LOAD_ICONS));
    // Hidden but still live: UpdateData reads and writes its check, so m_bLoadIcons keeps passing
    // through it.
    m_chkLoadIcons->hide();
    m_edtStatus = MakeEdit<MCEditDisabled>(this, IDC_STATUS);
    m_edtStatus->setReadOnly(true);
    m_btnSearch = MakeButton(this, IDC_SEARCH, "Search");
    m_btnOpen = MakeButton(this, IDOK, "Open File(s)");
    m_btnPreview = MakeButton(this, IDC_PREVIEW, "Preview File...");
    m_btnClose = MakeButton(this, IDCANCEL, "Close");
    m_btnHelp = MakeButton(this, IDC_HELP, "Help...");

    auto* outer = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_edtFolder, 1);
    folderRow->addWidget(m_btnBrowse);
    outer->addLayout(folderRow);
    outer->addWidget(criteria);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_chkSubdirs);
    checks->addWidget(m_chkLoadIcons);
    checks->addStretch(1);
    outer->addLayout(checks);
    outer->addWidget(m_list, 1);
    outer->addWidget(m_edtStatus);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSearch);
    buttons->addStretch(1);
    for (QPushButton* b : {m_btnOpen, m_btnPreview, m_btnClose, m_btnHelp})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    resize(640, 540);

    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_btnSearch, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(m_btnOpen, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnPreview, &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_btnHelp, &QPushButton::clicked, this,
            [this] { UiShell().ShowHelp(HelpContextOfDialog(m_nResource)); });
    connect(m_chkSubdirs, &QCheckBox::toggled, this, [this] { UpdateData(true); });
    connect(m_chkLoadIcons, &QCheckBox::toggled, this, [this] { OnLoadIcons(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnClickList(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

// Widens the dialog until the columns fit, and never narrows it. Columns of 700 with a frame of 1,
// a scroll bar of 16 and margins of 9 on either side need 700 + 2 + 16 + 18 = 736, so a width of
// 640 grows to 736; columns of 500 need 536 and leave it at 640. The columns and the layout must
// exist by then.
void MCDlgSearchBase::FitListColumns()
{
    int columns = 0;
    for (int c = 0; c < m_list->columnCount(); ++c)
        columns += m_list->columnWidth(c);
    // The list's frame, its scroll bar and the dialog's margins around it.
    const int needed = columns + m_list->frameWidth() * 2 + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                       + layout()->contentsMargins().left() + layout()->contentsMargins().right();
    resize(std::max(width(), needed), height());
}

// Called from the derived constructors' bodies, where the object already counts as the derived
// class, so UpdateData fills the criteria edits as well. The root folder stands in for an empty
// working folder, which leaves m_strFolder non-empty from here on.
void MCDlgSearchBase::OnInitDialog()
{
    m_strFolder = AppShell().GetWorkingFolder();
    if (m_strFolder.isEmpty())
        m_strFolder = QDir::rootPath();
    if (m_bLoadIcons)
        m_list->SetThumbnailSize(64);
    UpdateData(false);
}

// Moves data one way per call: true reads the controls into the members, false writes the members
// to the controls. Folder and status are only ever written, as their edits are read-only.
void MCDlgSearchBase::UpdateData(bool save)
{
    if (save) {
        m_bSearchSubdirs = m_chkSubdirs->isChecked() ? 1 : 0;
        m_bLoadIcons = m_chkLoadIcons->isChecked() ? 1 : 0;
        return;
    }
    m_edtFolder->setText(m_strFolder);
    m_edtStatus->setText(m_strStatus);
    // Without the blockers setChecked would emit toggled. With both boxes unchecked and both
    // members 1, checking the first would run UpdateData(true), which reads the second box before
    // it is set and puts m_bLoadIcons back to 0; a change of the second would toggle the
    // thumbnails.
    const QSignalBlocker a(m_chkSubdirs);
    const QSignalBlocker b(m_chkLoadIcons);
    m_chkSubdirs->setChecked(m_bSearchSubdirs != 0);
    m_chkLoadIcons->setChecked(m_bLoadIcons != 0);
}

void MCDlgSearchBase::OnBrowse()
{
    if (m_list->IsSearching())
        return;
    QFileDialog browser(this, QStringLiteral("Select folder"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly, true);
    browser.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!m_strFolder.isEmpty())
        browser.setDirectory(m_strFolder);
    // Cancelling keeps the former folder, and OnFolderChosen is not called.
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty())
        return;
    m_strFolder = WithSlash(browser.selectedFiles().front());
    UpdateData(false);
    OnFolderChosen();
}

// One button starts and stops. During a search it only raises m_bStop and returns, leaving it to
// the list to end the run; the call that started the search is still active further up the stack.
void MCDlgSearchBase::OnSearch()
{
    if (m_list->IsSearching()) {
        m_list->m_bStop = 1;
        return;
    }
    m_list->ClearRows();
    m_list->DeleteAllItems();
    // The typed criteria are taken over here, after the old rows are gone and before RunSearch
    // hands them to the list.
    UpdateData(true);
    RunSearch();
}

// Opens each selected file as a document and leaves the dialog open, so more files can be opened
// from the same result.
void MCDlgSearchBase::OnOK()
{
    if (m_list->IsSearching())
        return;
    // The paths are collected before the first file is opened: should opening a document change
    // the list or its selection, the row numbers of the loop would no longer fit.
    QStringList paths;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->isSelected())
            paths << m_list->GetRowPath(r);
    for (const QString& path : paths)
        AppShell().OpenDocumentFile(path);
}

// During a search the first call only asks the list to stop; the dialog closes on a later call,
// once the search has ended.
void MCDlgSearchBase::OnCancel()
{
    if (m_list->IsSearching()) {
        m_list->m_bStop = 1;
        return;
    }
    // The qualified call goes straight to QDialog's version, whatever override of reject there may
    // be.
    QDialog::reject();
}

void MCDlgSearchBase::OnPreview()
{
    if (m_list->IsSearching() || !s_fnShowPreview)
        return;
    int row = -1;
    // The search for a row ends at the first selected one; further selected rows are not
    // previewed.
    for (int r = 0; r < m_list->topLevelItemCount() && row < 0; ++r)
        if (m_list->topLevelItem(r)->isSelected())
            row = r;
    if (row < 0)
        return;
    // The file lives only until this method returns, so the preview function must be done with it
    // by then and must not keep the reference.
    CDicomFile file;
    if (file.OpenFirstFrame(m_list->GetRowPath(row)))
        s_fnShowPreview(file, this);
    else
        UiShell().ShowError(this, QStringLiteral("Unknown file format    "));
}

// A toggle during a search is not taken over: m_bLoadIcons keeps its value, and a following
// UpdateData(false) sets the box back to it.
void MCDlgSearchBase::OnLoadIcons()
{
    if (m_list->IsSearching())
        return;
    UpdateData(true);
    m_list->ToggleThumbnails();
}

// Shows the path of the first selected row in the status line. When the selection is empty the
// last status text stays and both file buttons go off.
void MCDlgSearchBase::OnClickList()
{
    int row = -1;
    for (int r = 0; r < m_list->topLevelItemCount() && row < 0; ++r)
        if (m_list->topLevelItem(r)->isSelected())
            row = r;
    if (row >= 0) {
        m_strStatus = m_list->GetRowPath(row);
        UpdateData(false);
    }
    m_btnOpen->setEnabled(row >= 0);
    m_btnPreview->setEnabled(row >= 0 && s_fnShowPreview);
}

// ---------------------------------------------------------------------------------------------
MCDlgSearch::MCDlgSearch(QWidget* parent) : MCDlgSearchBase(parent, IDD, "Search for files")
{
    auto* criteria = new QGroupBox(QStringLiteral("Criteria"), this);
    // The order of these ids must match the texts array in UpdateData, which pairs edit and member
    // by index: 0 is the patient's name, 4 and 5 are the two dates.
    const int ids[6] = {IDC_PATIENT_NAME, IDC_PATIENT_ID, IDC_PHYSICIAN, IDC_STUDY_ID, IDC_DATE_FROM, IDC_DATE_TO};
    for (int i = 0; i < 6; ++i)
        m_edits[i] = MakeEdit<QLineEdit>(criteria, ids[i]);
    auto* grid = new QGridLayout(criteria);
    grid->addLayout(Captioned(criteria, "Patient's name (0x0010,0x0010)", m_edits[0]), 0, 0);
    grid->addLayout(Captioned(criteria, "Patient ID (0x0010,0x0020)", m_edits[1]), 0, 1);
    grid->addLayout(Captioned(criteria, "Physician's Name (0x0008,0x1050)", m_edits[2]), 1, 0);
    grid->addLayout(Captioned(criteria, "Study ID (0x0020,0x0010)", m_edits[3]), 1, 1);
    // The two date rows share their columns, so the edits line up under each other.
    auto* dates = new QGridLayout;
    const char* dateCaptions[2] = {"Study date (0x0008,0x0020) from...", "Study date (0x0008,0x0020) to..."};
    for (int i = 0; i < 2; ++i) {
        dates->addWidget(MakeLabel(criteria, dateCaptions[i]), i, 0);
        // Wide enough for a ten-character date in the current font plus 16 pixels for the frame
        // and the cursor.
        m_edits[4 + i]->setMinimumWidth(m_edits[4 + i]->fontMetrics().horizontalAdvance(QStringLiteral("0000.00.00")) + 16);
        dates->addWidget(m_edits[4 + i], i, 1);
        dates->addWidget(MakeLabel(criteria, " YYYYMMDD"), i, 2);
    }
    dates->setColumnStretch(3, 1);
    grid->addLayout(dates, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    BuildLayout(criteria);

    OnInitDialog();
    m_list->SetupColumns();
    m_list->m_bFieldCriteria = 1;
    m_list->m_bStop = 1;
    FitListColumns();
    OnInitButtons();
}

// Search is available at once, because OnInitDialog has already set a folder and empty criteria do
// not disable it; the file buttons wait for a selected row.
void MCDlgSearch::OnInitButtons()
{
    m_btnOpen->setEnabled(false);
    m_btnPreview->setEnabled(false);
    m_btnSearch->setEnabled(true);
}

void MCDlgSearch::OnFolderChosen()
{
    // OnInitDialog reads the working folder, so the next search dialog starts in the folder chosen
    // here.
    AppShell().SetWorkingFolder(m_strFolder);
    m_btnSearch->setEnabled(true);
}

void MCDlgSearch::UpdateData(bool save)
{
    MCDlgSearchBase::UpdateData(save);
    QString* texts[6] = {&m_strPatientName, &m_strPatientID, &m_strPhysicianName,
                         &m_strStudyID,     &m_strDateFrom,  &m_strDateTo};
    // QLineEdit::setText moves the cursor to the end and clears the undo history, so an edit that
    // already shows the text is left alone. This matters because the list can ask for a refresh at
    // any time through m_fnRefresh.
    for (int i = 0; i < 6; ++i) {
        if (save)
            *texts[i] = m_edits[i]->text();
        else if (m_edits[i]->text() != *texts[i])
            m_edits[i]->setText(*texts[i]);
    }
}

// The criteria are handed over as typed, without a check of the dates. An empty folder sets the
// criteria but starts nothing.
void MCDlgSearch::RunSearch()
{
    m_list->m_strPatientName = m_strPatientName;
    m_list->m_strPatientID = m_strPatientID;
    m_list->m_strPhysicianName = m_strPhysicianName;
    m_list->m_strStudyID = m_strStudyID;
    m_list->m_strDateFrom = m_strDateFrom;
    m_list->m_strDateTo = m_strDateTo;
    if (!m_strFolder.isEmpty())
        m_list->RunSearch(m_strFolder, m_bSearchSubdirs != 0, m_bLoadIcons != 0);
}

// ---------------------------------------------------------------------------------------------
MCDlgSearchForTag::MCDlgSearchForTag(QWidget* parent) : MCDlgSearchBase(parent, IDD, "Search in files for tag")
{
    auto* criteria = new QWidget(this);
    m_edtGroup = MakeEdit<MCEditTag>(criteria, IDC_GROUP);
    m_edtElement = MakeEdit<MCEditTag>(criteria, IDC_ELEMENT);
    m_btnFromList = MakeButton(criteria, IDC_FROM_LIST, "From List...");
    m_edtValue = MakeEdit<MCEditDisabled>(criteria, IDC_VALUE);
    m_edtValue->setReadOnly(true);
    m_btnValue = MakeButton(criteria, IDC_EDIT_VALUE, "Value...");
    m_btnClear = MakeButton(criteria, IDC_CLEAR, "Clear");
    auto* grid = new QGridLayout(criteria);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(MakeLabel(criteria, "Group"), 0, 0);
    grid->addWidget(MakeLabel(criteria, "Element"), 0, 1);
    grid->addWidget(MakeLabel(criteria, "Value"), 0, 3);
    grid->addWidget(m_edtGroup, 1, 0);
    grid->addWidget(m_edtElement, 1, 1);
    grid->addWidget(m_btnFromList, 1, 2);
    grid->addWidget(m_edtValue, 1, 3);
    grid->addWidget(m_btnValue, 1, 4);
    grid->addWidget(m_btnClear, 1, 5);
    grid->setColumnStretch(3, 1);
    m_edtGroup->setMaximumWidth(70);
    m_edtElement->setMaximumWidth(70);
    BuildLayout(criteria);

    // Connected before OnInitDialog writes the edits for the first time; m_bSettingTag keeps
    // OnTagChange from acting on that.
    connect(m_edtGroup, &QLineEdit::textChanged, this, [this] { OnTagChange(); });
    connect(m_edtElement, &QLineEdit::textChanged, this, [this] { OnTagChange(); });
    connect(m_btnFromList, &QPushButton::clicked, this, [this] { OnFromList(); });
    connect(m_btnValue, &QPushButton::clicked, this, [this] { OnValue(); });
    connect(m_btnClear, &QPushButton::clicked, this, [this] { OnClear(); });

    OnInitDialog();
    m_list->m_bTagCriterion = 1;
    m_list->SetupColumns();
    m_list->m_bStop = 1;
    FitListColumns();
    OnInitButtons();
}

// Defined where CDicomTag is a complete type, as the unique_ptr in m_pTag needs for deleting it.
MCDlgSearchForTag::~MCDlgSearchForTag() = default;

// Nothing can be searched for until a tag is entered: OnTagChange or OnFromList enables Value and
// Search, OnValue enables Clear and OnClickList the file buttons.
void MCDlgSearchForTag::OnInitButtons()
{
    for (QPushButton* b : {m_btnValue, m_btnOpen, m_btnSearch, m_btnPreview, m_btnClear})
        b->setEnabled(false);
    m_edtGroup->setFocus();
}

void MCDlgSearchForTag::UpdateData(bool save)
{
    MCDlgSearchBase::UpdateData(save);
    if (save) {
        m_strGroup = m_edtGroup->text();
        m_strElement = m_edtElement->text();
        return;
    }
    // Writing the edits back would report a change of the tag again.
    m_bSettingTag = true;
    // Going from 0010,0020 to 0008,1050, an unmuted setText on the group would run OnTagChange,
    // which clears m_strValue and reads the old "0020" back into m_strElement before the new
    // element is written.
    if (m_edtGroup->text() != m_strGroup)
        m_edtGroup->setText(m_strGroup);
    if (m_edtElement->text() != m_strElement)
        m_edtElement->setText(m_strElement);
    m_bSettingTag = false;
    m_edtValue->setText(m_strValue);
}

void MCDlgSearchForTag::EnableTagButtons(bool valid)
{
    m_btnValue->setEnabled(valid);
    m_btnSearch->setEnabled(valid);
}

void MCDlgSearchForTag::OnTagChange()
{
    if (m_bSettingTag)
        return;
    // The value was entered for the former element, whose VR may differ, so any change of the tag
    // drops it.
    m_strValue.clear();
    UpdateData(true);
    m_edtValue->setText(m_strValue);
    const int group = m_edtGroup->GetTagNumber();
    const int element = m_edtElement->GetTagNumber();
    // A number outside 0 to 0xFFFF, negative ones included, turns Value and Search off. m_nGroup
    // and m_nElement then keep the last valid tag, and OnFromList still opens the dictionary on
    // it.
    const bool valid = group >= 0 && group <= 0xFFFF && element >= 0 && element <= 0xFFFF;
    if (valid) {
        m_nGroup = uint16_t(group);
        m_nElement = uint16_t(element);
    }
    EnableTagButtons(valid);
}

void MCDlgSearchForTag::OnFromList()
{
    if (m_list->IsSearching())
        return;
    MCDlgTagDictionary dictionary(nullptr, 1);
    dictionary.m_nGroup = m_nGroup;
    dictionary.m_nElement = m_nElement;
    if (dictionary.DoModal() != IDOK)
        return;
    m_nGroup = dictionary.m_nGroup;
    m_nElement = dictionary.m_nElement;
    // Four hexadecimal digits with leading zeros in upper case: 16 becomes "0010" and 32736
    // becomes "7FE0".
    m_strGroup = QStringLiteral("%1").arg(m_nGroup, 4, 16, QLatin1Char('0')).toUpper();
    m_strElement = QStringLiteral("%1").arg(m_nElement, 4, 16, QLatin1Char('0')).toUpper();
    m_strValue.clear();
    UpdateData(false);
    // UpdateData(false) wrote the edits with OnTagChange muted, so the buttons have to be enabled
    // here.
    EnableTagButtons(true);
}

void MCDlgSearchForTag::OnValue()
{
    if (m_list->IsSearching())
        return;
    UpdateData(true);
    EditSearchValue();
    UpdateData(false);
    // Clear follows the value: a cancelled dialog leaves the old value and so the button as it
    // fits that value.
    m_btnClear->setEnabled(!m_strValue.isEmpty());
}

void MCDlgSearchForTag::EditSearchValue()
{
    // The dialog works on this tag through a plain pointer. The member owns it beyond the dialog's
    // life, and the next call replaces it, so nothing may hold the pointer across calls.
    m_pTag = std::make_unique<CDicomTag>(m_nGroup, m_nElement);
    std::unique_ptr<MCDlgTagBase> dialog = MakeValueDialog(m_pTag.get(), m_strValue, this);
    // A VR without a dialog and a cancelled dialog both leave m_strValue unchanged.
    if (!dialog || dialog->DoModal() != IDOK)
        return;
    // The edited value as the element would hold it (numbers written by their VR, padded),
    // shown as its value text, trimmed as the files' values are: number texts end in a blank,
    // which would never match.
    const std::unique_ptr<CDicomTag> edited = MakeEditedTag(*dialog, QString());
    if (edited)
        m_strValue = TrimWhiteSpace(edited->GetValueText(QString()));
}

// Only the value goes; group and element stay, and with them the state of Search.
void MCDlgSearchForTag::OnClear()
{
    m_strValue.clear();
    UpdateData(false);
}

void MCDlgSearchForTag::RunSearch()
{
    if (m_strFolder.isEmpty())
        return;
    m_list->m_nGroup = m_nGroup;
    m_list->m_nElement = m_nElement;
    // The list gets the pattern in upper case, while m_strValue keeps the case that the edit
    // shows.
    m_list->m_strPattern = UpperCaseLetters(m_strValue);
    m_list->RunSearch(m_strFolder, m_bSearchSubdirs != 0, m_bLoadIcons != 0);
    // The criteria hold for this one run. They are reset only after the list's RunSearch returns,
    // so that call has to finish the search before returning; -1 lies outside the range of valid
    // tag numbers and cannot be mistaken for one.
    m_list->m_nGroup = -1;
    m_list->m_nElement = -1;
    m_list->m_strPattern.clear();
}
