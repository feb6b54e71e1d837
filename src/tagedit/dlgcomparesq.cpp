/*
 * Compares two DICOM sequences item by item, showing the elements of one item number from both
 * sides in a merged list. exec() has OnInitDialog() check the elements and fill the block combo
 * and the list before the dialog is shown. From then on each change of the combo stores its index
 * in m_nBlock and rebuilds the rows through FillItemRows(). Either sequence may be absent or
 * shorter than the other. Merging and colouring are left to the shared comparison helpers.
 */
#include "tagedit/dlgcomparesq.h"

#include "tagedit/dlgcomparefiles.h"
#include "ui/taglist.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// A missing sequence counts as one without items, so the callers need no null test of their own.
size_t ItemCount(const CDicomTag* sequence) { return sequence ? sequence->GetItemCount() : 0; }
}  // namespace

MCDlgCompareSQ::MCDlgCompareSQ(CDicomTag* left, CDicomTag* right, QWidget* parent)
    : QDialog(parent, kDialogFlags),
      m_pLeft(left),
      m_pRight(right),
      m_comboBlock(new QComboBox(this)),
      m_list(new MCTagList(this)),
      m_btnClose(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("SQ Tag List"));
    setObjectName(QString::number(kResource));
    m_comboBlock->setObjectName(QStringLiteral("1165"));
    m_comboBlock->setMinimumContentsLength(3);
    m_comboBlock->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_list->setObjectName(QStringLiteral("1010"));
    m_btnClose->setObjectName(QStringLiteral("1"));
    m_btnClose->setDefault(true);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* label = new QLabel(QStringLiteral("Block:"), frame);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* blockRow = new QHBoxLayout(frame);
    blockRow->setContentsMargins(8, 4, 8, 4);
    blockRow->addWidget(label);
    blockRow->addWidget(m_comboBlock);
    blockRow->addStretch(1);
    m_comboBlock->setParent(frame);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(900, 500);

    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_comboBlock, &QComboBox::currentIndexChanged, this, [this] { OnBlockSelChange(); });
}

int MCDlgCompareSQ::exec()
{
    if (!OnInitDialog()) return -1;
    return QDialog::exec();
}

bool MCDlgCompareSQ::OnInitDialog()
{
    // Later code relies on this order: with one side known to exist, the title can be taken from
    // whichever is not null.
    if (!m_pLeft && !m_pRight) return false;
    if (m_pLeft && m_pRight && m_pLeft->GetVR() != m_pRight->GetVR()) return false;
    for (const CDicomTag* e : {m_pLeft, m_pRight})
        if (e && e->GetVR() != QLatin1String("SQ")) return false;
    const QString name = (m_pLeft ? m_pLeft : m_pRight)->GetName();
    if (!name.isEmpty()) setWindowTitle(name);
    // The columns have to exist before FillBlocks() writes the first rows.
    SetupCompareColumns(m_list);
    FillBlocks();
    return true;
}

void MCDlgCompareSQ::FillBlocks()
{
    // Clearing, adding the first entry and setting the index can each change the current index,
    // and each signal would rebuild the list from a half-filled combo. With signals blocked, the
    // rows are filled once, by the explicit call at the end.
    const QSignalBlocker block(m_comboBlock);
    m_comboBlock->clear();
    // The longer sequence decides, so that its surplus items can be reached too: 3 items against 1
    // give blocks 1 to 3.
    const size_t count = std::max(ItemCount(m_pLeft), ItemCount(m_pRight));
    // Labels count from 1 but indexes from 0: the entry "3" has index 2 and stands for item 2 of
    // the sequences.
    for (size_t i = 1; i <= count; ++i) m_comboBlock->addItem(QString::number(i));
    m_nBlock = 0;
    m_comboBlock->setCurrentIndex(count ? 0 : -1);
    FillItemRows();
}

void MCDlgCompareSQ::OnBlockSelChange()
{
    // The index is -1 when nothing is selected; FillItemRows() and FindInCurrentItem() both allow
    // for that.
    m_nBlock = m_comboBlock->currentIndex();
    FillItemRows();
}

void MCDlgCompareSQ::FillItemRows()
{
    m_list->DeleteAllItems();
    // Clamped before the cast, because -1 as size_t would become a huge number. Without items on
    // either side, block 0 then fails the range test below and the list stays empty.
    const size_t block = static_cast<size_t>(std::max(m_nBlock, 0));
    // Gives up only when neither sequence reaches this block; if one does, its elements are still
    // listed.
    if (block >= ItemCount(m_pLeft) && block >= ItemCount(m_pRight)) return;
    const CDicomTag* leftItem = m_pLeft ? m_pLeft->GetItem(block) : nullptr;
    const CDicomTag* rightItem = m_pRight ? m_pRight->GetItem(block) : nullptr;
    // Tells whether both sequences exist, not whether both have this item. RowState() passes the
    // same condition, so the two must be changed together.
    const bool both = m_pLeft && m_pRight;
    FillCompareRows(
        m_list, MergeTagLists(leftItem ? &leftItem->m_Items : nullptr, rightItem ? &rightItem->m_Items : nullptr),
        [](const CDicomTag& e, bool) {
            // Signed, so that the undefined length reads -1.
            return QStringList{QString::number(static_cast<int32_t>(e.GetLength())),
                               CompareListValueText(e.GetValueText(QString()))};
        },
        [both](const MCCompareRow& row) {
            // TagsEqual() is called for one-sided rows as well, with a null on the side that lacks
            // the tag.
            return CompareRowState(both, row.left, row.right, TagsEqual(row.left, row.right));
        });
}

// Searches the item's own elements in order and returns the first match, without descending into
// nested sequences. The pointer refers to an element still held by the item, so it must not be
// deleted by the caller.
CDicomTag* MCDlgCompareSQ::FindInCurrentItem(const CDicomTag* sequence, uint16_t group, uint16_t element) const
{
    const CDicomTag* item = sequence && m_nBlock >= 0 ? sequence->GetItem(static_cast<size_t>(m_nBlock)) : nullptr;
    if (!item) return nullptr;
    for (CDicomTag* e : item->m_Items)
        if (e->GetGroup() == group && e->GetElement() == element) return e;
    return nullptr;
}

// Works the state out afresh from the tag text in column 0 and the block now selected, since the
// rows keep no pointers to their elements here. A row whose text does not begin with a tag counts
// as unpaired. It has to use the same rules as the colouring in FillItemRows(), or the answer
// would contradict the visible colour.
MCCompareState MCDlgCompareSQ::RowState(int row) const
{
    unsigned group = 0, element = 0;
    if (!ScanTagPrefix(m_list->GetItemText(row, 0), &group, &element)) return MCCompareState::kUnpaired;
    CDicomTag* left = FindInCurrentItem(m_pLeft, static_cast<uint16_t>(group), static_cast<uint16_t>(element));
    CDicomTag* right = FindInCurrentItem(m_pRight, static_cast<uint16_t>(group), static_cast<uint16_t>(element));
    return CompareRowState(m_pLeft && m_pRight, left, right, TagsEqual(left, right));
}
