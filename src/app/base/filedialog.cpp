/*
 * Builds the program's file dialogs on Qt's own dialog widgets. The base turns a '|'-separated
 * filter and a set of flags into QFileDialog settings; DoModal applies them through Prepare, runs
 * the dialog and keeps the chosen paths only on acceptance. The preview dialog adds a pane at the
 * side: each change of the file name box resets it, builds a preview from the typed names and
 * fills in texts, thumbnail, memory figure and header button. The program's current folder follows
 * the dialog while the user browses.
 */
#include "app/base/filedialog.h"

#include "app/base/profile.h"
#include "app/base/shelldialogs.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "media/filedialogtext.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "app/base/favorites.h"
#include "app/base/filepreview.h"
#include "ui/smallcontrols.h"
#include "ui/waitcursor.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kShowPreview = QStringLiteral("ShowPreview");

}  // namespace

// ---------------------------------------------------------------- MCFileDialogBase

MCFileDialogBase::MCFileDialogBase(bool bOpenFileDialog, const QString& defaultExtension, const QString& fileName,
                                   int flags, const QString& filter, QWidget* parent)
    : QFileDialog(parent), m_nFlags(flags), m_bOpen(bOpenFileDialog), m_strDefaultExtension(defaultExtension),
      m_strFileName(fileName), m_nameFilters(ParseFilter(filter))
{
    // The panes live in the dialog's own layout, which a desktop's native dialog has not.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Must come after the option above, because the button is placed beside a child widget that
    // only Qt's own dialog has.
    AddFavoritesButton(this);
    // Qt's default column widths cut sizes, types and dates short.
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Each of columns 1 to 3 gets the width of a long sample text plus 24 pixels; column 0,
        // the name, is left alone.
        const QFontMetrics fm = details->fontMetrics();
        const char* samples[] = {"9999.99 KiB", "JPEG-2000 codestream", "23 Nov 2019 12:00:00"};
        for (int column = 1; column <= 3; ++column)
            details->header()->resizeSection(column, fm.horizontalAdvance(QLatin1String(samples[column - 1])) + 24);
    }
    // The folder the dialog shows is the program's current folder, as the favourites and
    // relative names expect.
    connect(this, &QFileDialog::directoryEntered, this, [](const QString& folder) { SetCurrentFolderPath(folder); });
}

// Turns "Images|*.dcm;*.*||" into the single entry "Images (*.dcm *)": the text splits into
// description and pattern pairs, and the empty description of the second pair ends the loop.
QStringList MCFileDialogBase::ParseFilter(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split('|');
    // The i + 1 bound drops a last description that has no pattern part.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty())
            break;   // "||" ends the list
        QStringList patterns;
        for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");   // every file, also names without an extension
            // Checked after the replacement above, so "*.*;*" yields one "*".
            if (!p.isEmpty() && !patterns.contains(p))
                patterns << p;
        }
        // A description whose pattern part is blank shows every file.
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << description + QStringLiteral(" (") + patterns.join(' ') + ')';
    }
    return out;
}

// Looks the box up by the object name Qt gives it; the result may be null, so callers test it.
QLineEdit* MCFileDialogBase::FileNameBox() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// Applies the members at the start of each run, so values set between construction and DoModal
// still count. Clearing the paths first keeps a cancelled run from returning those of an earlier
// one.
void MCFileDialogBase::Prepare()
{
    m_paths.clear();
    if (!m_strTitle.isEmpty())
        setWindowTitle(m_strTitle);
    setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_bOpen)
        setFileMode((m_nFlags & kAllowMultiSelect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        setFileMode(QFileDialog::AnyFile);
    // The descriptions carry their patterns already: show them as written.
    setOption(QFileDialog::HideNameFilterDetails, true);
    // The flag asks for the prompt while Qt's option turns it off, hence the negation.
    setOption(QFileDialog::DontConfirmOverwrite, !(m_nFlags & kOverwritePrompt));
    // The read-only flag takes effect only when kHideReadOnly is not set with it.
    setOption(QFileDialog::ReadOnly, (m_nFlags & kReadOnly) && !(m_nFlags & kHideReadOnly));
    if (!m_nameFilters.isEmpty())
        setNameFilters(m_nameFilters);
    if (!m_strDefaultExtension.isEmpty())
        setDefaultSuffix(m_strDefaultExtension);
    // The folder is set before selectFile so that a relative file name is taken in the folder
    // being opened.
    setDirectory(m_strInitialDir.isEmpty() ? GetCurrentFolderPath() : m_strInitialDir);
    if (!m_strFileName.isEmpty())
        selectFile(m_strFileName);
}

int MCFileDialogBase::DoModal()
{
    Prepare();
    // Cancelling does not restore the current folder, which has already followed the folders the
    // user entered.
    if (exec() != QDialog::Accepted)
        return IDCANCEL;
    m_paths = selectedFiles();
    SetCurrentFolderPath(directory().absolutePath());
    // An accepted dialog without files counts as cancelled, so IDOK means at least one path.
    return m_paths.isEmpty() ? IDCANCEL : IDOK;
}

// ---------------------------------------------------------------- MCFileDialog

MCFileDialog::MCFileDialog(bool bOpenFileDialog, const QString& defaultExtension, const QString& fileName, int flags,
                           const QString& filter, QWidget* parent)
    : MCFileDialogBase(bOpenFileDialog, defaultExtension, fileName, flags, filter, parent)
{
    QWidget* pane = BuildPreviewPane();
    // The pane takes a new column to the right of Qt's widgets and spans all rows. Without a grid
    // layout it is only hidden: its widgets still exist, so the other methods can use them
    // untested.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    else
        pane->hide();
    // Needs the two labels that BuildPreviewPane has created.
    m_pMemory = std::make_unique<MCMemoryIndicator>(m_pRequired, m_pAvailable, this);

    ResetPreview();
    m_pEnableIcons->setChecked(AppShell().GetProfile().GetProfileInt(kSettings, kShowPreview, 1) != 0);
    m_pViewHeader->setEnabled(false);
    m_pMemory->RefreshAvailable();

    // Connected before Prepare runs, so a file name selected there gets its preview too.
    if (QLineEdit* box = FileNameBox())
        connect(box, &QLineEdit::textChanged, this, &MCFileDialog::OnFileNameChange);
    // clicked is emitted for user action only, so the setChecked above starts no preview. A click
    // rebuilds the preview for the names already in the box.
    connect(m_pEnableIcons, &QCheckBox::clicked, this, &MCFileDialog::OnFileNameChange);
}

MCFileDialog::~MCFileDialog()
{
    // The check box still exists here, as Qt deletes child widgets later, in the base destructor.
    // The setting is saved after a cancelled dialog as well.
    AppShell().GetProfile().WriteProfileInt(kSettings, kShowPreview, m_pEnableIcons->isChecked() ? 1 : 0);
}

QWidget* MCFileDialog::BuildPreviewPane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("previewPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);

    m_pEnableIcons = new QCheckBox(QStringLiteral("Enable Icons"), pane);
    m_pEnableIcons->setObjectName(QStringLiteral("1753"));
    m_pPreview = new MCPreviewButton(pane);
    m_pPreview->setObjectName(QStringLiteral("1228"));
    m_pPreview->setFlat(true);
    m_pPreview->setFixedSize(MCFilePreview::kThumbnailSize, MCFilePreview::kThumbnailSize);
    m_pViewHeader = new QPushButton(QStringLiteral("View Header..."), pane);
    m_pViewHeader->setObjectName(QStringLiteral("1748"));
    connect(m_pViewHeader, &QPushButton::clicked, this, &MCFileDialog::ShowHeader);

    // Makes one value label; wrapping lets a long value grow downwards within the pane's fixed
    // width.
    const auto value = [pane](const char* id) {
        auto* label = new QLabel(pane);
        label->setObjectName(QString::fromLatin1(id));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        return label;
    };
    auto* memory = new QGroupBox(pane);
    auto* memoryColumn = new QVBoxLayout(memory);
    memoryColumn->addWidget(new QLabel(QStringLiteral("Memory required:"), memory));
    m_pRequired = value("1635");
    memoryColumn->addWidget(m_pRequired);
    memoryColumn->addWidget(new QLabel(QStringLiteral("Memory available:"), memory));
    m_pAvailable = value("1634");
    memoryColumn->addWidget(m_pAvailable);
    // The blinking figure keeps its room when it is blank.
    m_pRequired->setMinimumHeight(m_pRequired->fontMetrics().height());

    auto* header = new QGroupBox(pane);
    auto* headerColumn = new QVBoxLayout(header);
    m_pPatientName = value("1750");
    m_pStudyId = value("1751");
    m_pDate = value("1752");
    m_pModality = value("1022");
    m_pFrames = value("1030");
    m_pSize = value("1433");
    for (QLabel* line : {m_pPatientName, m_pStudyId, m_pDate, m_pModality, m_pFrames, m_pSize})
        headerColumn->addWidget(line);

    column->addWidget(m_pEnableIcons);
    column->addWidget(m_pPreview, 0, Qt::AlignHCenter);
    column->addWidget(m_pViewHeader);
    column->addWidget(memory);
    column->addWidget(header);
    column->addStretch(1);
    pane->setFixedWidth(m_pPreview->width() + 40);
    return pane;
}

QPixmap MCFileDialog::PlaceholderBitmap()
{
    Q_INIT_RESOURCE(icons);
    const int size = MCFilePreview::kThumbnailSize;
    QPixmap pixmap = QIcon(QStringLiteral(":/icons/file_preview.svg")).pixmap(size, size);
    // When the icon cannot be loaded, a black square of the same size takes its place, so the
    // button still gets a picture.
    if (pixmap.isNull()) {
        pixmap = QPixmap(size, size);
        pixmap.fill(Qt::black);
    }
    return pixmap;
}

void MCFileDialog::ShowTexts(const MCFilePreviewTexts& t)
{
    m_pPatientName->setText(t.patientName);
    m_pSize->setText(t.size);
    m_pDate->setText(t.date);
    m_pModality->setText(t.modality);
    m_pStudyId->setText(t.studyId);
    m_pFrames->setText(t.frames);
}

// Touches only the texts, the required memory and the picture; the header button and the selected
// names are left to the caller.
void MCFileDialog::ResetPreview()
{
    ShowTexts(MCFilePreviewTexts::Reset());
    m_pRequired->clear();
    m_pPreview->SetBitmap(PlaceholderBitmap());
}

// Runs for each change of the name box and each click on the check box. Everything shown for the
// previous names is reset first, so the early returns below leave the header button disabled.
void MCFileDialog::OnFileNameChange()
{
    ResetPreview();
    m_pViewHeader->setEnabled(false);
    m_selectedNames.clear();
    m_pMemory->Clear();
    const QLineEdit* box = FileNameBox();
    const QString text = box ? box->text() : QString();
    if (text.isEmpty())
        return;
    const MCWaitCursor wait;
    m_selectedNames = CollectSelectedNames(text);
    // The names are relative to the folder the dialog shows.
    const QDir folder = directory();
    QStringList paths;
    for (const QString& name : m_selectedNames)
        paths << folder.filePath(name);
    const MCFilePreview preview = MCFilePreview::Build(paths, m_pEnableIcons->isChecked());

    ShowTexts(preview.texts);
    // Without a thumbnail the placeholder set by ResetPreview stays.
    if (!preview.thumbnail.isNull())
        m_pPreview->SetBitmap(QPixmap::fromImage(preview.thumbnail));
    // Other kinds end here, with texts and perhaps a thumbnail but no memory figure or header.
    if (preview.kind != MCFilePreview::Kind::Dicom)
        return;
    m_pHeader = preview.header;
    if (!preview.headerRead)
        return;
    // With several names selected, the first path goes with the header; value() gives an empty
    // string instead of failing on an empty list.
    m_strHeaderFileName = paths.value(0);
    m_pMemory->SetRequired(preview.requiredMB);
    // Needs both a header and an installed viewer function, the same two conditions ShowHeader
    // tests.
    m_pViewHeader->setEnabled(m_pHeader && bool(VLShellDialogs().viewFileHeader));
}

void MCFileDialog::ShowHeader()
{
    // Disabled whenever no header was read, so the view always has one.
    if (m_pHeader && VLShellDialogs().viewFileHeader)
        VLShellDialogs().viewFileHeader(*m_pHeader, m_strHeaderFileName, this);
}

// Accepting and cancelling both end here, so the memory indicator stops before the dialog closes
// either way.
void MCFileDialog::done(int result)
{
    m_pMemory->Stop();
    MCFileDialogBase::done(result);
}

// ---------------------------------------------------------------- MCFileDialogSimple

MCFileDialogSimple::MCFileDialogSimple(bool bOpenFileDialog, const QString& defaultExtension,
                                       const QString& fileName, int flags, const QString& filter, QWidget* parent)
    : MCFileDialogBase(bOpenFileDialog, defaultExtension, fileName, flags, filter, parent)
{
}

// The caption follows the base set-up, which chooses between open and save mode, on which Qt's
// default button text depends. An empty caption keeps that default.
void MCFileDialogSimple::Prepare()
{
    MCFileDialogBase::Prepare();
    if (!m_strOkCaption.isEmpty())
        setLabelText(QFileDialog::Accept, m_strOkCaption);
}
