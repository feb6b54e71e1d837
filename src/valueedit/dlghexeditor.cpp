/*
 * Runs a modal hex editor over one block of bytes, and a small dialog that asks how many bytes to
 * add. In file mode the block is read from the file chosen in the combo box and written back on
 * acceptance; in tag mode SetData supplies it beforehand. The dialog's buffer pointer and length
 * and the hex window's model describe the same block, so whichever side replaces it must pass it
 * on: the dialog through the window's SetData, the window's own edits through TakeWindowData.
 * Size, caption and inspector are refreshed after that.
 */
#include "valueedit/dlghexeditor.h"

#include "platform/memory.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/listctrl.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"
#include "valueedit/dataexchange.h"
#include "valueedit/hexfileio.h"
#include "valueedit/wndhexeditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Row by row the partner of the values array in UpdateInspector: a change of order or number here
// needs the same change there and in kInspectorRows. The two empty names are blank rows above
// "Position".
const char* const kInspectorTypes[] = {"Char",  "Signed Byte", "Unsigned Byte", "Signed Short", "Unsigned Short",
                                       "Signed Long", "Unsigned Long", "Float", "Double", "String", "", "",
                                       "Position"};
constexpr int kInspectorRows = 13;
constexpr int kInspectorColumnWidth = 90;

// The inspector's grid lines.
class MCGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // The view goes on painting other cells with this painter, so the pen is put back
        // afterwards.
        painter->save();
        painter->setPen(QColor(160, 160, 160));
        // Each cell draws only its bottom and right edges, so neighbours share one line instead of
        // doubling it.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

QPushButton* MakeButton(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    // The number becomes the object name, which is how MCDlgHexEditor::Button finds the button
    // again.
    b->setObjectName(QString::number(id));
    // An auto-default button would take over the Return key whenever it has the focus; this leaves
    // Return to the one button made default.
    b->setAutoDefault(false);
    return b;
}

QWidget* FileDialogOwner(QWidget* fallback)
{
    QWidget* main = UiShell().MainWindow();
    return main ? main : fallback;
}

}  // namespace

// ---------------------------------------------------------------- MCDlgAddBytes

MCDlgAddBytes::MCDlgAddBytes(QWidget* parent) : QDialog(parent, kDialogFlags), m_edit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Add Bytes"));
    m_edit->setObjectName(QStringLiteral("33016"));
    auto* label = new QLabel(QStringLiteral("Number of bytes"), this);
    QPushButton* ok = MakeButton(this, "OK", IDOK);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton(this, "Cancel", IDCANCEL);
    connect(ok, &QPushButton::clicked, this, &MCDlgAddBytes::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_edit, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 1, 0, 1, 2);
}

int MCDlgAddBytes::DoModal()
{
    // Shows the current count first. The temporary exchange object is enough, as filling cannot
    // fail here.
    MCDataExchange(this, false).UInt(m_edit, m_nBytes);
    m_edit->selectAll();
    m_edit->setFocus(Qt::OtherFocusReason);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgAddBytes::accept()
{
    MCDataExchange dx(this, true);
    dx.UInt(m_edit, m_nBytes);
    // When the edit holds no number, UInt has shown its message and left m_nBytes alone; the
    // dialog then stays open for another try.
    if (!dx.Failed()) QDialog::accept();
}

// ---------------------------------------------------------------- MCDlgHexEditor

MCDlgHexEditor::MCDlgHexEditor(QWidget* parent, bool tagMode, bool editable)
    : QDialog(parent, kDialogFlags),
      m_bTagMode(tagMode),
      m_bEditable(editable),
      m_wndHex(new MCWndHexEditor),
      m_comboFile(new MCDropFilesCombo(this)),
      m_listInspector(new MCListCtrl(this)),
      m_lblFile(new QLabel(QStringLiteral("File : "), this)),
      m_lblCaption(new QLabel(QStringLiteral("Static"), this)),
      m_lblSize(new QLabel(QStringLiteral("Size : "), this))
{
    setWindowTitle(QStringLiteral("HEX Editor"));
    setObjectName(QString::number(kResource));
    m_lblFile->setObjectName(QStringLiteral("33098"));
    m_lblCaption->setObjectName(QStringLiteral("33099"));
    m_lblSize->setObjectName(QStringLiteral("33097"));
    m_comboFile->setObjectName(QStringLiteral("33055"));
    // A drop-down list: its entries are picked or a file is dropped on it, never typed.
    m_comboFile->lineEdit()->setReadOnly(true);
    m_comboFile->DragAcceptFiles(true);
    m_comboFile->setMinimumContentsLength(40);
    m_comboFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_listInspector->setObjectName(QStringLiteral("33043"));

    QPushButton* browse = MakeButton(this, "Browse...", 33076);
    QPushButton* add = MakeButton(this, "Add bytes...", 33079);
    QPushButton* del = MakeButton(this, "Delete", 33074);
    QPushButton* reload = MakeButton(this, "Reload", 33078);
    QPushButton* calculator = MakeButton(this, "Calculator...", 33077);
    QPushButton* ok = MakeButton(this, "Save", IDOK);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton(this, "Cancel", IDCANCEL);
    QPushButton* exportFile = MakeButton(this, "Export to file...", 33081);
    QPushButton* loadFile = MakeButton(this, "Load from file...", 33080);
    QPushButton* help = MakeButton(this, "Help...", 33071);

    // The data inspector: thirteen rows of types, even rows on grey.
    m_listInspector->setSelectionMode(QAbstractItemView::NoSelection);
    m_listInspector->setFocusPolicy(Qt::NoFocus);
    m_listInspector->header()->setSectionsClickable(false);
    m_listInspector->header()->setStretchLastSection(false);
    m_listInspector->setItemDelegate(new MCGridDelegate(m_listInspector));
    m_listInspector->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listInspector->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 90 pixels each, or what the longest type and value need in this font.
    const QFontMetrics fm(m_listInspector->font());
    // The column starts at the usual width and grows when a type name plus 12 pixels of margin
    // needs more.
    int typeWidth = kInspectorColumnWidth;
    for (const char* type : kInspectorTypes) typeWidth = std::max(typeWidth, fm.horizontalAdvance(QLatin1String(type)) + 12);
    const int valueWidth = std::max(kInspectorColumnWidth, fm.horizontalAdvance(QStringLiteral("-1.797693e+308")) + 12);
    m_listInspector->InsertColumn(0, QStringLiteral("Type"), typeWidth);
    m_listInspector->InsertColumn(1, QStringLiteral("Value"), valueWidth);
    for (int row = 0; row < kInspectorRows; ++row) {
        m_listInspector->InsertItem(row, QString::fromLatin1(kInspectorTypes[row]));
        QTreeWidgetItem* item = m_listInspector->topLevelItem(row);
        for (int c = 0; c < 2; ++c) {
            item->setBackground(c, row % 2 == 0 ? QColor(224, 224, 224) : QColor(Qt::white));
            item->setForeground(c, QColor(Qt::black));
        }
    }
    // Needs the rows inserted above: an empty list has no row to measure.
    const int rowHeight = m_listInspector->sizeHintForRow(0);
    // Both scroll bars are off, so the fixed size must hold the header, all thirteen rows and the
    // frame; whatever did not fit could not be reached.
    m_listInspector->setFixedSize(typeWidth + valueWidth + 2 * m_listInspector->frameWidth(),
                                  kInspectorRows * rowHeight + m_listInspector->header()->sizeHint().height() +
                                      2 * m_listInspector->frameWidth());

    auto* top = new QHBoxLayout;
    top->addWidget(m_lblFile);
    top->addWidget(m_comboFile, 1);
    top->addWidget(browse);
    top->addWidget(m_lblCaption, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(m_listInspector);
    side->addWidget(m_lblSize);
    for (QPushButton* b : {add, del, reload, calculator}) side->addWidget(b);
    side->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_wndHex, 1);
    middle->addLayout(side);

    m_buttonRow = new QGridLayout;
    // Column 0 takes the spare width and pushes the buttons to the right. Columns 1 to 5 are the
    // places.
    m_buttonRow->setColumnStretch(0, 1);
    int slotWidth = 0;
    for (QPushButton* b : {ok, cancel, exportFile, loadFile, help}) slotWidth = std::max(slotWidth, b->sizeHint().width());
    // Every place keeps the width of the widest button even when it is empty, so hiding or moving
    // buttons later does not shift the others.
    for (int place = 0; place < 5; ++place) m_buttonRow->setColumnMinimumWidth(place + 1, slotWidth);
    QPushButton* const row[] = {ok, cancel, exportFile, loadFile, help};
    for (int place = 0; place < 5; ++place) {
        row[place]->setFixedWidth(slotWidth);
        PlaceButton(row[place], place);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(m_buttonRow);

    // A file is opened on this command only. The index change below just returns the focus, so
    // refilling the list does not load anything.
    connect(m_comboFile, &MCDropFilesCombo::command, this, [this](int id) {
        if (id == ID_DROPFILES_CHANGED) OpenFile();
    });
    connect(m_comboFile, &QComboBox::currentIndexChanged, this, [this] { FocusHex(); });
    connect(browse, &QPushButton::clicked, this, &MCDlgHexEditor::OnBrowse);
    connect(add, &QPushButton::clicked, this, &MCDlgHexEditor::OnAddBytes);
    connect(del, &QPushButton::clicked, this, &MCDlgHexEditor::OnDelete);
    connect(reload, &QPushButton::clicked, this, &MCDlgHexEditor::OnReload);
    connect(calculator, &QPushButton::clicked, this, &MCDlgHexEditor::OnCalculator);
    connect(ok, &QPushButton::clicked, this, &MCDlgHexEditor::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(exportFile, &QPushButton::clicked, this, &MCDlgHexEditor::OnExport);
    connect(loadFile, &QPushButton::clicked, this, &MCDlgHexEditor::OnLoadFromFile);
    connect(help, &QPushButton::clicked, this, &MCDlgHexEditor::OnHelp);
    // The inspector is for reading only: clicks, double clicks and the context menu request all
    // hand the focus back to the hex window.
    for (auto signal : {&QTreeWidget::itemClicked, &QTreeWidget::itemDoubleClicked})
        connect(m_listInspector, signal, this, [this] { FocusHex(); });
    m_listInspector->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listInspector, &QWidget::customContextMenuRequested, this, [this] { FocusHex(); });
    // A moved caret changes what the inspector shows, and a selection gives Delete something to
    // work on.
    connect(m_wndHex, &MCWndHexEditor::command, this, [this](int id) {
        if (id == ID_HEXEDIT_CARET)
            UpdateInspector();
        else if (id == ID_HEXEDIT_SELECTED)
            Button(33074)->setEnabled(true);
    });
}

MCDlgHexEditor::~MCDlgHexEditor()
{
    // The window is a child and outlives this destructor's body, so it must let go of the block
    // before the block is freed.
    m_wndHex->SetData(nullptr, 0, true);
    FreeBuffer();
}

QPushButton* MCDlgHexEditor::Button(int id) const
{
    // Returns null for an unknown number, and the callers use the result unchecked: each number
    // they pass must belong to a button made in the constructor. The search stops at direct
    // children, which those buttons are.
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void MCDlgHexEditor::PlaceButton(QPushButton* button, int place)
{
    m_buttonRow->removeWidget(button);
    // Place 0 is grid column 1, because column 0 is the stretch.
    m_buttonRow->addWidget(button, 0, place + 1);
}

void MCDlgHexEditor::FocusHex() { m_wndHex->setFocus(Qt::OtherFocusReason); }

int MCDlgHexEditor::HelpContext() const
{
    // The two modes have topics of their own; tag mode's lies above the dialog numbers.
    return m_bTagMode ? HelpContextOfDialog(kResource) + 0x10000 : HelpContextOfDialog(kResource);
}

void MCDlgHexEditor::FreeBuffer()
{
    // Pointer and length are reset together, so a freed buffer reads as empty everywhere. Where
    // the hex window may still show the block, it has to be detached first.
    HexFreeBlock(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBufferLength = 0;
}

void MCDlgHexEditor::SetData(const uint8_t* bytes, uint64_t length)
{
    // Frees the old block without telling the hex window, so this belongs before the dialog is
    // run; OnInitDialog then hands the new block to the window.
    FreeBuffer();
    if (!bytes || length == 0) return;
    // The dialog works on its own copy and the caller keeps its bytes. Without memory the buffer
    // just stays empty, with no message.
    if (auto* block = static_cast<uint8_t*>(VLAlloc(length))) {
        std::memcpy(block, bytes, length);
        m_pBuffer = block;
        m_nBufferLength = length;
    }
}

void MCDlgHexEditor::TakeWindowData()
{
    // Called after Reload and DeleteSelection, which may leave the window with another address or
    // length. Saving, export and the size text use the dialog's members and would otherwise work
    // on the old block.
    m_pBuffer = m_wndHex->m_model.m_pData;
    m_nBufferLength = m_wndHex->m_model.m_nLength;
}

// Changes the string only; the label follows at the next UpdateData.
void MCDlgHexEditor::SetSizeText() { m_strSize = QStringLiteral("Size : %1").arg(m_nBufferLength); }

void MCDlgHexEditor::UpdateData()
{
    m_lblSize->setText(m_strSize);
    m_lblCaption->setText(m_strCaption);
}

void MCDlgHexEditor::EnableDataButtons(bool enable)
{
    // In tag mode "Add bytes..." is left out, since it stays enabled even without data: that is
    // how an empty value gets its first bytes.
    if (!m_bTagMode) Button(33079)->setEnabled(enable);
    Button(33074)->setEnabled(enable);
    Button(33078)->setEnabled(enable);
}

void MCDlgHexEditor::FillCombo()
{
    m_comboFile->clear();
    m_comboFile->addItems(m_recent.NewestFirst());
    // Filling an empty combo box can select its first entry; with no index, no file seems to be
    // open before the user picks one.
    m_comboFile->setCurrentIndex(-1);
}

int MCDlgHexEditor::exec()
{
    // The set-up runs on the first call only. If it fails the dialog is never shown and -1 comes
    // back, which is neither Accepted nor Rejected.
    if (!m_bInitialised) {
        m_bInitialised = true;
        if (!OnInitDialog()) return -1;
    }
    return QDialog::exec();
}

int MCDlgHexEditor::DoModal()
{
    const int result = exec();
    if (result < 0) return -1;
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool MCDlgHexEditor::OnInitDialog()
{
    m_recent.Load();
    FillCombo();
    // The hex window is created here, before SetData gives it anything; a failure ends the set-up.
    if (!m_wndHex->Create(this, m_bEditable)) {
        UiShell().ShowError(this, QStringLiteral("I can not create editor window    "));
        return false;
    }
    Button(33077)->setEnabled(UiShell().HasCalculator());
    if (m_bTagMode) {
        Button(IDOK)->setText(QStringLiteral("OK"));
        for (QWidget* w : {static_cast<QWidget*>(m_lblFile), static_cast<QWidget*>(m_comboFile),
                           static_cast<QWidget*>(Button(33076))})
            w->hide();
        Button(33079)->setEnabled(true);
        // SetData keeps no block for empty input, so a null buffer means that the tag has no value
        // yet. Delete and Reload are then disabled.
        const bool given = m_pBuffer != nullptr;
        Button(33074)->setEnabled(given);
        Button(33078)->setEnabled(given);
        if (given) {
            m_wndHex->SetData(m_pBuffer, m_nBufferLength, true);
            SetSizeText();
            const bool any = m_nBufferLength != 0;
            for (int id : {33074, 33078, 33081}) Button(id)->setEnabled(any);
        }
        UpdateData();
    } else {
        for (int id : {33081, 33080}) Button(id)->hide();
        m_lblCaption->hide();
        EnableDataButtons(false);
        Button(33079)->setEnabled(false);
        // Export and load are hidden in file mode, so Save and Cancel move into their places 2 and
        // 3, next to Help in place 4.
        PlaceButton(Button(IDOK), 2);
        PlaceButton(Button(IDCANCEL), 3);
    }
    // Comes after the mode's own layout and overrides it. With loading hidden, OK, Cancel and
    // Export move one place to the right and stand against Help.
    if (!m_bEditable) {
        for (int id : {33079, 33074, 33078, 33080}) Button(id)->hide();
        Button(IDOK)->setText(QStringLiteral("OK"));
        PlaceButton(Button(IDOK), 1);
        PlaceButton(Button(IDCANCEL), 2);
        PlaceButton(Button(33081), 3);
    }
    UpdateData();
    return true;
}

void MCDlgHexEditor::OpenFile()
{
    m_strPath.clear();
    // The order matters: the window drops the block first, since its model would otherwise point
    // at freed memory. From here until a load succeeds the dialog has no path, no data and size 0.
    m_wndHex->SetData(nullptr, 0, true);
    FreeBuffer();
    m_strSize = QStringLiteral("Size : 0");
    const QString path = m_comboFile->currentText();
    if (path.isEmpty()) {
        EnableDataButtons(false);
        UpdateData();
        return;
    }
    MCHexFileRead read;
    {
        // The inner block ends the wait cursor before any message box appears.
        MCWaitCursor wait;
        read = ReadFileForHexEditor(path);
    }
    // Only a file read whole (or found empty) may be saved back: a refused one keeps no
    // path, so that Save cannot overwrite it with the empty buffer.
    switch (read.status) {
    case MCHexFileStatus::Missing:
        UiShell().ShowError(this, QStringLiteral("The file could not be found    "));
        // A file that is gone also leaves the recent list, and the combo box is rebuilt to match.
        m_recent.Remove(path);
        FillCombo();
        EnableDataButtons(false);
        break;
    case MCHexFileStatus::CannotOpen:
        EnableDataButtons(false);
        break;
    case MCHexFileStatus::ReadFailed:
        UiShell().ShowError(this, QStringLiteral("I cannot read file!    "));
        EnableDataButtons(false);
        break;
    case MCHexFileStatus::TooLarge:
        UiShell().ShowError(this, QStringLiteral("Memory allocation error    "));
        EnableDataButtons(false);
        break;
    case MCHexFileStatus::Empty:
        UiShell().ShowError(this, QStringLiteral("File does not contain data    "));
        // An empty file is a valid one to edit: the path is kept and the buttons are enabled, so
        // bytes can be added and saved.
        m_strPath = path;
        m_recent.Add(path);
        EnableDataButtons(true);
        break;
    case MCHexFileStatus::Loaded:
        // The dialog takes over the block that was read and frees it later through FreeBuffer.
        m_pBuffer = read.data;
        m_nBufferLength = read.length;
        m_wndHex->SetData(m_pBuffer, m_nBufferLength, true);
        if (m_wndHex->m_model.m_pData != m_pBuffer) {   // no memory for the copy kept for Reload
            FreeBuffer();
            UiShell().ShowError(this, QStringLiteral("Memory allocation error    "));
            EnableDataButtons(false);
            break;
        }
        // Set only once the window has accepted the data, for the reason given above the switch.
        m_strPath = path;
        m_recent.Add(path);
        SetSizeText();
        EnableDataButtons(true);
        break;
    }
    UpdateData();
}

void MCDlgHexEditor::OnBrowse()
{
    // The path of the open file serves as the starting folder and name; a cancelled dialog leaves
    // the open file as it is.
    if (BrowseFileIntoCombo(m_comboFile, m_strPath, this)) OpenFile();
    FocusHex();
}

bool BrowseFileIntoCombo(QComboBox* combo, const QString& current, QWidget* dialogWidget)
{
    MCFileDialog dialog(true, QString(), GetFileNamePart(current), MCFileDialog::kHideReadOnly,
                        QStringLiteral("All Files (*.*)|*.*||"), FileDialogOwner(dialogWidget));
    dialog.m_strInitialDir = GetFolderPart(current);
    if (dialog.DoModal() != IDOK) return false;
    const QString path = dialog.GetPathName();
    // The entry of exactly this file: a longer name that merely starts with it is another file.
    int index = combo->findText(path, Qt::MatchFixedString);
    // The match ignores case, so a path that differs from an entry only in case picks that entry
    // instead of adding a second one.
    if (index < 0) {
        combo->addItem(path);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    // OpenFile takes the path from the combo box's text, so that text must be the chosen entry's
    // own.
    combo->setEditText(combo->itemText(index));
    return true;
}

void MCDlgHexEditor::UpdateInspector()
{
    const MCWndHexEditor& w = *m_wndHex;
    const QString values[kInspectorRows] = {
        w.GetCharText(),       w.GetSignedByteText(), w.GetUnsignedByteText(), w.GetSignedShortText(),
        w.GetUnsignedShortText(), w.GetSignedLongText(), w.GetUnsignedLongText(), w.GetFloatText(),
        w.GetDoubleText(),     w.GetStringText(),     QString(),               QString(),
        w.GetPositionText()};
    // Rows 10 and 11 get empty strings, to match their empty type names.
    for (int row = 0; row < kInspectorRows; ++row) m_listInspector->SetItemText(row, 1, values[row]);
}

void MCDlgHexEditor::OnReload()
{
    m_wndHex->Reload();
    // First the block, then the size text, then the labels: each step reads what the one before it
    // set.
    TakeWindowData();
    SetSizeText();
    UpdateData();
    UpdateInspector();
    FocusHex();
}

void MCDlgHexEditor::OnDelete()
{
    m_wndHex->DeleteSelection();
    TakeWindowData();
    SetSizeText();
    UpdateData();
    // Reload is left out on purpose of this list: it stays usable after the last byte is deleted,
    // while Delete and Export have nothing left to act on.
    for (int id : {33074, 33081}) Button(id)->setEnabled(m_nBufferLength != 0);
    UpdateInspector();
    FocusHex();
}

void MCDlgHexEditor::OnAddBytes()
{
    MCDlgAddBytes dialog(this);
    // A count of 0 is accepted by the small dialog but changes nothing.
    if (dialog.DoModal() == IDOK && dialog.m_nBytes > 0) {
        const uint64_t n = dialog.m_nBytes;
        // Read before the window gets the new block, because that resets the caret.
        const uint64_t caret = m_wndHex->m_model.m_nCaret;
        // A count beyond the available memory is turned down before any reallocation is tried. On
        // failure the dialog's pointer and length are not touched.
        uint8_t* block = n <= VLAvailableMemoryBytes() ? HexReallocBlock(m_pBuffer, m_nBufferLength + n) : nullptr;
        if (!block) {
            UiShell().ShowError(this, QStringLiteral("Memory allocation error    "));
        } else {
            // After the caret byte when there is one in the old bytes, else at the end.
            const uint64_t at = caret < m_nBufferLength ? caret + 1 : m_nBufferLength;
            // The ranges can overlap, hence memmove. With 10 bytes, the caret on byte 3 and 2 to
            // add, at is 4: bytes 4 to 9 move to 6 to 11, bytes 4 and 5 become zero and the length
            // is 12. At the end of the data nothing is moved.
            std::memmove(block + at + n, block + at, m_nBufferLength - at);
            std::memset(block + at, 0, n);
            m_pBuffer = block;
            m_nBufferLength += n;
            // The reallocation may have moved the block, so the window is given the new address
            // before anything reads through it again.
            m_wndHex->SetData(m_pBuffer, m_nBufferLength, false);
            SetSizeText();
            UpdateData();
            UpdateInspector();   // the new data has no caret
        }
    }
    FocusHex();
}

void MCDlgHexEditor::OnCalculator()
{
    UiShell().StartCalculator();
    FocusHex();
}

void MCDlgHexEditor::accept()
{
    // The tests run in order: nothing is written in tag mode, without a path or after a "no", and
    // in those cases the dialog closes as accepted. Only a write that was asked for and failed
    // keeps it open.
    if (!m_bTagMode && !m_strPath.isEmpty() &&
        UiShell().AskYesNo(this, QStringLiteral("Do you want to save the file?    ")) &&
        !WriteFileFromHexEditor(m_strPath, m_pBuffer, m_nBufferLength)) {
        // The old file stays, and so do the dialog and its edits.
        UiShell().ShowError(this, QStringLiteral("Cannot create file    "));
        return;
    }
    QDialog::accept();
}

void MCDlgHexEditor::OnExport()
{
    // Export writes the buffer as it stands, edits included, and asks for no file name when there
    // is nothing to write.
    if (!m_pBuffer || m_nBufferLength == 0) {
        UiShell().ShowError(this, QStringLiteral("There are not data for writing!    "));
        return;
    }
    MCFileDialog dialog(false, QString(), QStringLiteral("Tag Data.bin"),
                        MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                        QStringLiteral("Binary Files (*.bin)|*.bin||"), FileDialogOwner(this));
    if (dialog.DoModal() != IDOK) return;
    if (!WriteFileFromHexEditor(dialog.GetPathName(), m_pBuffer, m_nBufferLength))
        UiShell().ShowError(this, QStringLiteral("Cannot create file    "));
}

void MCDlgHexEditor::OnLoadFromFile()
{
    MCFileDialog dialog(true, QString(), QString(), MCFileDialog::kHideReadOnly,
                        QStringLiteral("All Files (*.*)|*.*||"), FileDialogOwner(this));
    if (dialog.DoModal() != IDOK) return;
    MCHexFileRead read;
    {
        MCWaitCursor wait;
        read = ReadFileForHexEditor(dialog.GetPathName());
    }
    // A file that cannot be read or does not fit changes nothing.
    if (read.status == MCHexFileStatus::TooLarge) {
        UiShell().ShowError(this, QStringLiteral("Memory allocation error    "));
        return;
    }
    // An empty file is allowed through and leaves the tag without data. The other failures share
    // one message, and up to this point the present block has not been touched.
    if (read.status != MCHexFileStatus::Loaded && read.status != MCHexFileStatus::Empty) {
        UiShell().ShowError(this, QStringLiteral("I cannot read file!    "));
        return;
    }
    // The same order as in OpenFile: detach the window, then free.
    m_wndHex->SetData(nullptr, 0, true);
    FreeBuffer();
    if (read.status == MCHexFileStatus::Loaded) {
        m_pBuffer = read.data;
        m_nBufferLength = read.length;
        m_wndHex->SetData(m_pBuffer, m_nBufferLength, true);
        if (m_wndHex->m_model.m_pData != m_pBuffer) {
            FreeBuffer();
            UiShell().ShowError(this, QStringLiteral("Memory allocation error    "));
        } else {
            // EnableDataButtons does not cover Export, so that button is enabled separately.
            EnableDataButtons(true);
            Button(33081)->setEnabled(true);
        }
    }
    // Reached for an empty file too, where the freed buffer makes this "Size : 0".
    SetSizeText();
    UpdateData();
}

void MCDlgHexEditor::OnHelp() { UiShell().ShowHelp(HelpContext()); }
