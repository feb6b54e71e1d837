/*
 * Two modal dialogs that edit a display-order vector owned by the caller, which must outlive them
 * together with the document. In both, DoModal runs OnInitDialog first and gives up when there is
 * nothing to work on. The show dialog hands its values to the vector on OK. The sort dialog moves
 * rows in its list only, but picking a row changes the document's current frame at once, and
 * Cancel restores neither that nor a Reset.
 */
#include "document/dlgframeorder.h"

#include "app/base/movetoolbar.h"
#include "document/frameorder.h"
#include "document/varlodicomdoc.h"
#include "ui/dialogids.h"
#include "ui/propertylist.h"
#include "ui/uishell.h"
#include "valueedit/dragdroplist.h"
#include "valueedit/editvalue.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <algorithm>

namespace {

constexpr int kListId = 1159;
constexpr int kShowFramesDialog = 426;
constexpr int kSortFramesDialog = 425;

QPushButton* AddButton(QDialog* dialog, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), dialog);
    b->setObjectName(QString::number(id));
    // Auto-default is off so that Enter reaches the button the caller makes the default, whichever
    // button has the focus.
    b->setAutoDefault(false);
    return b;
}

QPushButton* AddHelpButton(QDialog* dialog, int resource)
{
    QPushButton* help = AddButton(dialog, "Help...", 1367);
    // The resource number is captured by value, as the connection outlives this call.
    QObject::connect(help, &QPushButton::clicked, dialog,
                     [resource] { UiShell().ShowHelp(HelpContextOfDialog(resource)); });
    return help;
}

// The owner-drawn preview 1059 of the sort dialog.
class MCFramePreview : public QWidget {
public:
    MCFramePreview(MCDlgSortFrames* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("1059"));
        setMinimumSize(160, 160);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Painting is left to the dialog, which knows the document. The raw owner pointer holds
        // because the preview is a child of that dialog.
        m_owner->DrawPreview(painter, rect());
    }

private:
    MCDlgSortFrames* m_owner;
};

}  // namespace

// ---- Show - Hide Frames --------------------------------------------------------------------

MCDlgShowFrames::MCDlgShowFrames(QWidget* parent, CVarloDICOMDoc* doc, std::vector<MCFrameOrderEntry>* order)
    : QDialog(parent), m_pDoc(doc), m_pOrder(order)
{
    setObjectName(QString::number(kShowFramesDialog));
    setWindowTitle(QStringLiteral("Show - Hide Frames"));
    m_list = new MCPropertyListBox(this);
    m_list->setObjectName(QString::number(kListId));
    QPushButton* ok = AddButton(this, "OK", IDOK);
    QPushButton* cancel = AddButton(this, "Cancel", IDCANCEL);
    ok->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 4, 1);
    grid->addWidget(ok, 0, 1);
    grid->addWidget(cancel, 1, 1);
    grid->addWidget(AddHelpButton(this, kShowFramesDialog), 2, 1);
    // The empty fourth row takes the spare height, which keeps the buttons together at the top.
    grid->setRowStretch(3, 1);
    resize(330, 300);
    connect(ok, &QPushButton::clicked, this, &MCDlgShowFrames::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only forward-declares MCPropertyItem, and destroying the
// unique_ptr vector needs the complete type.
MCDlgShowFrames::~MCDlgShowFrames() = default;

MCPropertyItem* MCDlgShowFrames::GetItem(int position) const
{
    return position >= 0 && size_t(position) < m_items.size() ? m_items[size_t(position)].get() : nullptr;
}

int MCDlgShowFrames::DoModal()
{
    if (!OnInitDialog())
        return -1;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool MCDlgShowFrames::OnInitDialog()
{
    if (!m_pDoc || !m_pOrder || m_pOrder->empty())
        return false;
    for (const MCFrameOrderEntry& e : *m_pOrder) {
        // Items are created in map order, so item i belongs to map entry i, which OnOK relies on.
        // m_items keeps the ownership; the list is handed raw pointers.
        m_items.push_back(std::make_unique<MCPropertyItem>(
            FrameRowText(e.nFrameIndex), QLatin1String(e.bVisible ? "Visible" : "Invisible"),
            MCPropertyItem::kChoice, QStringLiteral("Invisible|Visible|")));
        m_list->AddPropertyItem(m_items.back().get());
    }
    // Selected as a list box's SetCurSel would: no notification, so no editor opens yet.
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentRow(m_pDoc->GetCurrentFrameIndex());
    return true;
}

void MCDlgShowFrames::OnOK()
{
    QStringList values;
    for (const auto& item : m_items) values << item->m_strValue;
    // The values go over by position, one for each map entry. On refusal the function returns
    // before accept, so the user can correct the choice.
    if (!ApplyVisibleFlags(*m_pOrder, values)) {
        UiShell().ShowError(this, QStringLiteral("At least one frame must be visible    "));
        return;
    }
    accept();
}

// ---- Sort Frames ---------------------------------------------------------------------------

MCDlgSortFrames::MCDlgSortFrames(QWidget* parent, CVarloDICOMDoc* doc, std::vector<MCFrameOrderEntry>* order)
    : QDialog(parent), m_pDoc(doc), m_pOrder(order)
{
    setObjectName(QString::number(kSortFramesDialog));
    setWindowTitle(QStringLiteral("Sort Frames"));
    m_list = new MCDragDropListCtrl(this);
    m_list->setObjectName(QString::number(kListId));
    // SelectedRow looks at the first selected item only, so the list must not allow more.
    m_list->SetSingleSelection(true);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderHidden(true);
    m_list->InsertColumn(0, QStringLiteral("Frame"), 120);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("1173"));
    frame->setFixedWidth(32);
    m_preview = new MCFramePreview(this, this);
    QPushButton* ok = AddButton(this, "OK", IDOK);
    QPushButton* cancel = AddButton(this, "Cancel", IDCANCEL);
    QPushButton* reset = AddButton(this, "Reset", 1391);
    ok->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 5, 1);
    grid->addWidget(frame, 0, 1, 5, 1);
    grid->addWidget(m_preview, 0, 2, 5, 1);
    grid->addWidget(ok, 0, 3);
    grid->addWidget(cancel, 1, 3);
    grid->addWidget(reset, 2, 3);
    grid->addWidget(AddHelpButton(this, kSortFramesDialog), 3, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
    resize(520, 300);

    m_toolbar = VLCreateMoveToolbar(frame, [this](int id) { OnMove(id); });
    connect(ok, &QPushButton::clicked, this, &MCDlgSortFrames::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, &MCDlgSortFrames::OnReset);
    // A click and the start of a drag both preview the row, since a drag need not end in a click.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnSelectFrame(); });
    connect(m_list, &MCDragDropListCtrl::command, this, [this](int id) {
        if (id == ID_DRAGLIST_BEGINDRAG)
            OnSelectFrame();
    });
}

int MCDlgSortFrames::DoModal()
{
    if (!OnInitDialog())
        return -1;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool MCDlgSortFrames::OnInitDialog()
{
    if (!m_pDoc || !m_pOrder)
        return false;
    FillList();
    m_list->setFocus();
    return true;
}

// Rebuilds the rows from the map, dropping moves not yet written. Right after this a row number
// equals a display position; once rows are moved it no longer does.
void MCDlgSortFrames::FillList()
{
    m_list->DeleteAllItems();
    for (const MCFrameOrderEntry& e : *m_pOrder) m_list->InsertItem(m_list->GetItemCount(), FrameRowText(e.nFrameIndex));
    if (!m_pOrder->empty())
        SelectRow(m_pDoc->GetCurrentFrameIndex());
}

int MCDlgSortFrames::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void MCDlgSortFrames::SelectRow(int row)
{
    // A row outside the list gives a null item, and the selection then stays as it was.
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    m_list->clearSelection();
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
}

// Moves the row in the list only; the map keeps its order until OnOK.
void MCDlgSortFrames::OnMove(int command) { VLMoveSelectedRow(m_list, command); }

void MCDlgSortFrames::OnSelectFrame()
{
    int row = SelectedRow();
    if (row < 0) {
        // With nothing selected, fall back to the row numbered like the document's current
        // position. An empty list still yields -1, and there is nothing to show.
        SelectRow(m_pDoc->GetCurrentFrameIndex());
        row = SelectedRow();
    }
    if (row < 0)
        return;
    // The map still holds the order from before the dialog: find where that frame is shown.
    const int p = PositionOfFrameNumber(*m_pOrder, ParseFrameRowNumber(m_list->GetItemText(row, 0)));
    // With rows moved to C, A, B over a map still holding A, B, C, a click on row 0 looks up C and
    // gives position 2, not 0. A negative result leaves the document alone.
    if (p >= 0) {
        m_pDoc->SetCurrentFrameIndex(uint32_t(p));
        m_pDoc->OnCurrentFrameChanged();
    }
    // The repaint reads the document's current position, so it is requested after that has been
    // set.
    m_preview->update();
}

void MCDlgSortFrames::DrawPreview(QPainter& painter, const QRect& client)
{
    // The black field is all that shows when there is no position or no usable bitmap.
    painter.fillRect(client, Qt::black);
    const int32_t p = m_pDoc ? m_pDoc->m_ImageSet.m_nCurrentPosition : -1;
    const QImage* bitmap = p >= 0 ? m_pDoc->m_ImageSet.GetDisplayBitmap(uint32_t(p)) : nullptr;
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0)
        return;
    // Fits the bitmap with a one-pixel margin and never enlarges it. A 512 x 256 bitmap in a 160 x
    // 160 client gets the scale 158 / 512, so it is drawn 158 x 79 at offset (1, 40).
    const double scale = std::min({double(client.height() - 2) / bitmap->height(),
                                   double(client.width() - 2) / bitmap->width(), 1.0});
    const int w = int(bitmap->width() * scale), h = int(bitmap->height() * scale);
    const int x = w <= client.width() ? (client.width() - w) / 2 : 0;
    const int y = h <= client.height() ? (client.height() - h) / 2 : 0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(client.left() + x, client.top() + y, w, h), *bitmap);
}

void MCDlgSortFrames::OnReset()
{
    // Written to the map first, because FillList reads the rows back from it.
    ResetFrameOrder(*m_pOrder);
    FillList();
    m_list->setFocus();
}

void MCDlgSortFrames::OnOK()
{
    QStringList rows;
    for (int i = 0; i < m_list->GetItemCount(); ++i) rows << m_list->GetItemText(i, 0);
    // Row i of the list becomes display position i. This must come before the current index is
    // set, which counts in the new order.
    ApplyFrameRows(*m_pOrder, rows);
    const int count = int(m_pOrder->size());
    const int row = SelectedRow();
    if (count > 0) {
        // The selected row is already the frame's new position, so the picked frame stays current.
        // Without a selection the last position is taken: 4 for five entries.
        m_pDoc->SetCurrentFrameIndex(uint32_t(std::min(row < 0 ? count - 1 : row, count - 1)));
        m_pDoc->OnCurrentFrameChanged();
    }
    accept();
}
