/*
 * Shows a tooltip for the DICOM tag at the start of a row and copies selected rows as text. Mouse
 * moves and tooltip events both go through TipTextAt, which finds the row, parses its first column
 * with ScanTagPrefix and looks the tag up. m_strTip holds the last result, so a move acts only
 * when the tip changes.
 */
#include "ui/taglist.h"

#include "dicom/dicomtag.h"
#include "platform/numbertext.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>


namespace {
void SkipSpaces(const QString& text, int& i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
}

// Reads one to four digits and leaves i on the first character not used. From "00101" it takes
// 0010 and leaves the 1, so ScanTagPrefix finds no comma and fails.
bool ReadHex4(const QString& text, int& i, unsigned* value)
{
    SkipSpaces(text, i);
    unsigned v = 0;
    int digits = 0;
    while (digits < 4 && i < text.size()) {
        const int d = HexDigitValue(text.at(i));
        if (d < 0)
            break;
        v = v * 16 + static_cast<unsigned>(d);
        ++digits;
        ++i;
    }
    if (!digits)
        return false;
    *value = v;
    return true;
}
}  // namespace

// Text after the element is ignored: "0010, 0020 abc" gives 0x0010 and 0x0020. Both outputs stay
// untouched unless both numbers are read.
bool ScanTagPrefix(const QString& text, unsigned* group, unsigned* element)
{
    int i = 0;
    unsigned g = 0, e = 0;
    if (!ReadHex4(text, i, &g))
        return false;
    SkipSpaces(text, i);
    if (i >= text.size() || text.at(i) != QLatin1Char(','))
        return false;
    ++i;
    if (!ReadHex4(text, i, &e))
        return false;
    *group = g;
    *element = e;
    return true;
}

MCTagList::MCTagList(QWidget* parent) : MCListCtrl(parent)
{
    // Without tracking, move events would arrive only while a mouse button is held, and the tip
    // would not follow the pointer.
    setMouseTracking(true);
}

QString MCTagList::TipTextForRowText(const QString& firstColumn)
{
    unsigned group = 0, element = 0;
    if (!ScanTagPrefix(firstColumn, &group, &element) || !group || !element)
        return QString();
    // Each number has at most four hexadecimal digits, so the casts to 16 bits lose nothing.
    const CDicomTag tag(static_cast<uint16_t>(group), static_cast<uint16_t>(element));
    return QString::asprintf("(%04X, %04X), ", group, element) + tag.GetVR() + QStringLiteral(", ") + tag.GetName();
}

QString MCTagList::TipTextAt(const QPoint& viewportPos) const
{
    const QTreeWidgetItem* item = itemAt(viewportPos);
    return item ? TipTextForRowText(item->text(0)) : QString();
}

bool MCTagList::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QString tip = TipTextAt(pos);
        // A visible tip is replaced at once when the pointer reaches a row with another tip; a
        // hidden one waits for the ToolTip event.
        if (tip != m_strTip) {
            m_strTip = tip;
            if (tip.isEmpty())
                QToolTip::hideText();
            else if (QToolTip::isVisible())
                QToolTip::showText(viewport()->mapToGlobal(pos), tip, viewport());
        }
        break;
    }
    case QEvent::Leave:
        m_strTip.clear();
        QToolTip::hideText();
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        m_strTip = TipTextAt(help->pos());
        if (m_strTip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_strTip, viewport());
        // Returning here keeps the base class from handling the tooltip event as well.
        return true;
    }
    default:
        break;
    }
    return MCListCtrl::viewportEvent(event);
}

QString MCTagList::SelectionText() const
{
    QStringList lines;
    for (int r = 0; r < topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = topLevelItem(r);
        if (!item->isSelected())
            continue;
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c)
            cells.append(item->text(c));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    // Each line ends with a newline, the last one too; no selection gives an empty string.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void MCTagList::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString text = SelectionText();
        // With nothing selected, the clipboard keeps its contents.
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    MCListCtrl::keyPressEvent(event);
}
