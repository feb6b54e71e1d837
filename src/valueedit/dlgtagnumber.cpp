/*
 * Converts binary DICOM numbers between raw bytes and text, and builds the dialogs that edit or
 * show them. A single-value dialog loads a typed member from the element, exchanges it with an
 * edit field and encodes it again for the result tag. The list dialog splits an element into one
 * byte array per value, opens a single-value dialog on a temporary element to edit one of them,
 * and on OK joins the arrays into its own working copy. The small list only displays values. The
 * VR decides the width, the text form and the dialog throughout.
 */
#include "valueedit/dlgtagnumber.h"

#include "dicom/dicomtag.h"
#include "platform/memory.h"
#include "ui/dialogids.h"
#include "valueedit/dataexchange.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// Item data slot holding the raw bytes of a list row; accept builds the element from this slot,
// never from the visible text.
constexpr int kItemBytesRole = Qt::UserRole;

// Copies with memcpy because p may be unaligned within a value. The caller must guarantee
// sizeof(T) readable bytes; there is no check here.
template <class T>
T ReadLE(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);   // little-endian host, as the value bytes
    return value;
}

// The argument's type sets the number of bytes, so callers cast first: a uint16_t gives two bytes,
// an int32_t four. QByteArray copies the data, so pointing at the local parameter is fine.
template <class T>
QByteArray WriteLE(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Gives the window title for a VR, or a null string for one not in the table. IS and DS are listed
// for MCDlgTagNumberSmall, which also shows those text numbers.
QString VRName(const QString& vr)
{
    const struct {
        const char* vr;
        const char* name;
    } names[] = {{"SS", "Signed Short"},  {"US", "Unsigned Short"},        {"SL", "Signed Long"},
                 {"UL", "Unsigned Long"}, {"FL", "Floating Point Single"}, {"FD", "Floating Point Double"},
                 {"IS", "Integer String"}, {"DS", "Decimal String"},
                 {"SV", "Signed 64-bit Very Long"}, {"UV", "Unsigned 64-bit Very Long"}, {"AT", "Attribute Tag"}};
    for (const auto& n : names)
        if (vr == QLatin1String(n.vr))
            return QString::fromLatin1(n.name);
    return QString();
}

// True only for binary numbers: AT, IS and DS have width 0 in NumberWidth and need their own
// handling.
bool IsNumberVR(const QString& vr) { return NumberWidth(vr) > 0; }

// The values of a number or AT element as (bytes) per value; a remainder is ignored.
QList<QByteArray> NumberValues(const CDicomTag& tag)
{
    QList<QByteArray> values;
    const int width = ListValueWidth(tag.GetVR());
    const QByteArray all = tag.GetValueByteArray();
    // Testing width > 0 first keeps a VR without a fixed width from looping forever. Five bytes of
    // US give the values at 0 and 2; at 4 a full value no longer fits, so the loop ends.
    for (qsizetype at = 0; width > 0 && at + width <= all.size(); at += width)
        values << all.mid(at, width);
    return values;
}

}  // namespace

// Bytes per value of a binary number VR. The result 0 doubles as "not a binary number", which
// IsNumberVR relies on.
int NumberWidth(const QString& vr)
{
    if (vr == QLatin1String("SS") || vr == QLatin1String("US"))
        return 2;
    if (vr == QLatin1String("SL") || vr == QLatin1String("UL") || vr == QLatin1String("FL"))
        return 4;
    return vr == QLatin1String("FD") || vr == QLatin1String("SV") || vr == QLatin1String("UV") ? 8 : 0;
}

// Extends NumberWidth by AT, whose value is a group and an element of two bytes each. The editable
// list uses this width, so it takes AT as well.
int ListValueWidth(const QString& vr) { return vr == QLatin1String("AT") ? 4 : NumberWidth(vr); }

// Formats one value; p must point to at least ListValueWidth(vr) bytes. A VR outside the chain
// gives a null string.
QString NumberText(const QString& vr, const uint8_t* p)
{
    if (vr == QLatin1String("SS"))
        return QString::number(ReadLE<int16_t>(p));
    if (vr == QLatin1String("US"))
        return QString::number(ReadLE<uint16_t>(p));
    if (vr == QLatin1String("SL") || vr == QLatin1String("UL"))
        return QString::number(ReadLE<int32_t>(p));
    if (vr == QLatin1String("FL"))
        return QString::number(double(ReadLE<float>(p)), 'f', 6);
    if (vr == QLatin1String("FD"))
        return QString::number(ReadLE<double>(p), 'f', 6);
    if (vr == QLatin1String("SV"))
        return QString::number(ReadLE<int64_t>(p));
    if (vr == QLatin1String("UV"))
        return QString::number(ReadLE<uint64_t>(p));
    // The group comes first, then the element, each as its own 16-bit number: the bytes 10 00 20
    // 00 read as "0010, 0020".
    if (vr == QLatin1String("AT"))
        return QString::asprintf("%04X, %04X", ReadLE<uint16_t>(p), ReadLE<uint16_t>(p + 2));
    return QString();
}

// Reverse of NumberText for binary numbers, where text that cannot be scanned becomes zero. Pass
// only a VR that NumberWidth knows, since any other falls through to the four-byte form at the
// end.
QByteArray NumberBytes(const QString& vr, const QString& text)
{
    if (vr == QLatin1String("FL") || vr == QLatin1String("FD")) {
        double v = 0.0;
        if (!ScanDouble(text, &v))
            v = 0.0;
        return vr == QLatin1String("FL") ? WriteLE(static_cast<float>(v)) : WriteLE(v);
    }
    // Eight-byte integers are scanned as sign and magnitude, because UV reaches beyond the range
    // of int64_t.
    if (NumberWidth(vr) == 8) {
        bool negative = false, overflow = false;
        uint64_t magnitude = 0;
        if (!ScanWideInteger(text, &negative, &magnitude, &overflow))
            magnitude = 0;
        // Subtracting from unsigned zero gives the two's complement pattern without signed
        // overflow: "-1" has magnitude 1 and becomes eight FF bytes.
        return WriteLE(negative ? uint64_t(0) - magnitude : magnitude);
    }
    int64_t v = 0;
    if (!ScanInteger(text, &v))
        v = 0;
    // The cast keeps the low 16 bits, so one path serves both signs: -1 for SS and 65535 for US
    // both become FF FF.
    if (NumberWidth(vr) == 2)
        return WriteLE(static_cast<uint16_t>(v));
    return WriteLE(static_cast<uint32_t>(v));
}

// ---------------------------------------------------------------------------------------------
MCDlgTagSingleNumber::MCDlgTagSingleNumber(CDicomTag* tag, QWidget* parent, const char* vr, const char* caption,
                                           bool decimal)
    : MCDlgTagBase(tag, parent, vr, caption), m_edit(decimal ? new MCEditDecimalString : new MCEditFiltered)
{
    m_edit->setObjectName(QStringLiteral("33003"));
    m_edit->setMinimumWidth(243);
    BuildLayout(m_edit);
}

// Takes the tag built by the base class and puts the subclass's encoded number into it. The base
// may return null, which is passed on unchanged.
std::unique_ptr<CDicomTag> MCDlgTagSingleNumber::MakeResultTag(const QString& charset) const
{
    auto tag = MCDlgTagBase::MakeResultTag(charset);
    if (tag)
        ReplaceFirstValue(*tag, ValueBytes());
    return tag;
}

// The number dialogs from here on share one pattern: FillFromTag loads the typed member, Exchange
// links it with m_edit, and ValueBytes encodes the member, not the text in the edit. The member's
// type must match the VR's width, because WriteLE takes its byte count from it.
MCDlgTagFD::MCDlgTagFD(CDicomTag* tag, QWidget* parent)
    : MCDlgTagSingleNumber(tag, parent, "FD", "Floating Point Double", true)
{
}
void MCDlgTagFD::FillFromTag() { m_dValue = m_pTag->GetFloatValue(); }
void MCDlgTagFD::Exchange(MCDataExchange& dx) { dx.FiniteDouble(m_edit, m_dValue); }
QByteArray MCDlgTagFD::ValueBytes() const { return WriteLE(m_dValue); }

MCDlgTagFL::MCDlgTagFL(CDicomTag* tag, QWidget* parent)
    : MCDlgTagSingleNumber(tag, parent, "FL", "Floating Point Single", true)
{
}
// GetFloatValue serves FD too, so the value is narrowed here, which also makes WriteLE emit four
// bytes instead of eight.
void MCDlgTagFL::FillFromTag() { m_fValue = static_cast<float>(m_pTag->GetFloatValue()); }
void MCDlgTagFL::Exchange(MCDataExchange& dx) { dx.Float(m_edit, m_fValue); }
QByteArray MCDlgTagFL::ValueBytes() const { return WriteLE(m_fValue); }

MCDlgTagSL::MCDlgTagSL(CDicomTag* tag, QWidget* parent) : MCDlgTagSingleNumber(tag, parent, "SL", "Signed Long", false)
{
}
void MCDlgTagSL::FillFromTag() { m_lValue = m_pTag->GetIntValue(); }
void MCDlgTagSL::Exchange(MCDataExchange& dx) { dx.Long(m_edit, m_lValue); }
QByteArray MCDlgTagSL::ValueBytes() const { return WriteLE(m_lValue); }

MCDlgTagSS::MCDlgTagSS(CDicomTag* tag, QWidget* parent)
    : MCDlgTagSingleNumber(tag, parent, "SS", "Signed Short", false)
{
}
// The narrowing restores the sign: for the bytes FF FF the result is -1, whether GetIntValue
// reports 65535 or -1.
void MCDlgTagSS::FillFromTag() { m_sValue = static_cast<int16_t>(m_pTag->GetIntValue()); }
void MCDlgTagSS::Exchange(MCDataExchange& dx) { dx.Short(m_edit, m_sValue); }
QByteArray MCDlgTagSS::ValueBytes() const { return WriteLE(m_sValue); }

MCDlgTagUL::MCDlgTagUL(CDicomTag* tag, QWidget* parent)
    : MCDlgTagSingleNumber(tag, parent, "UL", "Unsigned Long", false)
{
}
// The cast maps a negative int to the upper half of the unsigned range, so -1 loads as 4294967295.
void MCDlgTagUL::FillFromTag() { m_ulValue = static_cast<uint32_t>(m_pTag->GetIntValue()); }
void MCDlgTagUL::Exchange(MCDataExchange& dx) { dx.ULong(m_edit, m_ulValue); }
QByteArray MCDlgTagUL::ValueBytes() const { return WriteLE(m_ulValue); }

MCDlgTagUS::MCDlgTagUS(CDicomTag* tag, QWidget* parent)
    : MCDlgTagSingleNumber(tag, parent, "US", "Unsigned Short", false)
{
}
void MCDlgTagUS::FillFromTag()
{
    // US reads its two bytes unsigned.
    m_nValue = m_pTag->GetLength() == 2 ? ReadLE<uint16_t>(m_pTag->GetData()) : m_pTag->GetIntValue();
}
void MCDlgTagUS::Exchange(MCDataExchange& dx) { dx.IntRange(m_edit, m_nValue, 0, 65535); }
// The member is converted to the two bytes of the VR; values within the 0 to 65535 given to
// Exchange pass through unchanged.
QByteArray MCDlgTagUS::ValueBytes() const { return WriteLE(static_cast<uint16_t>(m_nValue)); }

namespace {
// Reads the first value of an SV or UV element, or gives 0 when there are fewer than eight bytes
// or no data. Undefined length is excluded separately because in DICOM it is a marker, FFFFFFFF,
// that would pass the >= 8 test without being a byte count.
template <class T>
T EightByteValue(const CDicomTag& tag)
{
    return tag.GetLength() >= 8 && tag.GetLength() != CTagData::kUndefinedLength && tag.GetData()
               ? ReadLE<T>(tag.GetData())
               : T(0);
}
}  // namespace

MCDlgTagSV::MCDlgTagSV(CDicomTag* tag, QWidget* parent)
    : MCDlgTagSingleNumber(tag, parent, "SV", "Signed 64-bit Very Long", false)
{
}
void MCDlgTagSV::FillFromTag() { m_llValue = EightByteValue<int64_t>(*m_pTag); }
void MCDlgTagSV::Exchange(MCDataExchange& dx) { dx.LongLong(m_edit, m_llValue); }
QByteArray MCDlgTagSV::ValueBytes() const { return WriteLE(m_llValue); }

MCDlgTagUV::MCDlgTagUV(CDicomTag* tag, QWidget* parent)
    : MCDlgTagSingleNumber(tag, parent, "UV", "Unsigned 64-bit Very Long", false)
{
}
void MCDlgTagUV::FillFromTag() { m_ullValue = EightByteValue<uint64_t>(*m_pTag); }
void MCDlgTagUV::Exchange(MCDataExchange& dx) { dx.ULongLong(m_edit, m_ullValue); }
QByteArray MCDlgTagUV::ValueBytes() const { return WriteLE(m_ullValue); }

// Picks the dialog by the element's VR. A null tag yields an empty VR and thus nullptr, as do AT,
// IS and DS, so callers must test the result, which they own.
std::unique_ptr<MCDlgTagSingleNumber> CreateNumberDialog(CDicomTag* tag, QWidget* parent)
{
    const QString vr = tag ? tag->GetVR() : QString();
    if (vr == QLatin1String("FD"))
        return std::make_unique<MCDlgTagFD>(tag, parent);
    if (vr == QLatin1String("FL"))
        return std::make_unique<MCDlgTagFL>(tag, parent);
    if (vr == QLatin1String("SL"))
        return std::make_unique<MCDlgTagSL>(tag, parent);
    if (vr == QLatin1String("SS"))
        return std::make_unique<MCDlgTagSS>(tag, parent);
    if (vr == QLatin1String("UL"))
        return std::make_unique<MCDlgTagUL>(tag, parent);
    if (vr == QLatin1String("US"))
        return std::make_unique<MCDlgTagUS>(tag, parent);
    if (vr == QLatin1String("SV"))
        return std::make_unique<MCDlgTagSV>(tag, parent);
    if (vr == QLatin1String("UV"))
        return std::make_unique<MCDlgTagUV>(tag, parent);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
MCDlgTagNumber::MCDlgTagNumber(CDicomTag* tag, QWidget* parent)
    : MCDlgTagBase(tag, parent, "", "Number"), m_pWorkTag(tag ? new CDicomTag(*tag) : nullptr)
{
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("33040"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(147, 300);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("33093"));
    m_toolbar = new QToolBar(frame);
    m_toolbar->setOrientation(Qt::Vertical);
    m_toolbar->setIconSize(QSize(18, 17));
    // Each row ties an action id, an icon and a tip to a handler. The id becomes the action's
    // object name, by which it can be found with findChild.
    const struct {
        int id;
        QStyle::StandardPixmap icon;
        const char* tip;
        void (MCDlgTagNumber::*handler)();
    } moves[] = {{40001, QStyle::SP_MediaSkipBackward, "Move element in first position", &MCDlgTagNumber::OnMoveFirst},
                 {40002, QStyle::SP_ArrowUp, "Move element up", &MCDlgTagNumber::OnMoveUp},
                 {40003, QStyle::SP_ArrowDown, "Move element down", &MCDlgTagNumber::OnMoveDown},
                 {40004, QStyle::SP_MediaSkipForward, "Move element in last position", &MCDlgTagNumber::OnMoveLast}};
    for (const auto& m : moves) {
        QAction* action = m_toolbar->addAction(style()->standardIcon(m.icon), QString::fromLatin1(m.tip));
        action->setObjectName(QString::number(m.id));
        action->setToolTip(QString::fromLatin1(m.tip));
        connect(action, &QAction::triggered, this, m.handler);
    }
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(5, 8, 2, 2);
    frameLayout->addWidget(m_toolbar);
    frameLayout->addStretch();

    auto makeButton = [this](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(id));
        // Qt makes push buttons in a dialog auto-default, so a focused one would take over the
        // Enter key; switching this off leaves that role to OK.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        return b;
    };
    QPushButton* edit = makeButton("Edit Value...", "33072");
    m_btnDelete = makeButton("Delete Value", "33074");
    m_btnInsert = makeButton("Insert Value...", "33073");
    QPushButton* ok = makeButton("OK", "1");
    QPushButton* cancel = makeButton("Cancel", "2");
    QPushButton* help = makeButton("Help...", "33071");
    help->hide();
    ok->setDefault(true);
    connect(edit, &QPushButton::clicked, this, &MCDlgTagNumber::OnEditValue);
    connect(m_btnDelete, &QPushButton::clicked, this, &MCDlgTagNumber::OnDeleteValue);
    connect(m_btnInsert, &QPushButton::clicked, this, &MCDlgTagNumber::OnInsertValue);
    connect(ok, &QPushButton::clicked, this, &MCDlgTagNumber::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemClicked, this, &MCDlgTagNumber::OnClickList);
    // Clicks alone would miss selection changes made with the keyboard or by removing a row, so
    // both signals refresh the buttons.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &MCDlgTagNumber::OnClickList);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &MCDlgTagNumber::OnDblClkList);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {edit, m_btnDelete, m_btnInsert})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addWidget(frame);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    auto* nameFrame = new QGroupBox(this);
    (new QVBoxLayout(nameFrame))->addWidget(m_lblName);
    layout->addWidget(nameFrame);
    layout->addLayout(body, 1);
}

MCDlgTagNumber::~MCDlgTagNumber() { delete m_pWorkTag; }

// Accepts by width instead of one fixed VR: the binary numbers and AT pass, while text numbers
// such as IS and DS do not.
bool MCDlgTagNumber::AcceptsVR(const QString& vr) const { return ListValueWidth(vr) > 0; }

// The bytes must hold one whole value, because NumberText reads the full width of the VR. The item
// has no owner until a list takes it.
QListWidgetItem* MCDlgTagNumber::MakeItem(const QByteArray& bytes) const
{
    auto* item = new QListWidgetItem(NumberText(m_pTag->GetVR(), reinterpret_cast<const uint8_t*>(bytes.constData())));
    // The bytes travel with the text, so that an unedited FL or FD value is written
    // back exactly rather than from its six-decimal text.
    item->setData(kItemBytesRole, bytes);
    return item;
}

void MCDlgTagNumber::FillFromTag()
{
    setWindowTitle(VRName(m_pTag->GetVR()));
    m_list->clear();
    for (const QByteArray& value : NumberValues(*m_pTag))
        m_list->addItem(MakeItem(value));
    // An element without values (a new one) could not get its first otherwise.
    m_btnInsert->setEnabled(m_list->count() == 0);
    m_btnDelete->setEnabled(false);
}

QWidget* MCDlgTagNumber::FocusEdit() const { return m_list; }

void MCDlgTagNumber::UpdateButtons()
{
    // In Qt the current item and the selected item are separate states, so a row can be current
    // without being selected; both are needed before it can be edited or deleted.
    const bool selected = m_list->currentItem() && m_list->currentItem()->isSelected();
    m_btnInsert->setEnabled(selected || m_list->count() == 0);
    m_btnDelete->setEnabled(selected);
}

void MCDlgTagNumber::OnClickList() { UpdateButtons(); }

void MCDlgTagNumber::OnDblClkList()
{
    UpdateButtons();
    OnEditValue();
}

// Edits one value by wrapping its bytes in a temporary element of the same tag and VR and running
// the matching dialog on it. Returns true only after IDOK; on false the caller's bytes are
// untouched.
bool MCDlgTagNumber::EditBytes(QByteArray* bytes)
{
    CDicomTag temp(m_pTag->GetGroup(), m_pTag->GetElement());
    temp.SetVR(m_pTag->GetVR());
    temp.SetValue(uint32_t(bytes->size()), bytes->constData());
    // AT needs its own branch because CreateNumberDialog has no dialog for it. The group is
    // written before the element, the order in which NumberText reads them.
    if (m_pTag->GetVR() == QLatin1String("AT")) {
        MCDlgTagAT dialog(&temp, this);
        if (dialog.DoModal() != IDOK)
            return false;
        *bytes = WriteLE(dialog.m_wGroup) + WriteLE(dialog.m_wElement);
        return true;
    }
    std::unique_ptr<MCDlgTagSingleNumber> dialog = CreateNumberDialog(&temp, this);
    if (!dialog || dialog->DoModal() != IDOK)
        return false;
    *bytes = dialog->ValueBytes();
    return true;
}

void MCDlgTagNumber::OnEditValue()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    QByteArray bytes = item->data(kItemBytesRole).toByteArray();
    if (!EditBytes(&bytes))
        return;
    // Text and stored bytes must change together: the text is what the user sees, the bytes are
    // what accept writes.
    item->setText(NumberText(m_pTag->GetVR(), reinterpret_cast<const uint8_t*>(bytes.constData())));
    item->setData(kItemBytesRole, bytes);
}

void MCDlgTagNumber::OnInsertValue()
{
    // Starts from a zero value of the right width, four zero bytes for UL for example, so that the
    // dialog gets a complete value. The new row goes to the end of the list and can then be moved.
    QByteArray bytes(ListValueWidth(m_pTag->GetVR()), '\0');
    if (EditBytes(&bytes))
        m_list->addItem(MakeItem(bytes));
}

void MCDlgTagNumber::OnDeleteValue()
{
    QListWidgetItem* item = m_list->currentItem();
    // takeItem hands ownership of the row back to the caller, so the item must be deleted here.
    if (item && item->isSelected())
        delete m_list->takeItem(m_list->row(item));
}

// Moves the selected row to the final position given by "to". The bounds test lets the handlers
// pass unchecked targets: moving up from row 0 asks for -1, moving down from the last row asks for
// count(), and both do nothing.
void MCDlgTagNumber::MoveSelected(int to)
{
    QListWidgetItem* item = m_list->currentItem();
    const int from = item && item->isSelected() ? m_list->row(item) : -1;
    if (from < 0 || to < 0 || to >= m_list->count() || to == from)
        return;
    // The row is taken out before it is put back, so "to" counts positions in the shortened list
    // and is right in both directions: in A, B, C, moving 0 to 2 leaves B, C and then gives B, C,
    // A.
    m_list->insertItem(to, m_list->takeItem(from));
    // Selects the moved row again, so that repeated clicks keep moving the same value.
    m_list->setCurrentRow(to);
}

void MCDlgTagNumber::OnMoveFirst() { MoveSelected(0); }
void MCDlgTagNumber::OnMoveUp() { MoveSelected(m_list->currentRow() - 1); }
void MCDlgTagNumber::OnMoveDown() { MoveSelected(m_list->currentRow() + 1); }
void MCDlgTagNumber::OnMoveLast() { MoveSelected(m_list->count() - 1); }

void MCDlgTagNumber::accept()
{
    // Joins the stored bytes in row order, so the order on screen becomes the order in the
    // element: US rows 1 and 2 give 01 00 02 00.
    if (m_list->count() > 0 && m_pWorkTag) {
        QByteArray value;
        for (int i = 0; i < m_list->count(); ++i)
            value += m_list->item(i)->data(kItemBytesRole).toByteArray();
        // SetValue takes the 32-bit length for a list longer than 65,534 bytes
        // rather than cutting it to the 16-bit one.
        m_pWorkTag->m_Value.Free();
        m_pWorkTag->SetValue(uint32_t(value.size()), value.constData());
    }
    QDialog::accept();
}

// Returns a fresh copy that the caller owns, while the working copy stays with the dialog. It
// holds the edits only once accept has run; the character set plays no part for binary values.
std::unique_ptr<CDicomTag> MCDlgTagNumber::MakeResultTag(const QString&) const
{
    return m_pWorkTag ? std::make_unique<CDicomTag>(*m_pWorkTag) : nullptr;
}

// ---------------------------------------------------------------------------------------------
MCDlgTagNumberSmall::MCDlgTagNumberSmall(CDicomTag* tag, QWidget* parent) : QDialog(parent, kDialogFlags), m_pTag(tag)
{
    setWindowTitle(QStringLiteral("Number"));
    m_lblName = new QLabel(this);
    m_lblName->setObjectName(QStringLiteral("33091"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("33040"));
    m_list->setMinimumSize(220, 300);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    auto* nameFrame = new QGroupBox(this);
    (new QVBoxLayout(nameFrame))->addWidget(m_lblName);
    layout->addWidget(nameFrame);
    layout->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
}

void MCDlgTagNumberSmall::AddValue(const QString& text) { m_list->addItem(text); }

// Fills the window and returns false if the VR cannot be listed. A null tag has an empty VR and is
// turned away by the same test, before m_pTag is used. AT is turned away too, since IsNumberVR
// goes by NumberWidth.
bool MCDlgTagNumberSmall::OnInitDialog()
{
    const QString vr = m_pTag ? m_pTag->GetVR() : QString();
    if (!IsNumberVR(vr) && vr != QLatin1String("IS") && vr != QLatin1String("DS"))
        return false;
    m_strTagName = m_pTag->GetName();
    m_lblName->setText(m_strTagName);
    setWindowTitle(VRName(vr));
    m_list->clear();
    if (IsNumberVR(vr)) {
        for (const QByteArray& value : NumberValues(*m_pTag))
            AddValue(NumberText(vr, reinterpret_cast<const uint8_t*>(value.constData())));
        return true;
    }
    // IS and DS hold text with values separated by backslashes; trimming removes padding at both
    // ends before the split.
    const QStringList parts = m_pTag->GetValueText().trimmed().split(u'\\');
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (i + 1 < parts.size() || !parts.at(i).isEmpty())
            AddValue(parts.at(i));
    return true;
}

// Returns -1 without showing a window when the element cannot be listed. Otherwise the result is
// IDOK however the window was closed, because there is nothing to cancel in a display.
int MCDlgTagNumberSmall::DoModal()
{
    if (!OnInitDialog())
        return -1;
    exec();
    return IDOK;
}
