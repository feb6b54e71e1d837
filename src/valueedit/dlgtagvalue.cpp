/*
 * Edits the value of one DICOM element in a modal dialog suited to its value representation and
 * hands back the result as a new element, leaving the original as it was. DoModal loads the
 * element into member variables, copies those into the controls and runs the dialog. OK reverses
 * the path: accept moves the controls back into the members, and CheckValue may refuse them or
 * derive the final value. Only after IDOK should MakeEditedTag be called, because some dialogs
 * compute in CheckValue what MakeResultTag then writes. The text dialogs replace the whole value,
 * while AT and IS replace the first value and keep those behind it.
 */
#include "valueedit/dlgtagvalue.h"

#include "dicom/charset.h"
#include "dicom/dicomtag.h"
#include "platform/memory.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "valueedit/dataexchange.h"
#include "valueedit/filteredits.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstring>
#include <tuple>

namespace {

// Naming the hints explicitly gives a title bar with system menu and close button but no minimise
// or maximise button.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Dialog units of the one-line layouts at the usual 8-point font, in pixels.
int DluX(int units) { return units * 3 / 2; }

// Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus would
// then take Enter. Turning that off sends Enter to the default button instead. The id becomes the
// object name and isn't shown.
QPushButton* MakeButton(QWidget* parent, const QString& text, const char* id)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setAutoDefault(false);
    return button;
}

bool IsDigitChar(QChar ch) { return ch >= u'0' && ch <= u'9'; }

// Leading white space stays, which matters for texts whose first line is indented. A text of white
// space alone comes back empty.
QString TrimTrailingWhiteSpace(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && IsWhiteSpaceChar(text.at(n - 1).unicode()))
        --n;
    return text.left(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
MCDlgHelp::MCDlgHelp() : QDialog(UiShell().MainWindow(), kDialogFlags)
{
    setWindowTitle(QStringLiteral("Help"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("33014"));
    m_edit->setReadOnly(true);
    m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse);   // no caret
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->viewport()->setCursor(Qt::ArrowCursor);
    QPalette pal = m_edit->palette();
    // Painting the text background in the button colour makes the read-only text look like part of
    // the dialog rather than a field to type in.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    m_edit->setPalette(pal);
    m_edit->setMinimumSize(DluX(213), 160 * 2);
    auto* ok = MakeButton(this, QStringLiteral("OK"), "1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
}

int MCDlgHelp::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// The text is loaded when the dialog is shown, not in the constructor, so a caller can construct
// the dialog, set m_strText and then call DoModal.
void MCDlgHelp::showEvent(QShowEvent* event)
{
    // The texts separate lines with CR LF; the edit shows one break for each.
    QString shown = m_strText;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_edit->toPlainText() != shown)
        m_edit->setPlainText(shown);
    m_edit->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------------------------
MCDlgTagBase::MCDlgTagBase(CDicomTag* tag, QWidget* parent, const char* vr, const char* caption)
    : QDialog(parent, kDialogFlags), m_pTag(tag), m_pszVR(vr)
{
    setWindowTitle(QString::fromLatin1(caption));
    m_lblName = new QLabel(QStringLiteral("Tag"), this);
    m_lblName->setObjectName(QStringLiteral("33091"));
}

// Called once by each constructor as its last step, when the content and its edits exist. The
// content may be created without a parent, since adding it to a layout of this dialog gives it
// one, and with that an owner. With framed the content gets a group box of its own below the name;
// without it, it sits under the name in the same box. Content that labels its own fields passes
// false for valueLabel.
void MCDlgTagBase::BuildLayout(QWidget* content, bool framed, bool valueLabel)
{
    auto* layout = new QVBoxLayout(this);
    auto* nameFrame = new QGroupBox(this);
    auto* nameLayout = new QVBoxLayout(nameFrame);
    nameLayout->addWidget(m_lblName);
    layout->addWidget(nameFrame);
    if (framed) {
        auto* valueFrame = new QGroupBox(this);
        auto* valueLayout = new QVBoxLayout(valueFrame);
        if (valueLabel)
            valueLayout->addWidget(new QLabel(QStringLiteral("Value"), valueFrame));
        valueLayout->addWidget(content, 1);
        layout->addWidget(valueFrame, 1);
    } else {
        nameLayout->addWidget(content);
    }
    auto* ok = MakeButton(this, QStringLiteral("OK"), "1");
    auto* cancel = MakeButton(this, QStringLiteral("Cancel"), "2");
    auto* help = MakeButton(this, QStringLiteral("Help..."), "33071");
    ok->setDefault(true);
    // MakeButton switched auto-default off for all three buttons; OK gets it back, so Enter
    // accepts even while Cancel or Help has the focus.
    ok->setAutoDefault(true);
    // accept is virtual, so a subclass that overrides it gets this click too. Cancel goes straight
    // to reject: nothing is read from the controls or checked.
    connect(ok, &QPushButton::clicked, this, &MCDlgTagBase::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &MCDlgTagBase::OnHelp);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ok, cancel, help}) {
        b->setMinimumWidth(DluX(50));
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

// Returns -1 without showing anything when there is no element or its VR doesn't fit this dialog,
// so callers must tell three results apart. The order matters: FillFromTag sets the members,
// UpdateData(false) then shows them, and the focus is set last so that the text in the edit is
// already there to be selected. These are virtual calls, which is why they happen here and not in
// the constructor, where the subclass versions wouldn't run yet.
int MCDlgTagBase::DoModal()
{
    if (!m_pTag || !AcceptsVR(m_pTag->GetVR()))
        return -1;
    m_strTagName = m_pTag->GetName();
    FillFromTag();
    UpdateData(false);
    m_lblName->setText(m_strTagName);
    SelectAndFocus(FocusEdit());
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// One Exchange per dialog serves both directions: false copies members to controls, true copies
// controls to members. The result is false when a transfer failed.
bool MCDlgTagBase::UpdateData(bool saveAndValidate)
{
    MCDataExchange dx(this, saveAndValidate);
    Exchange(dx);
    return !dx.Failed();
}

void MCDlgTagBase::accept()
{
    // CheckValue runs only after a successful transfer, so it can rely on the members holding what
    // the user typed. If either step fails the dialog stays open with the input intact.
    if (!UpdateData(true) || !CheckValue())
        return;
    QDialog::accept();
}

void MCDlgTagBase::Refuse(QWidget* edit) { SelectAndFocus(edit); }

// Also serves as the answer to a badly formed value in some CheckValue methods: the user reads the
// rules of the VR and returns to the edit with the focus set.
void MCDlgTagBase::ShowHelp()
{
    MCDlgHelp help;
    help.m_strText = VRHelpText(QString::fromLatin1(m_pszVR));
    help.DoModal();
    SelectAndFocus(FocusEdit());
}

void MCDlgTagBase::OnHelp() { ShowHelp(); }

// GetValueBytes hands over a buffer that this method must release with VLFree. The text is a
// QString of its own by then, so it outlives the buffer.
QString MCDlgTagBase::DecodedValue(const QString& charset) const
{
    if (!m_pTag)
        return QString();
    char* bytes = m_pTag->GetValueBytes();
    const QString text = bytes ? DecodeText(bytes, charset) : QString();
    VLFree(bytes);
    return text;
}

// The base version returns a plain copy of the element, or null without one. Subclasses call it
// first and then overwrite the value in the copy, so the element being edited never changes here.
std::unique_ptr<CDicomTag> MCDlgTagBase::MakeResultTag(const QString&) const
{
    return m_pTag ? std::make_unique<CDicomTag>(*m_pTag) : nullptr;
}

// The last step after IDOK. The VR is set again from the original element, and padding is left to
// this one place, so the MakeResultTag methods can write their values unpadded.
std::unique_ptr<CDicomTag> MakeEditedTag(const MCDlgTagBase& dialog, const QString& charset)
{
    std::unique_ptr<CDicomTag> tag = dialog.MakeResultTag(charset);
    if (!tag || !dialog.m_pTag)
        return nullptr;
    tag->SetVR(dialog.m_pTag->GetVR());
    tag->PadValue();
    return tag;
}

// LT, ST and UT keep leading white space, the other VRs lose it on both sides. If trimming leaves
// nothing, the text is used as typed, so a value of two spaces stays two spaces. The new text is
// encoded before the old value is freed; when encoding yields null, the element is left without a
// value. The length comes from strlen, so the value ends at the first zero byte.
void SetTextValue(CDicomTag& tag, const QString& text, const QString& charset)
{
    const QString vr = tag.GetVR();
    const bool leadingKept = vr == QLatin1String("LT") || vr == QLatin1String("ST") || vr == QLatin1String("UT");
    QString value = leadingKept ? TrimTrailingWhiteSpace(text) : TrimWhiteSpace(text);
    if (value.isEmpty())
        value = text;
    char* encoded = EncodeText(tag.GetGroup(), tag.GetElement(), value, charset);
    tag.m_Value.Free();
    if (encoded)
        tag.SetValue(uint32_t(std::strlen(encoded)), encoded);
    VLFree(encoded);
}

// Overwrites the leading bytes and keeps the rest. With a 12-byte AT value and 4 new bytes, bytes
// 4 to 11 stay and the length remains 12. A value shorter than the new bytes, an empty one
// included, is replaced as a whole. Working on a separate byte array keeps the old values
// available after Free.
void ReplaceFirstValue(CDicomTag& tag, const QByteArray& bytes)
{
    QByteArray value = tag.GetValueByteArray();
    if (value.size() < bytes.size())
        value = bytes;
    else
        value.replace(0, bytes.size(), bytes);
    tag.m_Value.Free();
    tag.SetValue(uint32_t(value.size()), value.constData());
}

// ---------------------------------------------------------------------------------------------
MCDlgTagText::MCDlgTagText(CDicomTag* tag, QWidget* parent, const char* vr, const char* caption, QWidget* edit,
                           int limit, const QString& charset, bool usesCharset)
    : MCDlgTagBase(tag, parent, vr, caption),
      m_strCharset(charset),
      m_edit(edit),
      m_nLimit(limit),
      m_bUsesCharset(usesCharset)
{
    m_edit->setObjectName(QStringLiteral("33003"));
    // Two kinds of edit are handled, the one-line and the multi-line one; another type would get
    // neither a limit nor a size here.
    if (auto* filtered = qobject_cast<MCEditFiltered*>(m_edit)) {
        filtered->SetLimitText(limit);
        // The QLatin1String comparison looks at the characters of vr, not at the pointer. UI and
        // UR get the wider field: 231 units become 346 pixels, 162 become 243.
        filtered->setMinimumWidth(DluX(vr == QLatin1String("UI") || vr == QLatin1String("UR") ? 231 : 162));
    } else if (auto* text = qobject_cast<MCTextEditLimited*>(m_edit)) {
        text->SetLimitText(limit);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setMinimumSize(DluX(261), 166 * 2);
    }
    BuildLayout(m_edit);
}

// The character set given to the constructor is used for decoding only where the dialog asks for
// it. MakeResultTag takes its own charset argument, so a value can be written in another character
// set than it was read in.
void MCDlgTagText::FillFromTag() { m_strValue = DecodedValue(m_bUsesCharset ? m_strCharset : QString()); }

void MCDlgTagText::Exchange(MCDataExchange& dx) { dx.Text(m_edit, m_strValue, m_nLimit); }

std::unique_ptr<CDicomTag> MCDlgTagText::MakeResultTag(const QString& charset) const
{
    auto tag = MCDlgTagBase::MakeResultTag(charset);
    if (tag)
        SetTextValue(*tag, m_strValue, charset);
    return tag;
}

MCDlgTagAE::MCDlgTagAE(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "AE", "Application Entity", new MCEditFiltered, 16)
{
}

// A value is refused when the number of spaces equals its length, that is when it holds nothing
// else; an empty value is refused as well.
bool MCDlgTagAE::CheckValue()
{
    if (!m_strValue.isEmpty() && m_strValue.count(u' ') != m_strValue.size())
        return true;
    UiShell().ShowError(this, QStringLiteral("The value made of spaces, meaning\n \"no application name "
                                             "specified\",\n shall not be used."));
    Refuse(m_edit);
    return false;
}

MCDlgTagAS::MCDlgTagAS(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "AS", "Age String", new MCEditAge, 4)
{
}

// Accepts digits followed by one unit letter of D, W, M or Y and fills up with zeros on the left
// to four characters. A single character can't hold both parts and gets the length message; a
// wrong form such as "12" or "Y5" opens the help.
bool MCDlgTagAS::CheckValue()
{
    const QString& t = m_strValue;
    if (t.size() < 2) {
        UiShell().ShowError(this, QStringLiteral("Length must be 4 bytes    "));
        Refuse(m_edit);
        return false;
    }
    bool ok = QStringView(u"DWMY").contains(t.back());
    for (qsizetype i = 0; ok && i + 1 < t.size(); ++i)
        ok = IsDigitChar(t.at(i));
    if (!ok) {
        ShowHelp();
        return false;
    }
    // For "5Y" two zeros are put in front, giving "005Y". The minimum keeps the count from going
    // negative. t refers to m_strValue itself, which works because the right side is complete
    // before the assignment.
    m_strValue = QString(4 - std::min<qsizetype>(4, t.size()), u'0') + t;
    // Puts the padded text back into the edit, so that control and member agree when the dialog
    // closes.
    UpdateData(false);
    return true;
}

MCDlgTagDA::MCDlgTagDA(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "DA", "Date", new MCEditDate, 10)
{
}

// Two forms pass: eight digits, as in 20240315, or ten characters with dots at positions 4 and 7,
// as in 2024.03.15. Anything else, an empty value included, opens the help and keeps the dialog
// open.
bool MCDlgTagDA::CheckValue()
{
    const QString& t = m_strValue;
    bool ok = t.size() == 8 || t.size() == 10;
    for (qsizetype i = 0; ok && i < t.size(); ++i)
        ok = (t.size() == 10 && (i == 4 || i == 7)) ? t.at(i) == u'.' : IsDigitChar(t.at(i));
    if (!ok)
        ShowHelp();
    return ok;
}

MCDlgTagCS::MCDlgTagCS(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "CS", "Code String", new MCEditCodeString, 64)
{
}
MCDlgTagDS::MCDlgTagDS(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "DS", "Decimal String", new MCEditDecimalString, 0)
{
}

bool MCDlgTagDS::CheckValue()
{
    // The pad after the last value is no part of it (the result is trimmed the same way).
    constexpr qsizetype kValueLimit = 16;
    // Each part is measured without its separator, so "1.5\2.25 " counts as 3 and 4 characters.
    const QStringList values = TrimWhiteSpace(m_strValue).split(u'\\');
    for (const QString& value : values)
        if (value.size() > kValueLimit) {
            UiShell().ShowWarning(this, QStringLiteral("Enter no more than %1 characters per value.").arg(kValueLimit));
            Refuse(m_edit);
            return false;
        }
    return true;
}
MCDlgTagDT::MCDlgTagDT(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "DT", "Date Time", new MCEditDateTime, 26)
{
}
MCDlgTagTM::MCDlgTagTM(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "TM", "Time", new MCEditTime, 16)
{
}
MCDlgTagUI::MCDlgTagUI(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "UI", "Unique Identifier (UI)", new MCEditUI, 64)
{
}
// One value of the default repertoire: no backslash, no character set.
MCDlgTagUR::MCDlgTagUR(CDicomTag* tag, QWidget* parent)
    : MCDlgTagText(tag, parent, "UR", "Universal Resource Identifier (UR)", new MCEditLOString, 0)
{
}
MCDlgTagLO::MCDlgTagLO(CDicomTag* tag, const QString& charset, QWidget* parent)
    : MCDlgTagText(tag, parent, "LO", "Long String", new MCEditLOString, 64, charset, true)
{
}
MCDlgTagSH::MCDlgTagSH(CDicomTag* tag, const QString& charset, QWidget* parent)
    : MCDlgTagText(tag, parent, "SH", "Short String", new MCEditLOString, 16, charset, true)
{
}
MCDlgTagLT::MCDlgTagLT(CDicomTag* tag, const QString& charset, QWidget* parent)
    : MCDlgTagText(tag, parent, "LT", "Long Text", new MCTextEditLimited, 10240, charset, true)
{
}
MCDlgTagST::MCDlgTagST(CDicomTag* tag, const QString& charset, QWidget* parent)
    : MCDlgTagText(tag, parent, "ST", "Short Text", new MCTextEditLimited, 1024, charset, true)
{
}
MCDlgTagUT::MCDlgTagUT(CDicomTag* tag, const QString& charset, QWidget* parent)
    : MCDlgTagText(tag, parent, "UT", "Unlimited Text", new MCTextEditLimited, 0, charset, true)
{
}

// ---------------------------------------------------------------------------------------------
MCDlgTagAT::MCDlgTagAT(CDicomTag* tag, QWidget* parent)
    : MCDlgTagBase(tag, parent, "AT", "Attribute Tag"), m_edGroup(new MCEditHex), m_edElement(new MCEditHex)
{
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    m_edGroup->setObjectName(QStringLiteral("33004"));
    m_edElement->setObjectName(QStringLiteral("33005"));
    int column = 0;
    for (auto [label, edit] : {std::pair{"Group", m_edGroup}, std::pair{"Element", m_edElement}}) {
        edit->SetLimitText(4);
        edit->setFixedWidth(DluX(59));
        grid->addWidget(new QLabel(QString::fromLatin1(label), content), 0, column);
        grid->addWidget(edit, 1, column++);
    }
    // The empty third column takes all spare width, so the two narrow edits stay together at the
    // left when the dialog is widened.
    grid->setColumnStretch(2, 1);
    BuildLayout(content, true, false);
}

// Shows the first tag of the value, read as two little-endian 16-bit numbers. Bytes 10 00 20 00
// give "10" and "20", without leading zeros. Both edits stay empty when there is no data, fewer
// than 4 bytes, or the length is 0xFFFFFFFF, which in DICOM means undefined and so says nothing
// about how many bytes can be read.
void MCDlgTagAT::FillFromTag()
{
    m_strGroup.clear();
    m_strElement.clear();
    const uint8_t* v = m_pTag->GetData();
    if (!v || m_pTag->GetLength() < 4 || m_pTag->GetLength() == 0xFFFFFFFFu)
        return;
    m_strGroup = QString::number(v[0] | (v[1] << 8), 16).toUpper();
    m_strElement = QString::number(v[2] | (v[3] << 8), 16).toUpper();
}

void MCDlgTagAT::Exchange(MCDataExchange& dx)
{
    dx.Text(m_edGroup, m_strGroup, 4);
    dx.Text(m_edElement, m_strElement, 4);
}

// Both halves are required, and the first empty one gets the message and the focus. The numbers
// come from the edits themselves and land in m_wGroup and m_wElement, which MakeResultTag reads;
// the strings only serve the test for emptiness.
bool MCDlgTagAT::CheckValue()
{
    for (auto [text, edit, message] :
         {std::tuple{&m_strGroup, m_edGroup, "Please complete Value 1 or press Cancel    "},
          std::tuple{&m_strElement, m_edElement, "Please complete Value 2 or press Cancel    "}}) {
        if (text->isEmpty()) {
            UiShell().ShowInformation(this, QString::fromLatin1(message));
            edit->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    m_wGroup = static_cast<uint16_t>(m_edGroup->GetValue());
    m_wElement = static_cast<uint16_t>(m_edElement->GetValue());
    return true;
}

QWidget* MCDlgTagAT::FocusEdit() const { return m_edGroup; }

std::unique_ptr<CDicomTag> MCDlgTagAT::MakeResultTag(const QString& charset) const
{
    auto tag = MCDlgTagBase::MakeResultTag(charset);
    if (!tag)
        return tag;
    // Each number is written low byte first, whatever the byte order of the machine: group 0x0010
    // becomes 10 00. This mirrors FillFromTag.
    const char bytes[4] = {char(m_wGroup & 0xFF), char(m_wGroup >> 8), char(m_wElement & 0xFF),
                           char(m_wElement >> 8)};
    ReplaceFirstValue(*tag, QByteArray(bytes, 4));
    return tag;
}

// ---------------------------------------------------------------------------------------------
MCDlgTagIS::MCDlgTagIS(CDicomTag* tag, QWidget* parent)
    : MCDlgTagBase(tag, parent, "IS", "Integer String"), m_edit(new MCEditInteger)
{
    m_edit->setObjectName(QStringLiteral("33003"));
    m_edit->setMinimumWidth(DluX(162));
    BuildLayout(m_edit);
}

void MCDlgTagIS::FillFromTag() { m_nValue = m_pTag->ParseIntValue(); }

void MCDlgTagIS::Exchange(MCDataExchange& dx) { dx.Long(m_edit, m_nValue); }

std::unique_ptr<CDicomTag> MCDlgTagIS::MakeResultTag(const QString& charset) const
{
    auto tag = MCDlgTagBase::MakeResultTag(charset);
    if (!tag)
        return tag;
    // The values after the first stay as they were.
    const QByteArray old = tag->GetValueByteArray();
    // The rest is taken from the first backslash on, separator included. With "5\7" and a new
    // number 12 the result is "12\7"; without a backslash the number alone replaces the value.
    const qsizetype rest = old.indexOf('\\');
    QByteArray value = QByteArray::number(m_nValue);
    if (rest >= 0)
        value += old.mid(rest);
    // The kept rest brings along the old pad, which may no longer suit the new length, so it is
    // removed here and MakeEditedTag pads afresh.
    while (value.endsWith(' ') || value.endsWith('\0'))
        value.chop(1);
    tag->m_Value.Free();
    tag->SetValue(uint32_t(value.size()), value.constData());
    return tag;
}

// ---------------------------------------------------------------------------------------------
MCDlgTagPN::MCDlgTagPN(CDicomTag* tag, const QString& charset, QWidget* parent)
    : MCDlgTagBase(tag, parent, "PN", "Person's Name"), m_strCharset(charset)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    const char* labels[5] = {"Family Name", "Given Name", "Middle Name", "Name Prefix", "Name Suffix"};
    for (int i = 0; i < 5; ++i) {
        m_edits[i] = new MCEditFiltered(content);
        m_edits[i]->setObjectName(QString::number(33009 + i));
        m_edits[i]->SetLimitText(64);
        m_edits[i]->setMinimumWidth(DluX(250));
        layout->addWidget(new QLabel(QString::fromLatin1(labels[i]), content));
        layout->addWidget(m_edits[i]);
    }
    BuildLayout(content, true, false);
}

// Splits the name at the carets into the five fields in the order of the labels. Components the
// name doesn't have become empty strings, which also clears what an earlier call left.
void MCDlgTagPN::FillFromTag()
{
    QString* parts[5] = {&m_strFamilyName, &m_strGivenName, &m_strMiddleName, &m_strNamePrefix, &m_strNameSuffix};
    // The pad after the last component is no part of it.
    const QStringList split = TrimTrailingWhiteSpace(DecodedValue(m_strCharset)).split(u'^');
    for (int i = 0; i < 5; ++i)
        *parts[i] = i < split.size() ? split.at(i) : QString();
}

void MCDlgTagPN::Exchange(MCDataExchange& dx)
{
    QString* parts[5] = {&m_strFamilyName, &m_strGivenName, &m_strMiddleName, &m_strNamePrefix, &m_strNameSuffix};
    for (int i = 0; i < 5; ++i)
        dx.Text(m_edits[i], *parts[i], 64);
}

// Joins the fields again and drops carets at the end, but keeps those between components. Family A
// and given B give "A^B"; with a suffix S added it is "A^B^^^S", so the suffix keeps its position.
// Five empty fields give an empty value. MakeResultTag writes m_strValue, so it depends on this
// method having run.
bool MCDlgTagPN::CheckValue()
{
    m_strValue = QStringList{m_strFamilyName, m_strGivenName, m_strMiddleName, m_strNamePrefix, m_strNameSuffix}.join(
        u'^');
    while (m_strValue.endsWith(u'^'))
        m_strValue.chop(1);
    return true;
}

QWidget* MCDlgTagPN::FocusEdit() const { return m_edits[0]; }

std::unique_ptr<CDicomTag> MCDlgTagPN::MakeResultTag(const QString& charset) const
{
    auto tag = MCDlgTagBase::MakeResultTag(charset);
    if (tag)
        SetTextValue(*tag, m_strValue, charset);
    return tag;
}

// Edits the whole name as one line, carets included, so the limit of 64 covers all components
// together, where MCDlgTagPN allows 64 for each.
MCDlgTagPNSmall::MCDlgTagPNSmall(CDicomTag* tag, const QString& charset, QWidget* parent)
    : MCDlgTagBase(tag, parent, "PN", "Person's Name"), m_strCharset(charset), m_edit(new MCEditFiltered)
{
    m_edit->setObjectName(QStringLiteral("33009"));
    m_edit->SetLimitText(64);
    m_edit->setMinimumWidth(DluX(250));
    BuildLayout(m_edit, false);
}

void MCDlgTagPNSmall::FillFromTag() { m_strName = DecodedValue(m_strCharset); }

void MCDlgTagPNSmall::Exchange(MCDataExchange& dx) { dx.Text(m_edit, m_strName, 64); }

// Copies the line unchecked into m_strValue, the member MakeResultTag writes; after Cancel that
// member doesn't hold the edited name.
bool MCDlgTagPNSmall::CheckValue()
{
    m_strValue = m_strName;
    return true;
}

QWidget* MCDlgTagPNSmall::FocusEdit() const { return m_edit; }

std::unique_ptr<CDicomTag> MCDlgTagPNSmall::MakeResultTag(const QString& charset) const
{
    auto tag = MCDlgTagBase::MakeResultTag(charset);
    if (tag)
        SetTextValue(*tag, m_strValue, charset);
    return tag;
}
