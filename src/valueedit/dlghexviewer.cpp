/*
 * Shows a DICOM file twice at once, as a tree of its elements and as raw bytes in a hex window,
 * and keeps the two in step. OpenFile parses the path, reads the same file again as bytes, then
 * has BuildTree flatten the elements into byte ranges, one tree item for each range. A change of
 * the current tree item fills the property rows and highlights the range. A click on a byte looks
 * up a range and only moves the current item, so both directions end in ShowElement. The hex
 * window displays the dialog's own buffer, so it must be detached before that buffer is freed.
 */
#include "valueedit/dlghexviewer.h"

#include "dicom/dicomfile.h"
#include "dicom/encoding.h"
#include "platform/memory.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/listctrl.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/hexfileio.h"
#include "valueedit/wndhexeditor.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// The length field value with which DICOM marks an undefined length; the true extent then has to
// be measured.
constexpr uint32_t kUndefined = 0xFFFFFFFFu;
// Same order as the PropertyRow enum, which indexes the value texts put beside these names.
const char* const kPropertyNames[] = {"Tag", "Description", "VR", "Tag Offset", "Data Offset", "Data Size",
                                      "Data Value"};
constexpr int kPropertyRows = 7;

bool IsItem(const CDicomTag* e) { return e->GetGroup() == 0xFFFE && e->GetElement() == 0xE000; }

// Appends e and then, by recursion, its contents. Parsed elements keep the offset of their value,
// so the start of the tag is found by stepping back over a header whose size depends on the
// encoding.
void AddEntries(CDicomFile& file, CDicomTag* e, int depth, bool explicitVR, uint64_t fileLength,
                std::vector<MCHexViewerEntry>& out)
{
    if (!e) return;
    const bool item = IsItem(e);
    // The file meta group is explicit VR whatever the data set's encoding.
    const bool explicitHere = e->GetGroup() == 0x0002 ? true : explicitVR;
    // An item has a 4-byte tag and a 4-byte length. Explicit VR takes 8 bytes, or 12 where the VR
    // has a 4-byte length field; implicit VR takes 8. With a value at offset 340, a 12-byte header
    // puts the tag at 328.
    const uint64_t header = item ? 8 : (explicitHere && e->UsesLongLength() ? 12 : 8);
    MCHexViewerEntry entry;
    entry.element = e;
    entry.depth = depth;
    const uint64_t value = e->GetValueOffset();
    // The offsets are unsigned, so a value offset smaller than the header must not be subtracted
    // from; it gives 0.
    entry.tagOffset = value >= header ? value - header : 0;
    const uint32_t length = e->GetFileValueLength();
    entry.undefinedLength = length == kUndefined;
    if (entry.undefinedLength) {
        // Measured in the encoding the element was read with, without storing lengths.
        const bool saved = file.m_bExplicitVR;
        // The measuring calls take the encoding from the file object, not from an argument, so the
        // flag is switched for the call and put back straight after.
        file.m_bExplicitVR = explicitHere;
        const uint64_t size = item ? file.MeasureItem(e) : file.MeasureElement(e);
        file.m_bExplicitVR = saved;
        // The measured size counts from the tag and end is inclusive: a tag at 100 with a size of
        // 50 ends at 149.
        entry.end = entry.tagOffset + size - 1;
    } else {
        entry.end = value + length - 1;   // a zero length leaves the header alone
    }
    // A fileLength of 0 turns the limit off. In a file of 1000 bytes, an element at 900 claiming
    // to end at 1500 ends at 999; the max keeps end from falling before tagOffset.
    if (fileLength && entry.end >= fileLength)
        entry.end = std::max(entry.tagOffset, fileLength - 1);
    // Parents go in before their children. BuildTree depends on this order to find the parent of
    // an entry from its depth alone.
    out.push_back(entry);
    // The contents of a UN sequence are implicit VR.
    const bool childExplicit = !item && e->GetVR() == QLatin1String("UN") ? false : explicitHere;
    for (CDicomTag* child : e->m_Items) AddEntries(file, child, depth + 1, childExplicit, fileLength, out);
}

// The object name carries the control id as text. Auto-default is off so that Enter does not press
// whichever button has the focus last, but goes to the one set as default.
QPushButton* MakeButton(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

std::vector<MCHexViewerEntry> HexViewerEntries(CDicomFile& file, uint64_t fileLength)
{
    std::vector<MCHexViewerEntry> entries;
    // Taken once for all top-level elements, because AddEntries changes the flag on the file for a
    // while when it measures.
    const bool explicitVR = file.m_bExplicitVR;
    for (CDicomTag* e : file.GetTagList()) AddEntries(file, e, 0, explicitVR, fileLength, entries);
    return entries;
}

int HexViewerEntryAt(const std::vector<MCHexViewerEntry>& entries, uint64_t byte)
{
    // The search is linear and both ends are inclusive. As a parent precedes its contents, a byte
    // inside a sequence's range yields the outermost sequence.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].tagOffset <= byte && byte <= entries[i].end) return static_cast<int>(i);
    return -1;
}

bool HexViewerOffsetsAreInflated(const CDicomFile& file)
{
    // Element (0002,0010) holds the transfer syntax UID. With the deflated syntax the parser's
    // offsets count bytes of the decompressed data set.
    return TransferSyntaxOf(file.FindTag(0x0002, 0x0010)) == kDeflatedExplicitVRLittleEndian;
}

MCDlgHexViewer::MCDlgHexViewer(QWidget* parent)
    : QDialog(parent, kDialogFlags),
      m_tree(new QTreeWidget(this)),
      m_listProperties(new MCListCtrl(this)),
      m_comboFile(new MCDropFilesCombo(this)),
      m_wndHex(new MCWndHexEditor),
      m_lblSize(new QLabel(this))
{
    setWindowTitle(QStringLiteral("DICOM Hexadecimal Viewer"));
    setObjectName(QString::number(kResource));
    auto* lblFile = new QLabel(QStringLiteral("File : "), this);
    lblFile->setObjectName(QStringLiteral("33098"));
    m_lblSize->setObjectName(QStringLiteral("33097"));
    m_comboFile->setObjectName(QStringLiteral("33055"));
    // A path cannot be typed here; it is chosen from the list, dropped, or set by Browse.
    m_comboFile->lineEdit()->setReadOnly(true);
    m_comboFile->DragAcceptFiles(true);
    m_comboFile->setMinimumContentsLength(48);
    m_comboFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_tree->setObjectName(QStringLiteral("33180"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setDragEnabled(false);
    m_tree->setMinimumWidth(260);
    // Long names scroll sideways instead of being cut.
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_listProperties->setObjectName(QStringLiteral("33044"));
    QPushButton* browse = MakeButton(this, "Browse...", 33076);
    QPushButton* close = MakeButton(this, "Close", IDOK);
    close->setDefault(true);
    QPushButton* help = MakeButton(this, "Help", 33071);

    // Seven property rows banded grey and white.
    m_listProperties->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listProperties->header()->setSectionsClickable(false);
    m_listProperties->InsertColumn(0, QStringLiteral("Property"), 120);
    m_listProperties->InsertColumn(1, QStringLiteral("Value"), 360);
    for (int row = 0; row < kPropertyRows; ++row) {
        m_listProperties->InsertItem(row, QString::fromLatin1(kPropertyNames[row]));
        QTreeWidgetItem* item = m_listProperties->topLevelItem(row);
        for (int c = 0; c < 2; ++c) {
            item->setBackground(c, row % 2 == 0 ? QColor(224, 224, 224) : QColor(Qt::white));
            item->setForeground(c, QColor(Qt::black));
        }
    }
    // Exactly high enough for the header and seven rows. It has to follow the loop above, since
    // the row height is taken from row 0.
    m_listProperties->setFixedHeight(kPropertyRows * m_listProperties->sizeHintForRow(0) +
                                     m_listProperties->header()->sizeHint().height() +
                                     2 * m_listProperties->frameWidth() + 2);

    auto* top = new QHBoxLayout;
    top->addWidget(lblFile);
    top->addWidget(m_comboFile, 1);
    top->addWidget(browse);

    auto* right = new QVBoxLayout;
    right->addWidget(m_listProperties);
    right->addWidget(m_wndHex, 1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_tree);
    middle->addLayout(right, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_lblSize, 1);
    bottom->addWidget(close);
    bottom->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(1000, 640);

    connect(m_comboFile, &MCDropFilesCombo::command, this, [this](int id) {
        if (id == ID_DROPFILES_CHANGED) OpenFile();
    });
    connect(browse, &QPushButton::clicked, this, &MCDlgHexViewer::OnBrowse);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, &MCDlgHexViewer::OnHelp);
    // This also fires when SelectElementAt sets the current item, which is how a click in the
    // bytes gets its properties and highlight.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowElement(item); });
    connect(m_wndHex, &MCWndHexEditor::command, this, [this](int id) {
        if (id == ID_HEXEDIT_CARET) SelectElementAt(m_wndHex->m_model.m_nCaret);
    });
    UpdateData();
}

MCDlgHexViewer::~MCDlgHexViewer()
{
    // The child widgets are destroyed after this body has run, so the hex window must let go of
    // the block before it is freed.
    m_wndHex->SetData(nullptr, 0, true);
    HexFreeBlock(m_pBuffer);
    delete m_pFile;
}

int MCDlgHexViewer::exec()
{
    // Initialisation runs once, on the first call, and its failure returns -1 without opening the
    // dialog.
    if (!m_bInitialised) {
        m_bInitialised = true;
        if (!OnInitDialog()) return -1;
    }
    return QDialog::exec();
}

// There is no Cancel: however the dialog is closed, the result is IDOK unless initialisation
// failed.
int MCDlgHexViewer::DoModal() { return exec() < 0 ? -1 : IDOK; }

bool MCDlgHexViewer::OnInitDialog()
{
    m_recent.Load();
    FillCombo();
    if (!m_wndHex->Create(this, false)) {
        UiShell().ShowError(this, QStringLiteral("I cannot create editor window    "));
        return false;
    }
    return true;
}

void MCDlgHexViewer::FillCombo()
{
    m_comboFile->clear();
    m_comboFile->addItems(m_recent.NewestFirst());
    // Adding items to an empty combo selects the first one; clearing the selection avoids naming a
    // file that is not loaded.
    m_comboFile->setCurrentIndex(-1);
}

void MCDlgHexViewer::UpdateData() { m_lblSize->setText(m_strSize); }

// Drops the loaded file in dependency order: the window before its bytes, and the file together
// with the entries that point at its elements. Only the size text is reset here; the label follows
// at the next UpdateData.
void MCDlgHexViewer::Empty()
{
    m_wndHex->SetData(nullptr, 0, true);
    HexFreeBlock(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBufferLength = 0;
    delete m_pFile;
    m_pFile = nullptr;
    m_entries.clear();
    // Emptied before the tree, because clearing the tree can signal a change of current item;
    // ShowElement then finds no match and leaves m_entries alone.
    m_items.clear();
    m_hRoot = nullptr;
    m_tree->clear();
    m_strSize = QStringLiteral("Size : 0");
}

// Unloads everything before the message appears. With forget set, the path also leaves the recent
// list and the combo is refilled without it; memory errors do not set it, as the file may open
// later.
void MCDlgHexViewer::Fail(const QString& message, bool forget, const QString& path)
{
    Empty();
    UiShell().ShowError(this, message);
    if (forget) {
        m_recent.Remove(path);
        FillCombo();
    }
}

void MCDlgHexViewer::OpenFile()
{
    MCWaitCursor wait;
    const int index = m_comboFile->currentIndex();
    // The combo is read before any failure can refill it and lose the selection.
    m_strPath = index >= 0 ? m_comboFile->itemText(index) : m_comboFile->currentText();
    Empty();
    if (!m_strPath.isEmpty()) {
        const QString path = m_strPath;
        // Held locally until the parse succeeds, so the failing branches delete it themselves.
        // Once it is in m_pFile, Empty deletes it.
        auto* file = new CDicomFile;
        // Sizes are 64-bit: a file the parse and the window's bytes cannot both hold is
        // refused before either is read, never shown cut.
        if (!FitsInMemoryTwice(static_cast<uint64_t>(QFileInfo(path).size()))) {
            delete file;
            Fail(QStringLiteral("Memory allocation error    "), false, path);
        } else if (!file->OpenAndDecode(path, false)) {
            delete file;
            Fail(QStringLiteral("Invalid DICOM file    "), true, path);
        } else {
            m_pFile = file;
            const MCHexFileRead read = ReadFileForHexEditor(path);
            switch (read.status) {
            case MCHexFileStatus::Loaded:
                m_pBuffer = read.data;
                m_nBufferLength = read.length;
                m_wndHex->SetData(m_pBuffer, m_nBufferLength, true);
                if (m_wndHex->m_model.m_pData != m_pBuffer) {   // no memory for the window's copy
                    Fail(QStringLiteral("Memory allocation error    "), false, path);
                    break;
                }
                // Only a file that was parsed, read and accepted by the window is remembered.
                m_recent.Add(path);
                m_strSize = QStringLiteral("Size : %1").arg(m_nBufferLength);
                // Needs m_pFile and m_nBufferLength, both set above; the length limits the ranges.
                BuildTree();
                break;
            case MCHexFileStatus::Empty:
                Fail(QStringLiteral("File does not contain data    "), true, path);
                break;
            case MCHexFileStatus::TooLarge:
                // Never shown cut: a file that does not fit is refused whole.
                Fail(QStringLiteral("Memory allocation error    "), false, path);
                break;
            default:
                Fail(QStringLiteral("Invalid DICOM file    "), true, path);
                break;
            }
        }
    }
    m_wndHex->viewport()->update();
    UpdateData();
}

void MCDlgHexViewer::BuildTree()
{
    m_tree->clear();
    m_items.clear();
    m_entries.clear();
    m_hRoot = nullptr;
    if (!m_pFile) return;
    // Decided before the entries are made: offsets into inflated data may exceed the file's size,
    // so they are given UINT64_MAX as the limit instead of the buffer length.
    m_bHighlights = !HexViewerOffsetsAreInflated(*m_pFile);
    m_hRoot = new QTreeWidgetItem(m_tree, QStringList{m_strPath});
    m_entries = HexViewerEntries(*m_pFile, m_bHighlights ? m_nBufferLength : UINT64_MAX);
    std::vector<QTreeWidgetItem*> parents{m_hRoot};
    for (const MCHexViewerEntry& entry : m_entries) {
        const CDicomTag* e = entry.element;
        const QString text = IsItem(e) ? QString::asprintf("(%04X,%04X)  SQ Item", e->GetGroup(), e->GetElement())
                                       : QString::asprintf("(%04X,%04X)  ", e->GetGroup(), e->GetElement()) +
                                             e->GetName();
        // parents[d] is the parent for depth d, with the root at 0. A depth 0 entry cuts the list
        // to the root; a depth 1 entry after it keeps two and hangs under the item just added.
        // Each item is then pushed as a possible parent.
        parents.resize(entry.depth + 1);
        auto* item = new QTreeWidgetItem(parents.back(), QStringList{text});
        m_items.push_back(item);
        parents.push_back(item);
    }
    m_hRoot->setExpanded(true);
}

void MCDlgHexViewer::ShowElement(QTreeWidgetItem* item)
{
    QString values[kPropertyRows];
    for (QString& v : values) v = QStringLiteral(" ");
    // The position in m_items is also the position in m_entries, so the two must be filled and
    // cleared together.
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) {
        // The root (or nothing loaded): the last element's highlight stays.
        for (int row = 0; row < kPropertyRows; ++row) m_listProperties->SetItemText(row, 1, values[row]);
        return;
    }
    const MCHexViewerEntry& entry = m_entries[static_cast<size_t>(it - m_items.begin())];
    const CDicomTag* e = entry.element;
    const bool isItem = IsItem(e);
    values[kRowTag] = QString::asprintf("%04X, %04X", e->GetGroup(), e->GetElement());
    values[kRowDescription] = isItem ? QStringLiteral("SQ Item") : e->GetName();
    values[kRowVR] = isItem ? QString() : e->GetVR();
    values[kRowTagOffset] = QString::number(entry.tagOffset);
    values[kRowDataOffset] = QString::number(e->GetValueOffset());
    values[kRowDataSize] =
        entry.undefinedLength ? QStringLiteral("FFFFFFFF") : QString::number(e->GetFileValueLength());
    values[kRowValue].clear();
    // An element without data keeps an empty value text.
    if (e->GetData()) {
        QString text = e->GetValueText(m_pFile->GetSpecificCharacterSet());
        // Texts of 256 characters or more are cut to 252 plus three dots, 255 in all.
        if (text.size() >= 256) text = text.left(252) + QStringLiteral("...");
        values[kRowValue] = text;
    }
    for (int row = 0; row < kPropertyRows; ++row) m_listProperties->SetItemText(row, 1, values[row]);
    if (m_bHighlights) m_wndHex->SetSelection(entry.tagOffset, entry.end);
}

void MCDlgHexViewer::SelectElementAt(uint64_t byte)
{
    if (!m_hRoot) return;
    // The offsets of an inflated data set are not file bytes: nothing matches.
    const int index =
        byte != MCHexEditorModel::kNone && m_bHighlights ? HexViewerEntryAt(m_entries, byte) : -1;
    // A byte outside the ranges, or no byte at all, falls back to the root, for which ShowElement
    // blanks the properties.
    QTreeWidgetItem* item = index >= 0 ? m_items[static_cast<size_t>(index)] : m_hRoot;
    m_tree->setCurrentItem(item);
    item->setExpanded(true);
    // The click left the focus in the hex window; the tree takes it back.
    m_tree->setFocus(Qt::OtherFocusReason);
}

void MCDlgHexViewer::OnBrowse()
{
    if (BrowseFileIntoCombo(m_comboFile, m_strPath, this)) OpenFile();
    m_tree->setFocus(Qt::OtherFocusReason);
}

void MCDlgHexViewer::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kResource)); }
