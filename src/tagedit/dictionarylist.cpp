/*
 * Implements in-place editing for a list of dictionary definitions. StartCellEdit lays one editor
 * widget over a cell; when that editor loses the focus it emits ID_DICTIONARY_CELL_DONE, and
 * OnCellEditDone has Commit write the text back before CloseCellEdit removes the widget. m_pEditor
 * holds the open editor and is null when there is none, while m_nEditRow and m_nEditColumn say
 * which cell it belongs to. Closing by any other path, such as scrolling, drops what was typed.
 */
#include "tagedit/dictionarylist.h"

#include "ui/dialogids.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>

const char* const g_KnownVRs[kKnownVRCount] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT",
                                               "PN", "SH", "ST", "TM", "UI", "UN", "UT", "AT", "FL",
                                               "FD", "SL", "SS", "UL", "US", "OB", "OW", "SQ"};

namespace {
constexpr int kMaxCellText = 256;
}

MCDictionaryTag::MCDictionaryTag(QWidget* parent) : MCEditTag(parent)
{
    // Passes the base edit's own end signal on under the id the list listens for, so that all
    // kinds of cell editor report the same way.
    connect(this, &MCEditValue::command, this, [this](int id) {
        if (id == ID_EDITVALUE_DONE)
            emit command(ID_DICTIONARY_CELL_DONE);
    });
}

MCDictionaryCombo::MCDictionaryCombo(QWidget* parent) : QComboBox(parent) {}

void MCDictionaryCombo::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Its own drop-down taking the focus does not end the edit.
    if (event->reason() != Qt::PopupFocusReason)
        emit command(ID_DICTIONARY_CELL_DONE);
}

void MCDictionaryCombo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    // The focus leaving ends the edit; the list may delete this combo then.
    if (QWidget* parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
}

MCDictionaryDescr::MCDictionaryDescr(QWidget* parent) : MCEditValue(parent)
{
    connect(this, &MCEditValue::command, this, [this](int id) {
        if (id == ID_EDITVALUE_DONE)
            emit command(ID_DICTIONARY_CELL_DONE);
    });
}

MCDictionaryList::MCDictionaryList(QWidget* parent)
    : MCListCtrl(parent), m_editFont(QStringLiteral("MS Sans Serif"), 8)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The editor is placed once and does not follow its cell, so scrolling by the user closes it.
    // The scrollToItem call in StartCellEdit does not raise this signal.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { CloseCellEdit(); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { CloseCellEdit(); });
}

MCDictionaryList::~MCDictionaryList()
{
    // Cut off first, so that nothing the editor emits while it is deleted, such as on losing the
    // focus, calls into a list already being destroyed.
    if (m_pEditor) {
        m_pEditor->disconnect(this);
        delete m_pEditor.data();
    }
}

uint16_t MCDictionaryList::TagNumber(const QString& typed)
{
    const int n = ReadHexNumber(typed);
    // Anything outside 0 to FFFF counts as unreadable and becomes 0 rather than being cut to its
    // low 16 bits: 12345 gives 0, not 2345.
    return n < 0 || n > 0xFFFF ? 0 : uint16_t(n);
}

// Leading zeros are lost on the way: "0010" is stored as "10".
QString MCDictionaryList::TagCellText(const QString& typed) { return QString::asprintf("%X", unsigned(TagNumber(typed))); }

QString MCDictionaryList::OneLine(const QString& text)
{
    // The file holds one definition per line: a line break would start a definition of its own.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\v\f\u2028\u2029\u0085]"));
    // CR LF stands first in the pattern so that the pair is matched as one break and gives one
    // blank, not two.
    return QString(text).replace(lineBreak, QStringLiteral(" "));
}

void MCDictionaryList::wheelEvent(QWheelEvent* event)
{
    CloseCellEdit();
    MCListCtrl::wheelEvent(event);
}

void MCDictionaryList::EditItemUnderCursor()
{
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    QTreeWidgetItem* item = itemAt(pos);
    // A position off the rows gives -1 for both, which makes StartCellEdit close the open editor
    // and open none.
    StartCellEdit(item ? indexOfTopLevelItem(item) : -1, item ? columnAt(pos.x()) : -1);
}

void MCDictionaryList::StartCellEdit(int row, int column)
{
    m_nEditRow = row;
    m_nEditColumn = column;
    StartCellEdit();
}

void MCDictionaryList::StartCellEdit()
{
    // Closing does not commit, so it does no harm that the row and column may already name the new
    // cell.
    CloseCellEdit();
    QTreeWidgetItem* item = m_nEditRow >= 0 ? topLevelItem(m_nEditRow) : nullptr;
    if (!item || m_nEditColumn < kGroup || m_nEditColumn > kDescription)
        return;
    // Scrolling has to come before visualRect, which measures the cell at the current scroll
    // position.
    scrollToItem(item);
    const QRect rect = visualRect(indexFromItem(item, m_nEditColumn)).adjusted(0, -2, 0, 2);
    const QString text = item->text(m_nEditColumn).left(kMaxCellText);
    if (m_nEditColumn == kVR) {
        auto* combo = new MCDictionaryCombo(viewport());
        for (const char* code : g_KnownVRs)
            combo->addItem(QString::fromLatin1(code));
        const int index = combo->findText(text, Qt::MatchExactly);
        // A text that is not among the known codes preselects the first entry, "AE".
        combo->setCurrentIndex(index < 0 ? 0 : index);
        connect(combo, &MCDictionaryCombo::command, this, [this](int id) {
            if (id == ID_DICTIONARY_CELL_DONE)
                OnCellEditDone();
        });
        m_pEditor = combo;
    } else {
        MCEditValue* edit = nullptr;
        if (m_nEditColumn == kDescription)
            edit = new MCDictionaryDescr(viewport());
        else
            edit = new MCDictionaryTag(viewport());
        edit->SetWantReturn(true);
        edit->setText(text);
        edit->selectAll();
        connect(edit, &MCEditValue::command, this, [this](int id) {
            if (id == ID_DICTIONARY_CELL_DONE)
                OnCellEditDone();
        });
        m_pEditor = edit;
    }
    m_pEditor->setObjectName(QStringLiteral("1001"));
    m_pEditor->setFont(m_editFont);
    m_pEditor->setGeometry(rect);
    m_pEditor->show();
    // The focus comes last, on a visible widget; the edit ends by losing it, so the editor must
    // have it to begin with.
    m_pEditor->setFocus(Qt::OtherFocusReason);
}

void MCDictionaryList::OnCellEditDone()
{
    if (!m_pEditor)
        return;
    // Commit reads the widget, so it must run before the close. When it deletes the row it has
    // closed the editor itself, and the second close returns at once.
    Commit();
    CloseCellEdit();
}

void MCDictionaryList::Commit()
{
    QTreeWidgetItem* item = m_nEditRow >= 0 ? topLevelItem(m_nEditRow) : nullptr;
    if (!item)
        return;
    if (auto* combo = qobject_cast<QComboBox*>(m_pEditor.data())) {
        item->setText(m_nEditColumn, combo->currentText());
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(m_pEditor.data());
    if (!edit)
        return;
    const QString text = edit->text().left(kMaxCellText);
    if (text.isEmpty()) {
        if (m_nEditColumn == kGroup || m_nEditColumn == kElement) {
            const int row = m_nEditRow;
            // The editor goes before the row it lies on. The stored row is then reset, because the
            // next row moves up into that index and would be taken for the edited one. An emptied
            // description leaves its cell unchanged.
            CloseCellEdit();
            DeleteItem(row);
            m_nEditRow = -1;
        }
        return;
    }
    if (m_nEditColumn == kGroup || m_nEditColumn == kElement)
        item->setText(m_nEditColumn, TagCellText(text));
    else if (m_nEditColumn == kDescription)
        item->setText(m_nEditColumn, OneLine(text));
}

void MCDictionaryList::CloseCellEdit()
{
    if (!m_pEditor)
        return;
    QWidget* editor = m_pEditor;
    m_pEditor = nullptr;   // a focus-out from here on finds no editor
    editor->disconnect(this);
    editor->hide();
    // Deletion waits for the event loop because this can run inside the editor's own focus-out
    // handler, which still has to return into the widget.
    editor->deleteLater();
    viewport()->update();
    if (parentWidget())
        parentWidget()->update();
    setFocus(Qt::OtherFocusReason);
}
