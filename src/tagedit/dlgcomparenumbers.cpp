/*
 * Shows the values of one or two numeric DICOM elements position by position, the left element
 * beside the right. exec() lets OnInitDialog() judge the elements and fill the list before the
 * modal loop starts, so an unsuitable pair never gets a window. NumberValueTexts() turns an
 * element's raw bytes into texts, stepping by the size that BytesPerValue() gives for the VR. The
 * colours come from comparing the elements as wholes, not from the single rows.
 */
#include "tagedit/dlgcomparenumbers.h"

#include "dicom/dicomtag.h"
#include "tagedit/dlgcomparefiles.h"
#include "ui/listctrl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// DICOM marks an undefined value length with all bits set; it gives no byte count from which
// values could be counted.
constexpr uint32_t kUndefined = 0xFFFFFFFFu;

// Zero doubles as the answer "not a supported number", which NumberValueTexts() and OnInitDialog()
// both test. A VR added here also needs its branch in ValueText(), which treats whatever it does
// not recognise as an eight-byte double.
int BytesPerValue(const QString& vr)
{
    if (vr == QLatin1String("US") || vr == QLatin1String("SS")) return 2;
    if (vr == QLatin1String("UL") || vr == QLatin1String("SL") || vr == QLatin1String("FL")) return 4;
    if (vr == QLatin1String("FD")) return 8;
    return 0;
}

// Starts at the highest byte and shifts downwards, so the result does not depend on the byte order
// of the host. Bytes 34 12 with size 2 give 0x12, then 0x1234, which is 4660. The result holds at
// most 8 bytes.
uint64_t ReadLE(const uint8_t* p, int size)
{
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The caller must guarantee that BytesPerValue(vr) bytes are readable at p; nothing here checks
// it.
QString ValueText(const uint8_t* p, const QString& vr)
{
    if (vr == QLatin1String("US")) return QString::number(static_cast<uint16_t>(ReadLE(p, 2)));
    // The signed cast brings back the sign: bytes FE FF read as 65534 and become -2.
    if (vr == QLatin1String("SS")) return QString::number(static_cast<int16_t>(ReadLE(p, 2)));
    if (vr == QLatin1String("UL")) return QString::number(static_cast<uint32_t>(ReadLE(p, 4)));
    if (vr == QLatin1String("SL")) return QString::number(static_cast<int32_t>(ReadLE(p, 4)));
    if (vr == QLatin1String("FL")) {
        const uint32_t bits = static_cast<uint32_t>(ReadLE(p, 4));
        float f;
        // Copying the bits reinterprets them as a float without breaking the aliasing rules, as a
        // pointer cast would.
        std::memcpy(&f, &bits, sizeof f);
        // Fixed notation with six decimals, so 0.0000001 reads 0.000000.
        return QString::number(f, 'f', 6);
    }
    const uint64_t bits = ReadLE(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return QString::number(d, 'f', 6);
}
}  // namespace

QStringList NumberValueTexts(const CDicomTag* element, const QString& vr)
{
    QStringList values;
    const int size = BytesPerValue(vr);
    // Testing the size here also keeps the loop below from stepping by zero.
    if (!element || !size) return values;
    const uint32_t length = element->GetLength();
    const uint8_t* data = element->GetData();
    if (length == kUndefined || !data) return values;
    // A remainder shorter than one value is dropped: 7 bytes of US give offsets 0, 2 and 4, hence
    // three values.
    for (uint32_t offset = 0; offset + size <= length; offset += size) values << ValueText(data + offset, vr);
    return values;
}

MCDlgCompareNumbers::MCDlgCompareNumbers(CDicomTag* left, CDicomTag* right, QWidget* parent)
    : QDialog(parent, kDialogFlags),
      m_pLeft(left),
      m_pRight(right),
      m_list(new MCListCtrl(this)),
      m_btnClose(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Compare Values"));
    setObjectName(QString::number(kResource));
    m_list->setObjectName(QStringLiteral("33041"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionsClickable(false);
    m_list->SetGridLines();
    m_btnClose->setObjectName(QStringLiteral("1"));
    m_btnClose->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(320, 330);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnClick(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnClick(); });
}

int MCDlgCompareNumbers::exec()
{
    // -1 is distinct from QDialog's Accepted (1) and Rejected (0), so a caller can tell a refusal
    // from a closed dialog.
    if (!OnInitDialog()) return -1;
    return QDialog::exec();
}

bool MCDlgCompareNumbers::OnInitDialog()
{
    // Must come first: the title below and FillValues() take the right element unchecked when the
    // left one is null.
    if (!m_pLeft && !m_pRight) return false;
    if (m_pLeft && m_pRight && m_pLeft->GetVR() != m_pRight->GetVR()) return false;
    for (const CDicomTag* e : {m_pLeft, m_pRight})
        if (e && !BytesPerValue(e->GetVR())) return false;
    const QString name = (m_pLeft ? m_pLeft : m_pRight)->GetName();
    if (!name.isEmpty()) setWindowTitle(name);
    SetupColumns();
    FillValues();
    return true;
}

void MCDlgCompareNumbers::SetupColumns()
{
    m_list->InsertColumn(0, QStringLiteral("#"), 30);
    m_list->InsertColumn(1, QStringLiteral("Left"), 80);
    m_list->InsertColumn(2, QStringLiteral("Right"), 80);
}

void MCDlgCompareNumbers::FillValues()
{
    m_list->DeleteAllItems();
    // OnInitDialog() has made sure that two elements share one VR, so either can speak for both.
    const QString vr = (m_pLeft ? m_pLeft : m_pRight)->GetVR();
    const QStringList left = NumberValueTexts(m_pLeft, vr);
    const QStringList right = NumberValueTexts(m_pRight, vr);
    // Floats are numbered from 0, integers from 1.
    const int first = vr == QLatin1String("FL") || vr == QLatin1String("FD") ? 0 : 1;
    // The longer side sets the row count, and value(i) yields an empty text past the end of the
    // shorter one. Three values against one give three rows, two of them with a blank cell.
    const int rows = static_cast<int>(std::max(left.size(), right.size()));
    for (int i = 0; i < rows; ++i) {
        m_list->InsertItem(i, QString::number(i + first));
        m_list->SetItemText(i, 1, left.value(i));
        m_list->SetItemText(i, 2, right.value(i));
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        for (int c = 0; c < 3; ++c) {
            // Depends on the column alone, so one differing value tints both value columns in all
            // rows.
            item->setBackground(c, CellColor(c));
            // The backgrounds are fixed light colours; a fixed black keeps the text readable under
            // a dark palette too.
            item->setForeground(c, QColor(Qt::black));
        }
    }
}

bool MCDlgCompareNumbers::ElementsEqual(const CDicomTag* left, const CDicomTag* right)
{
    return TagsEqual(left, right);
}

// With both elements present, white means equal and pink different. With one present, only its own
// column is tinted, green for left and cyan for right, and the other column stays white.
QColor MCDlgCompareNumbers::CellColor(int column) const
{
    if (column == 0) return QColor(Qt::white);
    if (m_pLeft && m_pRight)
        return ElementsEqual(m_pLeft, m_pRight) ? QColor(Qt::white) : QColor(255, 192, 192);
    if (m_pLeft) return column == 1 ? QColor(192, 255, 192) : QColor(Qt::white);
    return column == 2 ? QColor(192, 255, 255) : QColor(Qt::white);
}

void MCDlgCompareNumbers::OnClick() { ClearCompareRowStates(m_list, m_btnClose); }
