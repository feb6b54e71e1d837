/*
 * Shows the tag list model as a tree widget whose top-level items stand one to one with the
 * model's rows. The filter widgets change a setting in the model and call Fill; the model then
 * calls back, and Rebuild recreates all items. After an edit MirrorRow rewrites a single one.
 * Selection and double clicks are translated to row numbers, so callers can work with the model
 * and not with items.
 */
#include "tagedit/taglistcontrol.h"

#include <QCheckBox>
#include <QTabBar>

#include <algorithm>

MCTagListControl::MCTagListControl(TagListRules rules,
                                   const std::array<TagListColumnSpec, kTagListColumnCount>& columns,
                                   QWidget* parent)
    : MCTagList(parent), m_model(rules)
{
    for (int i = 0; i < kTagListColumnCount; ++i)
        InsertColumn(i, QString::fromLatin1(columns[size_t(i)].title), columns[size_t(i)].width);
    // Sorting must stay off: item positions are used as model row numbers, in both directions.
    setSortingEnabled(false);
    SetGridLines();
    m_model.onReset = [this] { Rebuild(); };
    m_model.onRowChanged = [this](int row) { MirrorRow(row); };
    connect(this, &QTreeWidget::itemSelectionChanged, this, &MCTagListControl::tagSelectionChanged);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item)
            emit tagRowActivated(indexOfTopLevelItem(item));
    });
}

QTabBar* MCTagListControl::TabBar(QWidget* parent)
{
    if (m_tabs)
        return m_tabs;
    m_tabs = new QTabBar(parent);
    m_tabs->setObjectName(QStringLiteral("1011"));
    for (const char* name : kHeaderTopicNames)
        m_tabs->addTab(QString::fromLatin1(name));
    // Set before the signal is connected, so creating the bar does not refill the list. Tab
    // indexes are passed on as topic numbers, so the names must be in topic order.
    m_tabs->setCurrentIndex(kTopicAll);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        m_model.SetTab(tab);
        Fill();
        setFocus();
    });
    return m_tabs;
}

QCheckBox* MCTagListControl::HideZeroLengthBox(QWidget* parent)
{
    if (m_hideZero)
        return m_hideZero;
    m_hideZero = new QCheckBox(QStringLiteral("Hide zero length fields"), parent);
    // The clicked signal fires for the user's action but not for setChecked, so setting the box
    // from code neither filters nor refills.
    connect(m_hideZero, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetHideZeroLength(on);
        Fill();
        setFocus();
    });
    return m_hideZero;
}

QCheckBox* MCTagListControl::HidePrivateBox(QWidget* parent)
{
    if (m_hidePrivate)
        return m_hidePrivate;
    m_hidePrivate = new QCheckBox(QStringLiteral("Hide private fields"), parent);
    connect(m_hidePrivate, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetHidePrivate(on);
        Fill();
        setFocus();
    });
    return m_hidePrivate;
}

void MCTagListControl::Fill() { m_model.Fill(); }

std::vector<int> MCTagListControl::SelectedRows() const
{
    std::vector<int> rows;
    for (QTreeWidgetItem* item : selectedItems())
        rows.push_back(indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MCTagListControl::Rebuild()
{
    // A fill leaves no row selected and the list at its top.
    QSignalBlocker blocker(this);
    clear();
    // Each item gets its texts and colours before it joins the list: a change to an item in
    // the list has the list look the item's row up.
    QList<QTreeWidgetItem*> items;
    items.reserve(m_model.RowCount());
    for (int row = 0; row < m_model.RowCount(); ++row) {
        auto* item = new QTreeWidgetItem;
        Mirror(row, item);
        items.append(item);
    }
    addTopLevelItems(items);
    scrollToTop();
    // The blocker also holds back this control's own signals, so it must be released before the
    // emit; listeners then hear once per refill, with the new rows in place.
    blocker.unblock();
    emit tagSelectionChanged();
}

void MCTagListControl::MirrorRow(int row)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        Mirror(row, item);
}

void MCTagListControl::Mirror(int row, QTreeWidgetItem* item) const
{
    const QStringList texts = m_model.RowTexts(row);
    for (int column = 0; column < kTagListColumnCount; ++column) {
        item->setText(column, texts.value(column));
        const TagCellColours colours = m_model.CellColours(row, column);
        // An invalid QVariant clears the role, so a cell that was coloured before returns to the
        // list's own colours.
        item->setData(column, Qt::ForegroundRole, colours.useDefault ? QVariant() : QVariant(colours.text));
        item->setData(column, Qt::BackgroundRole, colours.useDefault ? QVariant() : QVariant(colours.background));
    }
}
