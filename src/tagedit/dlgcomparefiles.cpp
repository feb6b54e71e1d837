/*
 * Runs the dialog that loads two files and lists their tags side by side. A choice in a combo, a
 * dropped file or Browse leads to CompareFiles, which drops both loaded files, opens each side
 * again through OpenSide and refills the list. The dialog owns the two file objects and either may
 * be null; export and the detail dialogs need both. Rows hold only text and colours, so a later
 * action finds its elements by reading the tag back from column 0. FillCompareRows and its two
 * companions work on any compare list and take the contents from callbacks.
 */
#include "tagedit/dlgcomparefiles.h"

#include "dicom/dicomfile.h"
#include "platform/pathparts.h"
#include "tagedit/dlgcomparenumbers.h"
#include "tagedit/dlgcomparesq.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/smallcontrols.h"
#include "ui/taglist.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

QPushButton* MakeButton(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::number(id));
    // Keeps a focused button from becoming the one Enter presses; the constructor turns this back
    // on for Close alone.
    b->setAutoDefault(false);
    return b;
}

QWidget* FileDialogOwner(QWidget* fallback)
{
    QWidget* main = UiShell().MainWindow();
    return main ? main : fallback;
}

CDicomTag* FindRowTag(const MCListCtrl* list, int row, const CDicomHeader* file)
{
    // Undoes CompareTagText: "0008, 0018" in column 0 gives group 0x0008 and element 0x0018. The
    // result is null when this side has no file, the text does not scan or the file lacks the tag.
    // It points into the file, so it is good only as long as that file is loaded.
    unsigned group = 0, element = 0;
    if (!file || !ScanTagPrefix(list->GetItemText(row, 0), &group, &element)) return nullptr;
    return file->FindTag(static_cast<uint16_t>(group), static_cast<uint16_t>(element));
}

// The item of exactly this path, added (at its sorted place in a sorted combo) when missing.
int ExactComboItem(QComboBox* combo, const QString& path, bool sorted)
{
    // Compares the whole text and its case, so "a.dcm" finds neither "a.dcm2" nor "A.dcm".
    int index = combo->findText(path, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0) return index;
    index = combo->count();
    if (sorted)
        for (int i = 0; i < combo->count(); ++i)
            if (QString::compare(path, combo->itemText(i), Qt::CaseInsensitive) < 0) {
                // Stops before the first entry that sorts after the path, ignoring case as
                // FillCombo does: "b" goes to index 1 between "A" and "C". If none sorts after it,
                // the index stays at the count and the path is appended.
                index = i;
                break;
            }
    combo->insertItem(index, path);
    return index;
}
}  // namespace

void SetupCompareColumns(MCListCtrl* list)
{
    // The column numbers are a contract with FillCompareRows and CompareCellColor: 0 is the tag, 1
    // and 2 the left side, 3 and 4 the right.
    list->InsertColumn(0, QStringLiteral("Tag"), 95);
    list->InsertColumn(1, QStringLiteral("Length"), 70);
    list->InsertColumn(2, QStringLiteral("Value"), 240);
    list->InsertColumn(3, QStringLiteral("Length"), 70);
    list->InsertColumn(4, QStringLiteral("Value"), 240);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->SetGridLines();
}

void FillCompareRows(MCListCtrl* list, const std::vector<MCCompareRow>& rows,
                     const std::function<QStringList(const CDicomTag&, bool left)>& sideCells,
                     const std::function<MCCompareState(const MCCompareRow&)>& state)
{
    // Repainting is held back while the rows go in, as a file can have very many; it must be
    // turned on again at the end or the list would stay frozen.
    list->setUpdatesEnabled(false);
    int r = 0;
    for (const MCCompareRow& row : rows) {
        const CDicomTag* e = row.Any();
        list->InsertItem(r, CompareTagText(e->GetGroup(), e->GetElement()));
        if (row.left) {
            const QStringList cells = sideCells(*row.left, true);
            // value() yields an empty string when the callback returns fewer than two texts, where
            // at() would need the index to exist.
            list->SetItemText(r, 1, cells.value(0));
            list->SetItemText(r, 2, cells.value(1));
        }
        if (row.right) {
            const QStringList cells = sideCells(*row.right, false);
            list->SetItemText(r, 3, cells.value(0));
            list->SetItemText(r, 4, cells.value(1));
        }
        const MCCompareState s = state(row);
        QTreeWidgetItem* item = list->topLevelItem(r);
        for (int c = 0; c < 5; ++c) {
            item->setBackground(c, CompareCellColor(s, c));
            // The backgrounds are fixed light colours, so the text is fixed too; a dark theme's
            // light text would be hard to read on them.
            item->setForeground(c, QColor(Qt::black));
        }
        ++r;
    }
    list->setUpdatesEnabled(true);
}

void ClearCompareRowStates(MCListCtrl* list, QPushButton* button)
{
    // A selected row would be drawn in the selection colour and hide its state colour, so no row
    // is left selected or current. The focus goes to the button to keep it off the list.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    button->setFocus();
}

MCDlgCompareFiles::MCDlgCompareFiles(QWidget* parent)
    : QDialog(parent, kDialogFlags),
      m_comboLeft(new MCDropFilesCombo(this)),
      m_comboRight(new MCDropFilesCombo(this)),
      m_list(new MCTagList(this)),
      m_btnClose(MakeButton(this, "Close", IDOK)),
      m_btnExport(MakeButton(this, "Export to HTML file...", 1165))
{
    setWindowTitle(QStringLiteral("Compare Files"));
    setObjectName(QString::number(kResource));
    m_comboLeft->setObjectName(QStringLiteral("1368"));
    m_comboRight->setObjectName(QStringLiteral("1369"));
    m_list->setObjectName(QStringLiteral("1010"));
    for (MCDropFilesCombo* combo : {m_comboLeft, m_comboRight}) {
        // The path cannot be typed, so it comes from the list, a drop or Browse.
        combo->lineEdit()->setReadOnly(true);
        combo->DragAcceptFiles(true);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(20);
        connect(combo, &MCDropFilesCombo::command, this, [this](int id) {
            if (id == ID_DROPFILES_CHANGED) CompareFiles();
        });
    }
    QPushButton* browseLeft = MakeButton(this, "...", 1370);
    QPushButton* browseRight = MakeButton(this, "...", 1371);
    for (QPushButton* b : {browseLeft, browseRight}) b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    QPushButton* help = MakeButton(this, "Help...", 1367);
    m_btnClose->setDefault(true);
    m_btnClose->setAutoDefault(true);
    SetupCompareColumns(m_list);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* top = new QHBoxLayout;
    top->addWidget(m_comboLeft, 1);
    top->addWidget(browseLeft);
    top->addSpacing(12);
    top->addWidget(m_comboRight, 1);
    top->addWidget(browseRight);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_btnClose);
    bottom->addWidget(m_btnExport);
    bottom->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(900, 540);

    connect(browseLeft, &QPushButton::clicked, this, &MCDlgCompareFiles::OnBrowseLeft);
    connect(browseRight, &QPushButton::clicked, this, &MCDlgCompareFiles::OnBrowseRight);
    connect(m_btnExport, &QPushButton::clicked, this, &MCDlgCompareFiles::OnExportHtml);
    connect(help, &QPushButton::clicked, this, &MCDlgCompareFiles::OnHelp);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The first click of a double click arrives here before the double click does. OnClick stores
    // the row and clears the selection, which is why OnDblClk relies on m_nRow and not on the
    // selection.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnClick(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblClk(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this] { OnRClick(); });
}

MCDlgCompareFiles::~MCDlgCompareFiles()
{
    // Either pointer may be null, which delete accepts.
    delete m_pLeftFile;
    delete m_pRightFile;
}

int MCDlgCompareFiles::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void MCDlgCompareFiles::OnInitDialog()
{
    // Running the same dialog again keeps its combos and loaded files instead of starting over.
    if (m_bInitialised) return;
    m_bInitialised = true;
    m_btnExport->setEnabled(false);
    m_recentLeft.Load();
    m_recentRight.Load();
    FillCombo(true);
    FillCombo(false);
}

void MCDlgCompareFiles::FillCombo(bool left)
{
    MCDropFilesCombo* combo = left ? m_comboLeft : m_comboRight;
    QStringList items = (left ? m_recentLeft : m_recentRight).NewestFirst();
    // The right combo is sorted and the left one stays newest first; Browse passes !left to
    // ExactComboItem to keep to the same order.
    if (!left) items.sort(Qt::CaseInsensitive);
    combo->clear();
    combo->addItems(items);
    // Filling an empty combo selects its first item, which would show a path that nobody chose.
    combo->setCurrentIndex(-1);
}

CDicomFile* MCDlgCompareFiles::OpenSide(const QString& path, bool left)
{
    if (path.isEmpty()) return nullptr;
    MCRecentList& recent = left ? m_recentLeft : m_recentRight;
    // A file that has gone is also taken out of the recent list, and refilling the combo clears
    // the shown choice. The other side is not affected.
    if (!QFileInfo::exists(path)) {
        UiShell().ShowError(this, QStringLiteral("File could not be found    "));
        recent.Remove(path);
        FillCombo(left);
        return nullptr;
    }
    auto* file = new CDicomFile;
    // A file that exists but does not decode keeps its place in the recent list and in the combo;
    // the side just counts as not loaded.
    if (!file->OpenAndDecode(path, false)) {
        delete file;
        return nullptr;
    }
    // Only a file that was opened gets here. The caller takes ownership of the returned object.
    recent.Add(path);
    return file;
}

void MCDlgCompareFiles::CompareFiles()
{
    MCWaitCursor wait;
    m_strLeftPath.clear();
    m_strRightPath.clear();
    delete m_pLeftFile;
    delete m_pRightFile;
    // Both are null before OpenSide runs, since it can show a message and anything handled
    // meanwhile must not meet a deleted file.
    m_pLeftFile = m_pRightFile = nullptr;
    // The text the combo shows: its chosen item, or the name of a file dropped on it.
    m_strLeftPath = m_comboLeft->currentText();
    m_strRightPath = m_comboRight->currentText();
    m_pLeftFile = OpenSide(m_strLeftPath, true);
    m_pRightFile = OpenSide(m_strRightPath, false);
    // Called even when a side failed: one loaded file is listed alone, and with none the list is
    // just emptied.
    MergeTagLists(m_pLeftFile, m_pRightFile);
    m_btnExport->setEnabled(m_pLeftFile && m_pRightFile);
}

void MCDlgCompareFiles::MergeTagLists(CDicomFile* left, CDicomFile* right)
{
    m_list->DeleteAllItems();
    // The stored row is an index into the rows just deleted.
    m_nRow = -1;
    if (!left && !right) return;
    const QString leftCharset = left ? left->GetSpecificCharacterSet() : QString();
    const QString rightCharset = right ? right->GetSpecificCharacterSet() : QString();
    const bool both = left && right;
    // The leading :: picks the free function; without it the name would mean this member. The
    // callbacks hold references to locals, which is fine because FillCompareRows calls them only
    // before it returns.
    FillCompareRows(
        m_list, ::MergeTagLists(left ? &left->GetTagList() : nullptr, right ? &right->GetTagList() : nullptr),
        [&](const CDicomTag& e, bool isLeft) {
            return QStringList{CompareLengthText(e),
                               CompareListValueText(e.GetValueText(isLeft ? leftCharset : rightCharset))};
        },
        [&](const MCCompareRow& row) {
            // The elements are compared only when both files are loaded and both have the tag; for
            // other rows the verdict stays false and CompareRowState does not look at it.
            const bool equal = both && row.left && row.right &&
                               CDicomFile::CompareTags(left, row.left, right, row.right);
            return CompareRowState(both, row.left, row.right, equal);
        });
}

MCCompareState MCDlgCompareFiles::RowState(int row) const
{
    // The state is worked out anew from the row's tag text, as the list stores no state of its
    // own.
    CDicomTag* left = FindRowTag(m_list, row, m_pLeftFile);
    CDicomTag* right = FindRowTag(m_list, row, m_pRightFile);
    const bool both = m_pLeftFile && m_pRightFile;
    const bool equal = both && CDicomFile::CompareTags(m_pLeftFile, left, m_pRightFile, right);
    return CompareRowState(both, left, right, equal);
}

void MCDlgCompareFiles::Browse(bool left)
{
    const QString current = left ? m_strLeftPath : m_strRightPath;
    MCFileDialog dialog(true, QString(), GetFileNamePart(current), MCFileDialog::kHideReadOnly,
                        QStringLiteral("All Files (*.*)|*.*||"), FileDialogOwner(this));
    dialog.m_strInitialDir = GetFolderPart(current);
    // Cancelling leaves both files and the list as they are.
    if (dialog.DoModal() != IDOK) return;
    const QString path = dialog.GetPathName();
    MCDropFilesCombo* combo = left ? m_comboLeft : m_comboRight;
    // Exactly this path: a longer name that begins with it, or one that differs in case, is
    // another file.
    combo->setCurrentIndex(ExactComboItem(combo, path, !left));
    // Both files are read again, even if the path chosen is the one already shown, so changes on
    // disk are picked up.
    CompareFiles();
}

void MCDlgCompareFiles::OnExportHtml()
{
    MCFileDialogSimple dialog(false, QStringLiteral("html"), QStringLiteral("comparison.html"),
                              MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                              QStringLiteral("HTML File (*.html)|*.html||"), FileDialogOwner(this));
    if (dialog.DoModal() != IDOK) return;
    // The report is built from the loaded files and not from the list, so long values appear in
    // full rather than cut to 8191 characters.
    if (!WriteComparisonHtml(dialog.GetPathName(), m_strLeftPath, m_strRightPath, m_pLeftFile, m_pRightFile))
        UiShell().ShowError(this, QStringLiteral("File creation error"));
}

void MCDlgCompareFiles::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kResource)); }

void MCDlgCompareFiles::OnClick()
{
    QTreeWidgetItem* item = m_list->selectedItems().value(0);
    // The row has to be read before the selection is cleared below; a click that leaves nothing
    // selected stores -1.
    m_nRow = item ? m_list->indexOfTopLevelItem(item) : -1;
    ClearCompareRowStates(m_list, m_btnClose);
}

// Only the highlight goes; the row stored by the last left click stays.
void MCDlgCompareFiles::OnRClick() { ClearCompareRowStates(m_list, m_btnClose); }

void MCDlgCompareFiles::OnDblClk()
{
    if (m_pLeftFile && m_pRightFile && m_nRow >= 0) {
        CDicomTag* left = FindRowTag(m_list, m_nRow, m_pLeftFile);
        CDicomTag* right = FindRowTag(m_list, m_nRow, m_pRightFile);
        const auto isSQ = [](const CDicomTag* e) { return e && e->GetVR() == QLatin1String("SQ"); };
        // One sequence is enough for the sequence dialog. Either pointer can be null here: a row
        // with an SQ element on the left alone opens it with a null right side.
        if (isSQ(left) || isSQ(right)) {
            MCDlgCompareSQ dialog(left, right);
            dialog.exec();
        } else {
            MCDlgCompareNumbers dialog(left, right);
            dialog.exec();
        }
    }
    ClearCompareRowStates(m_list, m_btnClose);
    // Forgetting the row means the next double click needs a fresh click to name one.
    m_nRow = -1;
}
