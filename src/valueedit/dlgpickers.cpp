/*
 * Small modal dialogs that pick or enter DICOM values: sex, modality, transfer syntax, pixel
 * format, a tag to insert and the way a sequence's length is written. The caller sets public
 * members, calls DoModal and reads the members back after IDOK. DoModal loads the controls from
 * the members, with signals blocked or a flag raised where that would set off handlers, and the
 * handlers keep dependent texts and lists in step. Several handlers write to the members while the
 * dialog is open, so after IDCANCEL they may no longer hold the starting values.
 */
#include "valueedit/dlgpickers.h"

#include "dicom/dictionary.h"
#include "dicom/modality.h"
#include "dicom/predicates.h"
#include "ui/dialogids.h"
#include "ui/dlgtagdictionary.h"
#include "ui/uishell.h"
#include "valueedit/editvalue.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Naming the title bar parts explicitly limits it to the title, system menu and close button.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The id becomes the object name, by which a button can be found again; MCDlgSQSize does this to
// hide Cancel. Auto-default is off so that focus does not take Enter away from OK.
QPushButton* AddButton(QBoxLayout* row, QWidget* parent, const char* text, const char* id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setAutoDefault(false);
    b->setMinimumWidth(75);
    row->addWidget(b);
    return b;
}

// OK, Cancel and (for a dialog with a help resource) Help... in a row; OK is the default button.
QHBoxLayout* StandardButtons(QDialog* dialog, int helpResource, QPushButton** ok = nullptr)
{
    auto* row = new QHBoxLayout;
    QPushButton* okButton = AddButton(row, dialog, "OK", "1");
    okButton->setDefault(true);
    // The slot is virtual, so a dialog that overrides accept gets its own checks and its own
    // storing of results run here.
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QPushButton* cancel = AddButton(row, dialog, "Cancel", "2");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    if (helpResource != 0)
        QObject::connect(AddButton(row, dialog, "Help...", "33071"), &QPushButton::clicked, dialog,
                         [helpResource] { UiShell().ShowHelp(HelpContextOfDialog(helpResource)); });
    row->addStretch();
    // Handed out for dialogs that enable and disable OK as the input changes.
    if (ok)
        *ok = okButton;
    return row;
}

QComboBox* MakeList(QWidget* parent, int id)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setEditable(false);
    return combo;
}

// A combo entry's number ("16", "3"); 0 without a selection.
int SelectedNumber(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentText().toInt(); }

// DICOM text values are padded with a space to an even length, so "RGB " and "RGB" have to compare
// equal.
QString TrimRight(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

void Refill(QComboBox* combo, const QStringList& items)
{
    // Replacing the items would otherwise report index changes for half-filled lists. Afterwards
    // the first item is selected, so callers set the wanted index themselves.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
}

// The "Value" row of the small pickers: a text, the list, the description below.
void PickerLayout(QDialog* dialog, QComboBox* combo, QLabel* label, int helpResource)
{
    auto* layout = new QVBoxLayout(dialog);
    auto* frame = new QGroupBox(dialog);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Value"), frame), 0, 0);
    grid->addWidget(combo, 0, 1);
    grid->addWidget(label, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(frame);
    layout->addLayout(StandardButtons(dialog, helpResource));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
MCDlgTagSex::MCDlgTagSex(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setWindowTitle(QStringLiteral("Patient's Sex"));
    m_combo = MakeList(this, 33053);
    m_combo->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("33094"));
    m_label->setMinimumWidth(150);
    PickerLayout(this, m_combo, m_label, 0);
    // A new choice by the user runs the handler through both signals, with the same result the
    // second time. The activated signal also reports picking the current entry again.
    connect(m_combo, &QComboBox::activated, this, &MCDlgTagSex::OnSelChange);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &MCDlgTagSex::OnSelChange);
}

void MCDlgTagSex::OnSelChange()
{
    static const char* const texts[] = {"(Not specified)", "(Male)", "(Female)", "(Other)"};
    // The list position is the value itself. No selection (-1) counts as 0, which also keeps the
    // index inside texts.
    m_nSex = std::clamp(m_combo->currentIndex(), 0, 3);
    m_strDescription = QString::fromLatin1(texts[m_nSex]);
    m_label->setText(m_strDescription);
}

int MCDlgTagSex::DoModal()
{
    {
        // The signal is blocked while the starting value is set, and the handler is then called
        // directly. This way the description is filled even when the index does not change.
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(std::clamp(m_nSex, 0, 3));
    }
    OnSelChange();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------------------------------------
MCDlgTagModality::MCDlgTagModality(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setWindowTitle(QStringLiteral("Modality"));
    m_combo = MakeList(this, 33050);
    m_combo->setMaxVisibleItems(12);
    m_label = new QLabel(QStringLiteral("Description"), this);
    m_label->setObjectName(QStringLiteral("33092"));
    m_label->setMinimumWidth(220);
    m_label->setWordWrap(true);
    PickerLayout(this, m_combo, m_label, 34421);
    connect(m_combo, &QComboBox::activated, this, &MCDlgTagModality::OnSelChange);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &MCDlgTagModality::OnSelChange);
}

void MCDlgTagModality::OnSelChange()
{
    // Without a selection the number and description stay as they were.
    if (m_combo->currentIndex() < 0)
        return;
    const QString text = m_combo->currentText();
    m_strDescription.clear();
    m_nModality = 0;
    // Looks the code up in the table, ignoring case, and takes the first match. A text that is not
    // in the table leaves an empty description and modality 0.
    for (int row = 0; row < kModalityRowCount; ++row) {
        if (text.compare(QString::fromLatin1(theModalityTable[row].code), Qt::CaseInsensitive) == 0) {
            m_strDescription = QString::fromLatin1(theModalityTable[row].name);
            m_nModality = theModalityTable[row].number;
            break;
        }
    }
    m_label->setText(m_strDescription);
}

int MCDlgTagModality::DoModal()
{
    {
        const QSignalBlocker block(m_combo);
        m_combo->clear();
        // Row 0 is not offered in the list, though the lookup in OnSelChange covers it.
        for (int row = 1; row < kModalityRowCount; ++row)
            m_combo->addItem(QString::fromLatin1(theModalityTable[row].code));
        // The number is turned into its code to find the starting entry; a null result is replaced
        // before it becomes a string.
        const char* code = m_nModality ? CDicomModality::FindCode(m_nModality) : "";
        const QString prefix = QString::fromLatin1(code ? code : "");
        int index = -1;
        // The first entry that begins with the code wins, since the loop ends once index is set.
        // The order of the table therefore matters where one code begins another.
        for (int i = 0; i < m_combo->count() && index < 0; ++i)
            if (m_combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
                index = i;
        m_combo->setCurrentIndex(index);
    }
    // Needed because the selection above was made with signals blocked.
    OnSelChange();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------------------------------------
MCDlgTagTransferSyntax::MCDlgTagTransferSyntax(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setWindowTitle(QStringLiteral("Transfer syntax UID"));
    m_combo = MakeList(this, 33051);
    m_combo->setMinimumWidth(280);
    m_label = new QLabel(QStringLiteral("Description"), this);
    m_label->setObjectName(QStringLiteral("33092"));
    m_label->setWordWrap(true);
    PickerLayout(this, m_combo, m_label, 34423);
    connect(m_combo, &QComboBox::activated, this, &MCDlgTagTransferSyntax::OnSelChange);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &MCDlgTagTransferSyntax::OnSelChange);
}

void MCDlgTagTransferSyntax::OnSelChange()
{
    if (m_combo->currentIndex() < 0)
        return;
    // The entry's data is its row in the syntax table. The combo index cannot serve, because rows
    // may have been left out when the list was filled.
    m_nSyntax = m_combo->currentData().toInt();
    m_strDescription = QString::fromLatin1(g_TransferSyntaxTable[m_nSyntax].szName);
    m_label->setText(m_strDescription);
}

int MCDlgTagTransferSyntax::DoModal()
{
    // Blocked for the whole filling, since adding the first item selects it and OnSelChange would
    // then overwrite m_nSyntax before it has been used.
    QSignalBlocker block(m_combo);
    m_combo->clear();
    for (int row = 0; row < kTransferSyntaxCount; ++row) {
        const QString name = QString::fromLatin1(g_TransferSyntaxTable[row].szName);
        // The filters go by words in the syntax name. If row 5 is skipped, row 6 sits at combo
        // index 5 but still carries 6 as its data.
        if ((!m_bAllowRLE && name.contains(QLatin1String("RLE")))
            || (!m_bAllowJPEGLossless && name.contains(QLatin1String("JPEG Lossless"))))
            continue;
        m_combo->addItem(QString::fromLatin1(g_TransferSyntaxTable[row].szUID), row);
    }
    // Undoes the automatic selection of the first item, so an m_nSyntax outside the table opens
    // with nothing chosen.
    m_combo->setCurrentIndex(-1);
    if (m_nSyntax >= 0 && m_nSyntax < kTransferSyntaxCount) {
        m_strUID = QString::fromLatin1(g_TransferSyntaxTable[m_nSyntax].szUID);
        m_strDescription = QString::fromLatin1(g_TransferSyntaxTable[m_nSyntax].szName);
        // A starting syntax that was filtered out is not found, so nothing is selected, although
        // the UID and description above are already set.
        m_combo->setCurrentIndex(m_combo->findData(m_nSyntax));
    }
    m_label->setText(m_strDescription);
    // The handlers must work again before the dialog runs.
    block.unblock();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgTagTransferSyntax::accept()
{
    // OK with nothing selected counts as Cancel, so the caller never gets IDOK without a chosen
    // syntax.
    if (m_combo->currentIndex() < 0)
        return QDialog::reject();
    // OnSelChange updates the row and the description but not the UID, which follows the choice
    // only here.
    m_strUID = QString::fromLatin1(g_TransferSyntaxTable[m_combo->currentData().toInt()].szUID);
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
MCDlgPixelModule::MCDlgPixelModule(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setWindowTitle(QStringLiteral("Pixel Module"));
    m_cbBitsAllocated = MakeList(this, 33058);
    m_cbBitsStored = MakeList(this, 33059);
    m_edHighBit = new QLineEdit(this);
    m_edHighBit->setObjectName(QStringLiteral("33023"));
    m_cbSamples = MakeList(this, 33056);
    m_cbPhotometric = MakeList(this, 33057);
    m_cbPixelRepresentation = MakeList(this, 33060);
    m_cbPlanar = MakeList(this, 33061);
    // OnSamplesChanged replaces these entries with the ones that suit the number of samples.
    m_cbPlanar->addItems({QStringLiteral("not applicable"), QStringLiteral("color-by-pixel"),
                          QStringLiteral("color-by-plane")});
    auto* grid = new QGridLayout;
    const std::pair<const char*, QWidget*> rows[] = {
        {"Bits Allocated", m_cbBitsAllocated},   {"Bits Stored", m_cbBitsStored},
        {"High Bit", m_edHighBit},               {"Samples per Pixel", m_cbSamples},
        {"Photometric Interpretation", m_cbPhotometric}, {"Pixel Representation", m_cbPixelRepresentation},
        {"Planar Configuration", m_cbPlanar}};
    int r = 0;
    for (auto [label, control] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), r, 0);
        control->setMinimumWidth(170);
        grid->addWidget(control, r++, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(StandardButtons(this, 34433));
    // The activated signal comes from the user only, not from filling a list in code. That is why
    // the handlers call each other explicitly when one list depends on another.
    connect(m_cbBitsAllocated, &QComboBox::activated, this, &MCDlgPixelModule::OnBitsAllocatedChanged);
    connect(m_cbSamples, &QComboBox::activated, this, &MCDlgPixelModule::OnSamplesChanged);
    connect(m_cbBitsStored, &QComboBox::activated, this, &MCDlgPixelModule::OnBitsStoredChanged);
}

int MCDlgPixelModule::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// With save, copies the controls into the index members; without it, copies the members into the
// controls. The handlers read first, change the members, then write back, so a member changed
// before the reading step would be lost.
void MCDlgPixelModule::UpdateData(bool save)
{
    const std::pair<QComboBox*, int*> lists[] = {
        {m_cbBitsAllocated, &m_nBitsAllocatedIndex}, {m_cbBitsStored, &m_nBitsStoredIndex},
        {m_cbSamples, &m_nSamplesIndex},             {m_cbPhotometric, &m_nPhotometricIndex},
        {m_cbPixelRepresentation, &m_nPixelRepresentationIndex}, {m_cbPlanar, &m_nPlanarIndex}};
    m_bExchanging = true;
    for (auto [combo, index] : lists) {
        if (save) {
            *index = combo->currentIndex();
        } else {
            const QSignalBlocker block(combo);
            // An index beyond the current list becomes no selection: 2 in a list of two entries
            // gives -1.
            combo->setCurrentIndex(*index < combo->count() ? *index : -1);
        }
    }
    if (save)
        m_nHighBitValue = m_edHighBit->text().toInt();
    else
        m_edHighBit->setText(QString::number(m_nHighBitValue));
    m_bExchanging = false;
}

void MCDlgPixelModule::OnInitDialog()
{
    // The high bit is not entered by hand; it follows from the bits stored.
    m_edHighBit->setEnabled(false);
    m_nSamplesIndex = m_nSamplesPerPixel - 1;
    m_nHighBitValue = m_nHighBit;
    Refill(m_cbBitsAllocated, {QStringLiteral("16"), QStringLiteral("12"), QStringLiteral("8")});
    // Turns the bit count into its position in the list above, so 12 gives 1. A count that is not
    // listed gives -1, no selection.
    m_nBitsAllocatedIndex = m_nBitsAllocated == 8 ? 2 : m_nBitsAllocated == 12 ? 1 : m_nBitsAllocated == 16 ? 0 : -1;
    UpdateData(false);
    // Fills the remaining lists, which all depend on the bits allocated and, through
    // OnSamplesChanged, on the samples.
    OnBitsAllocatedChanged();
}

// Rebuilds the lists that depend on the bits allocated. 16 and 12 bits allow one sample and a
// fixed pixel representation; the remaining case offers 8 bits stored and 1, 3 or 4 samples.
void MCDlgPixelModule::OnBitsAllocatedChanged()
{
    UpdateData(true);
    const int b = SelectedNumber(m_cbBitsAllocated);
    // Taken from the member, not from the combo, whose entry belongs to the previous list. The
    // member keeps its value through a change of allocation: starting with 12 stored, going from
    // 16 to 8 and back to 16 selects 12 again.
    const int stored = m_nBitsStored;
    if (b == 16) {
        Refill(m_cbBitsStored, {QStringLiteral("16"), QStringLiteral("12"), QStringLiteral("10")});
        // 8 stored bits have no entry here and move up to the full width, 16. The high bit is
        // always one less than the bits stored, so 16 gives 15.
        if (stored == 16 || stored == 8) {
            m_nBitsStoredIndex = 0;
            m_nHighBitValue = 15;
        } else if (stored == 12) {
            m_nBitsStoredIndex = 1;
            m_nHighBitValue = 11;
        } else if (stored == 10) {
            m_nBitsStoredIndex = 2;
            m_nHighBitValue = 9;
        }
    } else if (b == 12) {
        Refill(m_cbBitsStored, {QStringLiteral("12"), QStringLiteral("10")});
        // 16 no longer fits and 8 is not offered, so both become 12 with high bit 11.
        if (stored == 16 || stored == 12 || stored == 8) {
            m_nBitsStoredIndex = 0;
            m_nHighBitValue = 11;
        } else if (stored == 10) {
            m_nBitsStoredIndex = 1;
            m_nHighBitValue = 9;
        }
    }
    if (b == 16 || b == 12) {
        m_cbBitsStored->setEnabled(true);
        QStringList representation;
        // The only entry is the value the dialog was given, and the list is disabled, so signed or
        // unsigned cannot be changed here. Any other value leaves the list empty.
        if (m_nPixelRepresentation == 0 || m_nPixelRepresentation == 1)
            representation << QString::number(m_nPixelRepresentation);
        Refill(m_cbPixelRepresentation, representation);
        m_nPixelRepresentationIndex = 0;
        m_cbPixelRepresentation->setEnabled(false);
        Refill(m_cbSamples, {QStringLiteral("1")});
        m_nSamplesIndex = 0;
        m_cbSamples->setEnabled(false);
    } else {
        Refill(m_cbBitsStored, {QStringLiteral("8")});
        m_nBitsStoredIndex = 0;
        m_nHighBitValue = 7;
        m_cbBitsStored->setEnabled(false);
        Refill(m_cbSamples, {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")});
        // Positions in the list differ from the counts: 1, 3 and 4 sit at 0, 1 and 2.
        if (m_nSamplesPerPixel == 1 || m_nSamplesPerPixel == 3 || m_nSamplesPerPixel == 4)
            m_nSamplesIndex = m_nSamplesPerPixel == 1 ? 0 : m_nSamplesPerPixel == 3 ? 1 : 2;
        m_cbSamples->setEnabled(true);
        Refill(m_cbPixelRepresentation, {QStringLiteral("0")});
        m_nPixelRepresentationIndex = 0;
        m_cbPixelRepresentation->setEnabled(false);
    }
    // The new indexes must reach the controls before OnSamplesChanged, which begins by reading the
    // controls back into the members.
    UpdateData(false);
    OnSamplesChanged();
}

void MCDlgPixelModule::OnSamplesChanged()
{
    UpdateData(true);
    // With no sample count selected, the planar and photometric lists stay as they are.
    if (m_cbSamples->currentIndex() < 0)
        return;
    const int s = SelectedNumber(m_cbSamples);
    QStringList photometric;
    QString fallback;
    if (s == 1) {
        // One sample has no planes to arrange, so the list is a single disabled entry.
        Refill(m_cbPlanar, {QStringLiteral("Not applicable")});
        m_nPlanarIndex = 0;
        m_cbPlanar->setEnabled(false);
        // The trailing space is part of the value: it brings the 11 characters of MONOCHROME1 to
        // an even 12. The fallback must be spelled the same way to be found in the list.
        photometric = {QStringLiteral("MONOCHROME1 "), QStringLiteral("MONOCHROME2 "), QStringLiteral("PALETTE COLOR ")};
        fallback = QStringLiteral("MONOCHROME2 ");
    } else {
        Refill(m_cbPlanar, {QStringLiteral("Color by pixel"), QStringLiteral("Color by plane")});
        // The given planar configuration counts only if the pixels had more than one sample to
        // begin with; otherwise the choice starts at color by pixel. The clamp limits it to the
        // two entries.
        m_nPlanarIndex = m_nSamplesPerPixel > 1 ? std::clamp(m_nPlanarConfiguration, 0, 1) : 0;
        m_cbPlanar->setEnabled(true);
        if (s == 3)
            photometric = {QStringLiteral("RGB "), QStringLiteral("YBR_FULL"), QStringLiteral("YBR_FULL_422"),
                           QStringLiteral("YBR_PARTIAL_422")};
        else
            photometric = {QStringLiteral("ARGB"), QStringLiteral("CMYK")};
        fallback = photometric.first();
    }
    Refill(m_cbPhotometric, photometric);
    m_nPhotometricIndex = int(photometric.indexOf(fallback));
    // m_nSamplesPerPixel changes only on OK, so the given photometric interpretation is looked for
    // only while the original count is selected, also after switching away and back. If it is not
    // in the list, the fallback stays.
    if (m_nSamplesPerPixel == s) {
        for (int i = 0; i < photometric.size(); ++i)
            if (TrimRight(photometric.at(i)) == TrimRight(m_strPhotometric))
                m_nPhotometricIndex = i;
    }
    UpdateData(false);
}

void MCDlgPixelModule::OnBitsStoredChanged()
{
    UpdateData(true);
    // Remembered so that a later change of the bits allocated starts from this choice.
    m_nBitsStored = SelectedNumber(m_cbBitsStored);
    const int b = SelectedNumber(m_cbBitsAllocated);
    // The high bit is the top one of the stored bits counted from 0, so 12 bits stored give 11.
    if (b == 16 && (m_nBitsStored == 16 || m_nBitsStored == 12 || m_nBitsStored == 10))
        m_nHighBitValue = m_nBitsStored - 1;
    else if (b == 12 && (m_nBitsStored == 12 || m_nBitsStored == 10))
        m_nHighBitValue = m_nBitsStored - 1;
    else if (b != 16 && b != 12)
        m_nHighBitValue = 7;
    UpdateData(false);
}

void MCDlgPixelModule::accept()
{
    // Reads the controls a last time, then turns the selections into the numbers the caller
    // expects; a list without a selection gives 0.
    UpdateData(true);
    m_nBitsAllocated = SelectedNumber(m_cbBitsAllocated);
    m_nBitsStored = SelectedNumber(m_cbBitsStored);
    m_nSamplesPerPixel = SelectedNumber(m_cbSamples);
    m_nPixelRepresentation = SelectedNumber(m_cbPixelRepresentation);
    m_nHighBit = m_nHighBitValue;
    // Goes by the text, so the single entry for one sample also gives 0.
    m_nPlanarConfiguration = m_cbPlanar->currentText() == QLatin1String("Color by plane") ? 1 : 0;
    m_strPhotometric = m_cbPhotometric->currentText();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
MCDlgTagInsert::MCDlgTagInsert() : QDialog(UiShell().MainWindow(), kDialogFlags)
{
    setWindowTitle(QStringLiteral("Insert Tag"));
    m_edGroup = new MCEditTag(this);
    m_edGroup->setObjectName(QStringLiteral("33021"));
    m_edElement = new MCEditTag(this);
    m_edElement->setObjectName(QStringLiteral("33022"));
    m_edVR = new QLineEdit(this);
    m_edVR->setObjectName(QStringLiteral("33024"));
    m_edVR->setMaxLength(2);
    for (QLineEdit* e : {static_cast<QLineEdit*>(m_edGroup), static_cast<QLineEdit*>(m_edElement)})
        e->setFixedWidth(75);
    m_edVR->setFixedWidth(40);
    auto* fromList = new QPushButton(QStringLiteral("From List..."), this);
    fromList->setObjectName(QStringLiteral("33082"));
    fromList->setAutoDefault(false);
    m_label = new QLabel(QStringLiteral("Description"), this);
    m_label->setObjectName(QStringLiteral("33092"));
    m_label->setMinimumWidth(330);
    m_label->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Group"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Element"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("VR"), this), 0, 2);
    grid->addWidget(m_edGroup, 1, 0);
    grid->addWidget(m_edElement, 1, 1);
    grid->addWidget(m_edVR, 1, 2);
    grid->addWidget(fromList, 1, 4);
    grid->setColumnStretch(3, 1);
    auto* frame = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(grid);
    frameLayout->addWidget(m_label);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    QHBoxLayout* buttons = StandardButtons(this, 34432, &m_btnOK);
    layout->addLayout(buttons);
    // The textChanged signal also fires for changes made in code, so both handlers check
    // m_bExchanging to tell typing from a refill.
    connect(m_edGroup, &QLineEdit::textChanged, this, &MCDlgTagInsert::OnTagChanged);
    connect(m_edElement, &QLineEdit::textChanged, this, &MCDlgTagInsert::OnTagChanged);
    connect(m_edVR, &QLineEdit::textChanged, this, &MCDlgTagInsert::OnVRChanged);
    connect(fromList, &QPushButton::clicked, this, &MCDlgTagInsert::OnFromList);
}

int MCDlgTagInsert::DoModal()
{
    UpdateData(false);
    // Set after the fields are filled. The handlers ignore that filling, so OK stays disabled
    // until the user changes a tag field or picks from the list.
    m_btnOK->setEnabled(false);
    m_edVR->setEnabled(false);
    m_edGroup->setFocus(Qt::OtherFocusReason);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgTagInsert::UpdateData(bool save)
{
    m_bExchanging = true;
    if (save) {
        m_strGroup = m_edGroup->text();
        m_strElement = m_edElement->text();
        m_strVR = m_edVR->text();
    } else {
        for (auto [edit, text] : {std::pair<QLineEdit*, QString*>{m_edGroup, &m_strGroup},
                                  std::pair<QLineEdit*, QString*>{m_edElement, &m_strElement},
                                  std::pair<QLineEdit*, QString*>{m_edVR, &m_strVR}})
            if (edit->text() != *text)
                edit->setText(*text);
        m_label->setText(m_strDescription);
    }
    m_bExchanging = false;
}

// Works out the description, VR and button states for a tag, typed or picked from the list. A
// negative g or e means there is no complete tag: the table search is skipped and OK ends up
// disabled.
void MCDlgTagInsert::ApplyRow(int g, int e, bool fromList)
{
    const DictionaryEntry* row = nullptr;
    const DictionaryEntry* table = theDicomDictionary.GetBuiltinTable();
    // The search stops at the first match.
    for (int i = 0; g >= 0 && e >= 0 && i < theDicomDictionary.GetBuiltinCount() && !row; ++i)
        if (table[i].group == g && table[i].element == e)
            row = &table[i];
    if (row) {
        m_strDescription = QString::fromLatin1(row->name);
        m_strVR = QString::fromLatin1(row->vr);
        // A VR known from the dictionary is locked for a typed tag but can be changed for one
        // picked from the list. A row without a VR opens the field and keeps OK disabled until one
        // is typed.
        m_edVR->setEnabled(fromList || m_strVR.isEmpty());
        m_btnOK->setEnabled(!m_strVR.isEmpty());
    } else if (!fromList && e == 0) {
        m_strDescription.clear();
        m_strVR = QStringLiteral("UL");   // a group length
        m_edVR->setEnabled(false);
        m_btnOK->setEnabled(g >= 0);
    } else {
        m_strDescription.clear();
        m_strVR.clear();
        m_edVR->setEnabled(fromList || (g >= 0 && e >= 0));
        m_btnOK->setEnabled(false);
    }
    // Runs under the exchange flag, so writing the VR does not trigger OnVRChanged and undo the
    // state chosen for OK.
    UpdateData(false);
}

void MCDlgTagInsert::OnTagChanged()
{
    if (m_bExchanging)
        return;
    UpdateData(true);
    ApplyRow(m_edGroup->GetTagNumber(), m_edElement->GetTagNumber(), false);
}

void MCDlgTagInsert::OnVRChanged()
{
    if (!m_bExchanging)
        m_btnOK->setEnabled(m_edVR->text().size() == 2);
}

void MCDlgTagInsert::OnFromList()
{
    MCDlgTagDictionary dictionary(this, 1);
    dictionary.m_nGroup = static_cast<uint16_t>(m_edGroup->GetTagNumber());
    dictionary.m_nElement = static_cast<uint16_t>(m_edElement->GetTagNumber());
    if (dictionary.DoModal() != IDOK)
        return;
    // Four hex digits with leading zeros, so 16 is shown as 0010.
    m_strGroup = QString::asprintf("%04X", dictionary.m_nGroup);
    m_strElement = QString::asprintf("%04X", dictionary.m_nElement);
    // Also writes the two strings above into the fields, so the tag handlers stay quiet and the VR
    // remains editable.
    ApplyRow(dictionary.m_nGroup, dictionary.m_nElement, true);
}

// Closes the dialog only for a VR in the table below. In the other cases it shows a message and
// returns, which leaves the dialog open for another try.
void MCDlgTagInsert::accept()
{
    UpdateData(true);
    if (m_strVR.isEmpty()) {
        UiShell().ShowInformation(this, QStringLiteral("Please insert a VR    "));
        return;
    }
    static const char* const kCodes[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM",
                                         "UI", "UN", "UT", "AT", "FL", "FD", "SL", "SS", "UL", "US", "OB", "OW", "SQ"};
    if (m_strVR.size() == 2) {
        // Lower case input is accepted: "us" becomes "US", and the field is updated to show it.
        m_strVR = m_strVR.toUpper();
        UpdateData(false);
        for (const char* code : kCodes) {
            if (m_strVR == QLatin1String(code)) {
                // The numeric tag for the caller is filled only once the VR has passed.
                m_wGroup = static_cast<uint16_t>(m_edGroup->GetTagNumber());
                m_wElement = static_cast<uint16_t>(m_edElement->GetTagNumber());
                QDialog::accept();
                return;
            }
        }
    }
    // Reached for a VR of the wrong length as well as for two letters without a match.
    UiShell().ShowInformation(this, QStringLiteral("Please insert a valid VR    "));
}

// ---------------------------------------------------------------------------------------------
MCDlgSQSize::MCDlgSQSize() : QDialog(UiShell().MainWindow(), kDialogFlags)
{
    setWindowTitle(QStringLiteral("SQ Size"));
    m_group = new QButtonGroup(this);
    auto* frame = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(frame);
    int index = 0;
    for (auto [text, id] : {std::pair{"Explicit Size", 33160}, std::pair{"Undefined Size", 33161}}) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), frame);
        radio->setObjectName(QString::number(id));
        // The button ids are the values of m_nSize: 0 for an explicit size, 1 for an undefined
        // one.
        m_group->addButton(radio, index++);
        frameLayout->addWidget(radio);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(StandardButtons(this, 34435));
    // Cancel is found by the object name StandardButtons gave it, so this must come after the
    // buttons are made. Escape and the close button still reject the dialog.
    findChild<QPushButton*>(QStringLiteral("2"))->hide();
}

int MCDlgSQSize::DoModal()
{
    // A value without a matching button gives null here, and no button is checked.
    if (QAbstractButton* b = m_group->button(m_nSize))
        b->setChecked(true);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgSQSize::accept()
{
    // The group reports -1 when nothing is checked, which becomes 0, the explicit size.
    m_nSize = std::max(0, m_group->checkedId());
    QDialog::accept();
}
