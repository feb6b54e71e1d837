/*
 * Reads a text file of tag definitions into a map ordered by tag, shows the map in an editable
 * list and writes the edited rows back over the file. Opening runs from DoModal through
 * OnInitDialog and LoadDictionary to FillList. From then on the edits live only in the list, and
 * m_rows keeps the loaded state until accept collects the rows again. Reading and saving split
 * lines with the same reader, so both agree that the first blank line ends the definitions. Both
 * also pass rows through InsertDictionaryRow, which settles duplicates and group lengths in one
 * place.
 */
#include "tagedit/dlgeditdictionary.h"

#include "platform/codepage.h"
#include "platform/replacefile.h"
#include "tagedit/dictionarylist.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kDialogId = 459;
// One line is read as at most this many bytes; the rest of a longer line is passed over.
constexpr qsizetype kMaxLine = 1023;
// Counted in bytes before decoding. The scan has already passed the whole word, so the cut part
// does not slip into the description.
constexpr qsizetype kMaxVRWord = 10;
// Counted in decoded characters, and applied both on reading and on collecting the list.
constexpr qsizetype kMaxDescription = 128;
// A user dictionary is a few hundred kilobytes; a larger file is not one.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Line ends count as blanks, so a line of only CR LF is a blank line and a number directly before
// the CR still ends properly.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The lines of a file's bytes: each call gives the next line's start, its width-limited
// bytes and moves past its end.
struct LineReader {
    // Held by reference, and the views handed out point into it too: the array must outlive both
    // and stay unchanged.
    const QByteArray& bytes;
    qsizetype pos = 0;

    bool Next(qsizetype& start, QByteArrayView& line)
    {
        if (pos >= bytes.size())
            return false;
        start = pos;
        qsizetype end = bytes.indexOf('\n', pos);
        // The newline belongs to its line; a last line without one runs to the end of the bytes.
        end = end < 0 ? bytes.size() : end + 1;
        // Only the view is cut. For a line of 2000 bytes the caller sees the first 1023, and the
        // other 977 never come back as a line of their own.
        line = QByteArrayView(bytes).sliced(start, std::min(end - start, kMaxLine));
        pos = end;
        return true;
    }
};

bool IsBlankLine(QByteArrayView line)
{
    for (char c : line)
        if (!IsBlank(c))
            return false;
    return true;
}

// A cursor over one line. The calls share p, so they must be made in the order of the fields:
// group, element, VR, then the description from p on.
struct Scanner {
    QByteArrayView line;
    qsizetype p = 0;

    void SkipBlanks()
    {
        while (p < line.size() && IsBlank(line[p]))
            ++p;
    }
    // A hexadecimal number of at most 16 bits with an optional 0x, ended by a blank, as the
    // program's dictionary reader takes it.
    bool Hex16(uint16_t& value)
    {
        SkipBlanks();
        qsizetype q = p;
        if (line.size() - q >= 2 && line[q] == '0' && (line[q + 1] == 'x' || line[q + 1] == 'X'))
            q += 2;
        // Remembers where the digits begin after any prefix, so that "0x" alone is refused below
        // just like an empty field.
        const qsizetype digits = q;
        uint32_t v = 0;
        for (; q < line.size() && !IsBlank(line[q]); ++q) {
            const char c = line[q];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + uint32_t(d);
            // Checked after each digit, so v is at most 0xFFFF before the next step and cannot
            // overflow 32 bits. "10000" fails at its fifth digit, while "00010" passes as 0x10.
            if (v > 0xFFFF)
                return false;
        }
        if (q == digits)
            return false;
        // The caller's value and the position past the number are set only on success.
        value = uint16_t(v);
        p = q;
        return true;
    }
    // Gives an empty view at the end of the line, so a line with two numbers and nothing else
    // yields an empty VR.
    QByteArrayView Word()
    {
        SkipBlanks();
        const qsizetype begin = p;
        while (p < line.size() && !IsBlank(line[p]))
            ++p;
        return line.sliced(begin, p - begin);
    }
};

QString Ansi(QByteArrayView bytes) { return BytesToText(kAnsiCodePage, bytes); }

bool ReadWhole(const QString& path, QByteArray& content)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    // Asks for one byte more than the limit, so a file that grew after the size check is noticed
    // and refused instead of being silently cut.
    content = file.read(kMaxFileSize + 1);
    return content.size() <= kMaxFileSize && file.error() == QFileDevice::NoError;
}

}  // namespace

void InsertDictionaryRow(MCDictionaryRows& rows, MCDictionaryRow row)
{
    if (row.element == 0)
        return;   // a group length: never a definition of its own
    const uint32_t key = DictionaryRowKey(row.group, row.element);
    // The group sits in the high half of the key, so the map runs by group and then element:
    // 0010,0020 becomes 0x00100020.
    rows[key] = std::move(row);
}

MCDictionaryFile ReadDictionaryFile(const QString& path)
{
    MCDictionaryFile file;
    QByteArray content;
    if (path.isEmpty() || !ReadWhole(path, content))
        return file;
    // Set before any line is parsed: an empty file counts as found, with no rows.
    file.found = true;
    LineReader lines{content};
    qsizetype start = 0;
    QByteArrayView line;
    while (lines.Next(start, line)) {
        if (IsBlankLine(line)) {
            // Taken from the start of the blank line itself, so the separator is kept along with
            // what follows it.
            file.tail = content.mid(start);
            break;
        }
        Scanner scan{line};
        MCDictionaryRow row;
        // Lines that do not begin with two tag numbers are none the program reads either.
        if (!scan.Hex16(row.group) || !scan.Hex16(row.element))
            continue;
        // For "10 20 LO Patient ID" the numbers give 0x10 and 0x20, this word is "LO", and the
        // rest becomes the description "Patient ID".
        const QByteArrayView vr = scan.Word();
        row.vr = Ansi(vr.first(std::min(vr.size(), kMaxVRWord))).toUpper();
        scan.SkipBlanks();
        // The description runs from its first word (where it was scanned, not where that
        // word first occurs in the line) to the line end.
        QByteArrayView rest = line.sliced(scan.p);
        // Drops the line end. A line cut at the width limit may have none, and then the rest is
        // taken whole.
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (rest[i] == '\r' || rest[i] == '\n') {
                rest = rest.first(i);
                break;
            }
        row.description = Ansi(rest).left(kMaxDescription);
        InsertDictionaryRow(file.rows, std::move(row));
    }
    return file;
}

// Walks the lines as ReadDictionaryFile does but looks only for the first blank one, so no
// definition is parsed here.
QByteArray DictionaryFileTail(const QByteArray& content)
{
    LineReader lines{content};
    qsizetype start = 0;
    QByteArrayView line;
    while (lines.Next(start, line))
        if (IsBlankLine(line))
            return content.mid(start);
    return QByteArray();
}

QByteArray DictionaryFileLines(const MCDictionaryRows& rows)
{
    QByteArray bytes;
    for (const auto& [key, row] : rows) {
        (void)key;
        // Numbers are written in hexadecimal without padding, so 0x0010 becomes "10". Each line
        // starts with at least one digit and therefore cannot read as the blank line that ends the
        // definitions.
        bytes += QByteArray::number(row.group, 16).toUpper() + ' ' + QByteArray::number(row.element, 16).toUpper() + ' '
               + TextToBytes(kAnsiCodePage, row.vr) + ' ' + TextToBytes(kAnsiCodePage, row.description) + "\r\n";
    }
    return bytes;
}

MCDictionarySave WriteDictionaryFile(const QString& path, const MCDictionaryRows& rows)
{
    QByteArray content;
    // The file is read again at save time, so the tail is the one on disk now, not the one seen
    // when the dialog opened. A missing file is refused, not created.
    if (path.isEmpty() || !ReadWhole(path, content) || !QFileInfo(path).isWritable())
        return MCDictionarySave::CouldNotOpen;
    // The lines from the first blank one on are no definitions the program reads, but they
    // are the user's: they stay after the rows.
    const QByteArray bytes = DictionaryFileLines(rows) + DictionaryFileTail(content);
    return WriteFileReplacing(path, bytes) ? MCDictionarySave::Saved : MCDictionarySave::CouldNotOpen;
}

// ---------------------------------------------------------------------------------------------

MCDlgEditDictionary::MCDlgEditDictionary(const QString& path, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_strPath(path)
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("Edit Dictionary"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    m_list = new MCDictionaryList(frame);
    m_list->setObjectName(QStringLiteral("1010"));
    m_list->SetGridLines();
    m_list->header()->setSectionsClickable(false);
    auto* insert = new QPushButton(QStringLiteral("Insert Row"), frame);
    insert->setObjectName(QStringLiteral("1133"));
    m_btnDelete = new QPushButton(QStringLiteral("Delete Row"), frame);
    m_btnDelete->setObjectName(QStringLiteral("1087"));
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QString::number(IDOK));
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    help->setObjectName(QStringLiteral("1367"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take the Enter key. With that off for these, Save stays the default.
    for (QPushButton* b : {insert, m_btnDelete, cancel, help})
        b->setAutoDefault(false);
    for (QPushButton* b : {insert, m_btnDelete, save, cancel, help})
        b->setMinimumWidth(75);

    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(m_list, 1);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addStretch(1);
    rowButtons->addWidget(insert);
    rowButtons->addWidget(m_btnDelete);
    frameLayout->addLayout(rowButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    resize(470, 340);

    connect(insert, &QPushButton::clicked, this, &MCDlgEditDictionary::OnInsertRow);
    connect(m_btnDelete, &QPushButton::clicked, this, &MCDlgEditDictionary::OnDeleteRow);
    connect(save, &QPushButton::clicked, this, &MCDlgEditDictionary::accept);
    connect(cancel, &QPushButton::clicked, this, &MCDlgEditDictionary::reject);
    connect(help, &QPushButton::clicked, this, &MCDlgEditDictionary::OnHelp);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { m_list->EditItemUnderCursor(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgEditDictionary::UpdateDeleteRow);
    // Rows also go without a selection change (an emptied tag cell deletes its row).
    connect(m_list->model(), &QAbstractItemModel::rowsRemoved, this, &MCDlgEditDictionary::UpdateDeleteRow);
    // Nothing is selected yet, so Delete Row starts disabled.
    UpdateDeleteRow();
}

// The widgets are children of the dialog or its frame, so Qt deletes them.
MCDlgEditDictionary::~MCDlgEditDictionary() = default;

// IDCANCEL also comes back when Save was pressed but the file could not be written.
int MCDlgEditDictionary::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgEditDictionary::OnInitDialog()
{
    // The columns are added once, so running the dialog again refills the rows without doubling
    // them.
    if (m_list->columnCount() == 0) {
        m_list->InsertColumn(MCDictionaryList::kGroup, QStringLiteral("Group"), 60);
        m_list->InsertColumn(MCDictionaryList::kElement, QStringLiteral("Element"), 60);
        m_list->InsertColumn(MCDictionaryList::kVR, QStringLiteral("VR"), 50);
        m_list->InsertColumn(MCDictionaryList::kDescription, QStringLiteral("Tag Description"), 250);
    }
    LoadDictionary();
    FillList();
}

bool MCDlgEditDictionary::LoadDictionary()
{
    MCDictionaryFile file = ReadDictionaryFile(m_strPath);
    // Replaces the old rows even when the file was not read; the map is then empty.
    m_rows = std::move(file.rows);
    return file.found;
}

void MCDlgEditDictionary::FillList()
{
    // Comes before the items are deleted, since an open cell editor belongs to one of them.
    m_list->CloseCellEdit();
    m_list->DeleteAllItems();
    for (const auto& [key, row] : m_rows) {
        (void)key;
        const int r = m_list->InsertItem(m_list->GetItemCount(), QString::asprintf("%X", unsigned(row.group)));
        m_list->SetItemText(r, MCDictionaryList::kElement, QString::asprintf("%X", unsigned(row.element)));
        m_list->SetItemText(r, MCDictionaryList::kVR, row.vr);
        m_list->SetItemText(r, MCDictionaryList::kDescription, row.description);
    }
    UpdateDeleteRow();
}

void MCDlgEditDictionary::OnInsertRow()
{
    // The new row starts as tag 0,0. While its element stays 0, saving drops the row and asks for
    // no VR.
    const int row = m_list->InsertItem(m_list->GetItemCount(), QStringLiteral("0"));
    m_list->SetItemText(row, MCDictionaryList::kElement, QStringLiteral("0"));
    m_list->setFocus(Qt::OtherFocusReason);
    m_list->clearSelection();
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->StartCellEdit(row, MCDictionaryList::kGroup);
}

void MCDlgEditDictionary::OnDeleteRow()
{
    m_list->CloseCellEdit();
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // With several rows selected only the first in the selection goes; with none, nothing is
    // deleted.
    if (!selected.isEmpty())
        m_list->DeleteItem(m_list->indexOfTopLevelItem(selected.front()));
    // One row per click: the row that moves up is not taken along by a second click.
    m_list->clearSelection();
    UpdateDeleteRow();
}

void MCDlgEditDictionary::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kDialogId)); }

void MCDlgEditDictionary::UpdateDeleteRow() { m_btnDelete->setEnabled(!m_list->selectedItems().isEmpty()); }

// Builds a fresh map from the cell texts and leaves m_rows alone. Of two list rows with the same
// tag, the lower one wins.
MCDictionaryRows MCDlgEditDictionary::RowsFromList(int* firstWithoutVR) const
{
    if (firstWithoutVR)
        *firstWithoutVR = -1;
    MCDictionaryRows rows;
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        MCDictionaryRow row;
        row.group = MCDictionaryList::TagNumber(m_list->GetItemText(r, MCDictionaryList::kGroup).left(255));
        row.element = MCDictionaryList::TagNumber(m_list->GetItemText(r, MCDictionaryList::kElement).left(255));
        // Cut to two characters before the check below, so "lot" is taken as "LO".
        row.vr = m_list->GetItemText(r, MCDictionaryList::kVR).left(2).toUpper();
        row.description = MCDictionaryList::OneLine(m_list->GetItemText(r, MCDictionaryList::kDescription).left(kMaxDescription));
        // Without a VR the line reads back with the description's first word as its VR.
        if (row.element != 0 && row.vr.trimmed().isEmpty() && firstWithoutVR && *firstWithoutVR < 0)
            *firstWithoutVR = r;
        // Must stay last in the loop, because the row is moved away here.
        InsertDictionaryRow(rows, std::move(row));
    }
    return rows;
}

void MCDlgEditDictionary::accept()
{
    // Finishes a cell edit still in progress before the rows are read from the list.
    m_list->OnCellEditDone();
    int withoutVR = -1;
    MCDictionaryRows rows = RowsFromList(&withoutVR);
    // Stops before anything is stored: the file and m_rows stay as they were, and the dialog
    // remains open with the offending row selected and scrolled into view.
    if (withoutVR >= 0) {
        m_list->clearSelection();
        QTreeWidgetItem* item = m_list->topLevelItem(withoutVR);
        m_list->setCurrentItem(item);
        item->setSelected(true);
        m_list->scrollToItem(item);
        UiShell().ShowInformation(this, QStringLiteral("Please insert a VR    "));
        return;
    }
    m_rows = std::move(rows);
    if (WriteDictionaryFile(m_strPath, m_rows) != MCDictionarySave::Saved) {
        UiShell().ShowError(this, QStringLiteral("%1 could not be opened!").arg(m_strPath));
        // A failed write ends the dialog too, as a cancel, so the edits in the list are gone once
        // the message is closed.
        QDialog::reject();
        return;
    }
    // The base class is named explicitly because a plain accept() would call this override again.
    QDialog::accept();
}
