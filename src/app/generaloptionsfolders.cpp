// The Folder Setup and Others pages of the General Options sheet.
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/base/appmessages.h"
#include "app/generaloptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomheader.h"
#include "dicom/dictionary.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/smallcontrols.h"

namespace {
QTextEdit* ReadOnlyPathEdit(QWidget* parent, int id)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setReadOnly(true);
    // Room for about three lines of a wrapped path: a line spacing of 16 pixels gives a height of
    // 48, frame included.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3);
    return edit;
}

// Filled by position: {1577, 1102, 1579} means check 1577, edit 1102, button 1579. All three are
// plain ints, so the compiler does not notice a swapped order.
struct PathIds {
    int check, edit, button;
};

// A group of a "use" check, the read-only path it uses and its "Select..." button.
QGroupBox* PathGroup(QWidget* parent, const QString& title, const QString& checkText, PathIds ids, QCheckBox*& check,
                     QTextEdit*& edit, QPushButton*& button)
{
    auto* box = new QGroupBox(title, parent);
    // check, edit and button are references to the page's member pointers, which this call fills.
    // The page may connect or use them only afterwards.
    check = new QCheckBox(checkText, box);
    check->setObjectName(QString::number(ids.check));
    edit = ReadOnlyPathEdit(box, ids.edit);
    button = new QPushButton(QStringLiteral("Select..."), box);
    button->setObjectName(QString::number(ids.button));
    auto* grid = new QGridLayout(box);
    grid->addWidget(check, 0, 0, 1, 2);
    grid->addWidget(edit, 1, 0);
    grid->addWidget(button, 1, 1, Qt::AlignTop);
    return box;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
MCPPFolderSetup::MCPPFolderSetup(QWidget* parent) : MCOptionsPage(parent)
{
    auto* outer = new QVBoxLayout(this);
    // edit refers to the page's member and is set here. The browse button has no member, so it is
    // returned for the connect calls below.
    const auto group = [&](const QString& title, MCEditDisabled*& edit, int editId, int browseId) {
        auto* box = new QGroupBox(title, this);
        edit = Named(new MCEditDisabled(box), editId);
        edit->setReadOnly(true);
        auto* browse = Named(new QPushButton(QStringLiteral("Browse..."), box), browseId);
        auto* row = new QHBoxLayout(box);
        row->addWidget(edit, 1);
        row->addWidget(browse);
        outer->addWidget(box);
        return browse;
    };
    QPushButton* store = group(QStringLiteral("Parent folder of Varlo Local Store DB"), m_edLocalStore, 1741, 1742);
    QPushButton* vault = group(QStringLiteral("Parent folder of Varlo Transfer Vault"), m_edTransferVault, 1168, 1003);
    outer->addStretch();
    connect(store, &QPushButton::clicked, this, &MCPPFolderSetup::OnBrowseLocalStore);
    connect(vault, &QPushButton::clicked, this, &MCPPFolderSetup::OnBrowseTransferVault);
}

void MCPPFolderSetup::InitPage()
{
    // The two edits are the page's only working copy: OnOK reads the folders back from their text.
    m_edLocalStore->setText(g_pUserOptions->m_strDbFolder);
    m_edTransferVault->setText(g_pUserOptions->m_strNetFolder);
}

QString MCPPFolderSetup::BrowseFolder(const QString& start)
{
    QFileDialog dialog(this, QStringLiteral("Select folder"));
    dialog.setFileMode(QFileDialog::Directory);
    // Folders only, and read-only so that it offers no new-folder button.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    // With no folder to start from, the dialog opens in the documents folder.
    dialog.setDirectory(start.isEmpty() ? CVarloDICOMApp::GetDocumentsFolder() : start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    // A path that does not exist or is not a folder counts as no choice, so callers need to test
    // only for an empty string.
    return QFileInfo(chosen).isDir() ? chosen : QString();
}

void MCPPFolderSetup::OnBrowseLocalStore()
{
    const QString folder = BrowseFolder(m_edLocalStore->text());
    if (folder.isEmpty()) return;
    // Applied at once, without waiting for OK. The edit is then refilled from the options record,
    // so it shows the folder in its stored form, which OnOK will pass on again.
    theApp.ChangeLocalStoreFolder(folder);
    m_edLocalStore->setText(g_pUserOptions->m_strDbFolder);   // with its trailing '/'

}

void MCPPFolderSetup::OnBrowseTransferVault()
{
    const QString folder = BrowseFolder(m_edTransferVault->text());
    if (folder.isEmpty()) return;
    theApp.ChangeTransferVaultFolder(folder);
    // Read back from the record for the same reason as the local store folder.
    m_edTransferVault->setText(g_pUserOptions->m_strNetFolder);

}

// Runs even when nothing was browsed, and then passes the current folders again. Both change
// functions must therefore accept a folder that is already in use.
void MCPPFolderSetup::OnOK()
{
    theApp.ChangeLocalStoreFolder(m_edLocalStore->text());
    theApp.ChangeTransferVaultFolder(m_edTransferVault->text());
}

// ---------------------------------------------------------------------------------------------
MCPPOthers::MCPPOthers(QWidget* parent) : MCOptionsPage(parent)
{
    auto* outer = new QVBoxLayout(this);

    auto* instance = new QGroupBox(QStringLiteral("Application instances"), this);
    m_chkSingleInstance =
        Named(new QCheckBox(QStringLiteral("Do not open second instance of the application"), instance), 1567);
    m_chkCloseOldFiles =
        Named(new QCheckBox(QStringLiteral("Close old files when the application is called again"), instance), 1568);
    auto* vi = new QVBoxLayout(instance);
    vi->addWidget(m_chkSingleInstance);
    vi->addWidget(m_chkCloseOldFiles);
    outer->addWidget(instance);

    outer->addWidget(PathGroup(this, QStringLiteral("Dictionary"), QStringLiteral("Use an external dictionary"),
                               {1577, 1102, 1579}, m_chkUseDictionary, m_edDictionary, m_btnDictionary));

    auto* sizes = new QGroupBox(QStringLiteral("DICOMDIR"), this);
    m_chkUseSizes = Named(new QCheckBox(QStringLiteral("Use image sizes in DICOMDIR creation"), sizes), 1581);
    (new QVBoxLayout(sizes))->addWidget(m_chkUseSizes);
    outer->addWidget(sizes);

    // Hidden groups whose controls keep working.
    QGroupBox* templ = PathGroup(this, QStringLiteral("Series separation template"),
                                 QStringLiteral("Use a template for series separation"), {1576, 1101, 1578},
                                 m_chkUseTemplate, m_edTemplate, m_btnTemplate);
    // PathGroup leaves its box unnamed; this name matches the 1607 in InitPage's list of controls
    // to hide.
    templ->setObjectName(QStringLiteral("1607"));
    outer->addWidget(templ);
    auto* curved = Named(new QGroupBox(QStringLiteral("Curved MPR Window"), this), 1605);
    m_chkUpsideDown =
        Named(new QCheckBox(QStringLiteral("By default show upside down in Curved MPR Window"), curved), 1472);
    (new QVBoxLayout(curved))->addWidget(m_chkUpsideDown);
    outer->addWidget(curved);
    auto* video = Named(new QGroupBox(QStringLiteral("Video Capture Library"), this), 1609);
    m_chkVideoDriver = Named(new QCheckBox(QStringLiteral("By default use Video for Windows Library"), video), 1738);
    (new QVBoxLayout(video))->addWidget(m_chkVideoDriver);
    outer->addWidget(video);
    outer->addStretch();

    // These signals come from clicks, not from setChecked, so InitPage can tick the boxes without
    // swapping paths or reloading the dictionary.
    connect(m_chkUseTemplate, &QCheckBox::clicked, this, &MCPPOthers::OnUseTemplate);
    connect(m_chkUseDictionary, &QCheckBox::clicked, this, &MCPPOthers::OnUseDictionary);
    connect(m_btnTemplate, &QPushButton::clicked, this, &MCPPOthers::OnSelectTemplate);
    connect(m_btnDictionary, &QPushButton::clicked, this, &MCPPOthers::OnSelectDictionary);
    connect(m_chkVideoDriver, &QCheckBox::clicked, this,
            [](bool on) { g_pUserOptions->m_nVideoDriver = on ? 1 : 0; });
    // Only the global switch changes here. The option in the record waits for OnOK, and InitPage
    // sets the switch from the record again when a new sheet first shows this page.
    connect(m_chkUseSizes, &QCheckBox::clicked, this, [](bool on) { g_bUseImageSizesInSeries = on; });
    connect(m_chkUpsideDown, &QCheckBox::clicked, this, [this](bool on) { m_bUpsideDown = on; });
    connect(m_chkSingleInstance, &QCheckBox::clicked, this, [this](bool on) { m_bSingleInstance = on; });
    connect(m_chkCloseOldFiles, &QCheckBox::clicked, this, [this](bool on) { m_bCloseOldFiles = on; });
}

void MCPPOthers::InitPage()
{
    const MCUserOptions& o = *g_pUserOptions;
    m_bUpsideDown = o.m_bUpsideDown;
    m_bSingleInstance = o.m_bSingleInstance;
    m_bCloseOldFiles = o.m_bCloseOldFiles;
    m_bUseSeriesTemplate = o.m_bUseSeriesTemplate;
    // Both file names are fetched even when their option is off, so that ticking the box later has
    // a path to show.
    m_strTemplateFile = o.GetSeriesTemplateFile();
    m_bUseExtDictionary = o.m_bUseExtDictionary;
    m_strDictionaryFile = o.GetExtDictionaryFile();
    g_bUseImageSizesInSeries = o.m_bUseSizesInDicomdir;

    m_chkUpsideDown->setChecked(m_bUpsideDown);
    m_chkSingleInstance->setChecked(m_bSingleInstance);
    m_chkCloseOldFiles->setChecked(m_bCloseOldFiles);
    m_chkUseTemplate->setChecked(m_bUseSeriesTemplate);
    // An unused path stays out of sight in its member while the edit is empty.
    m_edTemplate->setPlainText(m_bUseSeriesTemplate ? m_strTemplateFile : QString());
    m_chkUseDictionary->setChecked(m_bUseExtDictionary);
    m_edDictionary->setPlainText(m_bUseExtDictionary ? m_strDictionaryFile : QString());
    m_chkUseSizes->setChecked(o.m_bUseSizesInDicomdir);
    m_chkVideoDriver->setChecked(o.m_nVideoDriver != 0);

    // Hides three groups with their contents: 1607 with 1576, 1101 and 1578; 1605 with 1472; 1609
    // with 1738. A hidden check box keeps its state, so OnOK writes back what was loaded for the
    // template and the Curved MPR option. An id without a control is skipped.
    for (int id : {1607, 1576, 1101, 1578, 1605, 1472, 1609, 1738})
        if (QWidget* w = Control(id)) w->hide();
    m_btnTemplate->setEnabled(m_bUseSeriesTemplate);
    m_btnDictionary->setEnabled(m_bUseExtDictionary);
}

namespace {
// A check that swaps the path between its edit and the page's kept copy.
void SwapShownPath(bool checked, QTextEdit* edit, QString& kept)
{
    // With "a.dic" shown, unticking moves it to kept and empties the edit; ticking again puts it
    // back. The edit must be read before it is cleared, or the path would be lost.
    if (checked) {
        edit->setPlainText(kept);
    } else {
        kept = edit->toPlainText();
        edit->clear();
    }
}
}  // namespace

void MCPPOthers::OnUseTemplate()
{
    m_bUseSeriesTemplate = m_chkUseTemplate->isChecked();
    // The flag is updated first because it gives the direction of the swap. The button then
    // follows it, so a file can be selected only while the option is on.
    SwapShownPath(m_bUseSeriesTemplate, m_edTemplate, m_strTemplateFile);
    m_btnTemplate->setEnabled(m_bUseSeriesTemplate);
}

void MCPPOthers::OnUseDictionary()
{
    m_bUseExtDictionary = m_chkUseDictionary->isChecked();
    SwapShownPath(m_bUseExtDictionary, m_edDictionary, m_strDictionaryFile);
    m_btnDictionary->setEnabled(m_bUseExtDictionary);
    // Has to follow the swap, which has just put the kept path into the edit. Unticked, or ticked
    // with no path kept, the name is empty and the built-in dictionary is loaded. This happens at
    // once, before OK.
    ReloadDictionary(m_bUseExtDictionary ? m_edDictionary->toPlainText() : QString());
}

// An empty name selects the built-in dictionary, so callers need no separate case for it.
void MCPPOthers::ReloadDictionary(const QString& file)
{
    if (file.isEmpty())
        theDicomDictionary.Load();
    else
        theDicomDictionary.Load(file);
}

QString MCPPOthers::ChooseFile(const QString& subFolder, const QString& extension, const QString& filter)
{
    // The dialog starts in the sub-folder; the process's current folder is left alone.
    MCFileDialog dialog(true, extension, QString(), MCFileDialog::kHideReadOnly | MCFileDialog::kFileMustExist,
                        filter, this);
    // Joined without a separator, so the data folder has to end in '/': "/data/" and "Templates"
    // make "/data/Templates".
    dialog.m_strInitialDir = theApp.GetDataFolder() + subFolder;
    if (dialog.DoModal() != IDOK) return QString();
    // Callers treat the empty string returned on Cancel as no choice and leave their path as it
    // is.
    return dialog.GetPathName();
}

void MCPPOthers::OnSelectTemplate()
{
    const QString file = ChooseFile(QStringLiteral("Templates"), QStringLiteral("vdt"),
                                    QStringLiteral("Varlo DICOM Template (*.vdt)|*.vdt||"));
    if (file.isEmpty()) return;
    CDicomHeader header;
    // A trial read: the header is dropped on return and only its success matters. A file that
    // fails leaves the earlier path in the edit.
    if (header.ReadRawDataset(file))
        m_edTemplate->setPlainText(file);
    else
        VLShowMessage(QStringLiteral("Error in reading file.    "), MCMessageIcon::Error);
}

void MCPPOthers::OnSelectDictionary()
{
    const QString file = ChooseFile(QStringLiteral("Dictionaries"), QString(),
                                    QStringLiteral("Dictionary Files (*.dic,*.txt)|*.dic;*.txt||"));
    if (file.isEmpty()) return;
    // Loading is both the test and the effect, so a readable file is in use before OK. The edit
    // changes only on success.
    if (theDicomDictionary.Load(file))
        m_edDictionary->setPlainText(file);
    else
        VLShowMessage(QStringLiteral("The file could not be read.    "), MCMessageIcon::Error);
}

// Has no line for the video driver, because its check writes to the record on each click.
void MCPPOthers::OnOK()
{
    MCUserOptions& o = *g_pUserOptions;
    o.m_bUpsideDown = m_chkUpsideDown->isChecked();
    o.m_bSingleInstance = m_chkSingleInstance->isChecked();
    o.m_bCloseOldFiles = m_chkCloseOldFiles->isChecked();
    o.m_bUseSeriesTemplate = m_chkUseTemplate->isChecked();
    const QString templ = m_edTemplate->toPlainText();
    // The stored path is replaced only by a path in use. Turning the option off, or leaving the
    // edit empty, keeps the old name in the record, from which InitPage can offer it again.
    if (o.m_bUseSeriesTemplate && !templ.isEmpty()) o.m_strSeriesTemplateFile = templ;
    o.m_bUseExtDictionary = m_chkUseDictionary->isChecked();
    const QString dictionary = m_edDictionary->toPlainText();
    if (o.m_bUseExtDictionary && !dictionary.isEmpty()) o.m_strExtDictionaryFile = dictionary;
    // Uses the text shown, not the stored name: with the box ticked and no path, the built-in
    // dictionary is loaded although the record may still hold a name. It runs on each OK of a
    // shown page, even when nothing has changed.
    ReloadDictionary(o.m_bUseExtDictionary ? dictionary : QString());
    o.m_bUseSizesInDicomdir = m_chkUseSizes->isChecked();
}
