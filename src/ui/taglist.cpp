#include "ui/taglist.h"

#include "dicom/dicomtag.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include <algorithm>

namespace {
int HexDigit(QChar ch)
{
    const ushort u = ch.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

void SkipSpaces(const QString& text, int& i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
}

bool ReadHex4(const QString& text, int& i, unsigned* value)
{
    SkipSpaces(text, i);
    unsigned v = 0;
    int digits = 0;
    while (digits < 4 && i < text.size()) {
        const int d = HexDigit(text.at(i));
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

MCTagList::MCTagList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
    header()->setStretchLastSection(true);
    setColumnCount(0);
}

int MCTagList::InsertColumn(int column, const QString& heading, int width)
{
    const int count = columnCount();
    column = std::clamp(column, 0, count);
    QStringList labels;
    for (int c = 0; c < count; ++c)
        labels.append(headerItem()->text(c));
    labels.insert(column, heading);
    setColumnCount(count + 1);
    setHeaderLabels(labels);
    // Existing rows move their texts right of the new column.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        for (int c = count; c > column; --c)
            item->setText(c, item->text(c - 1));
        item->setText(column, QString());
    }
    setColumnWidth(column, width);
    return column;
}

int MCTagList::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    insertTopLevelItem(row, item);
    return row;
}

void MCTagList::SetItemText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

QString MCTagList::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

QString MCTagList::TipTextForRowText(const QString& firstColumn)
{
    unsigned group = 0, element = 0;
    if (!ScanTagPrefix(firstColumn, &group, &element) || !group || !element)
        return QString();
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
        return true;
    }
    default:
        break;
    }
    return QTreeWidget::viewportEvent(event);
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
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void MCTagList::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString text = SelectionText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
