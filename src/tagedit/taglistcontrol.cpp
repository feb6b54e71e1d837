#include "tagedit/taglistcontrol.h"

#include <QCheckBox>
#include <QTabBar>

MCTagListControl::MCTagListControl(TagListRules rules,
                                   const std::array<TagListColumnSpec, kTagListColumnCount>& columns,
                                   QWidget* parent)
    : MCTagList(parent), m_model(rules)
{
    for (int i = 0; i < kTagListColumnCount; ++i)
        InsertColumn(i, QString::fromLatin1(columns[size_t(i)].title), columns[size_t(i)].width);
}

QTabBar* MCTagListControl::TabBar(QWidget* parent)
{
    if (!m_tabs)
        m_tabs = new QTabBar(parent);
    return m_tabs;
}

QCheckBox* MCTagListControl::HideZeroLengthBox(QWidget* parent)
{
    if (!m_hideZero)
        m_hideZero = new QCheckBox(QStringLiteral("Hide zero length fields"), parent);
    return m_hideZero;
}

QCheckBox* MCTagListControl::HidePrivateBox(QWidget* parent)
{
    if (!m_hidePrivate)
        m_hidePrivate = new QCheckBox(QStringLiteral("Hide private fields"), parent);
    return m_hidePrivate;
}

void MCTagListControl::Fill() { m_model.Fill(); Rebuild(); }
std::vector<int> MCTagListControl::SelectedRows() const { return {}; }
void MCTagListControl::Rebuild() {}
void MCTagListControl::MirrorRow(int) {}
