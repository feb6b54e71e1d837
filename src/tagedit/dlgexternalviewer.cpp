/*
 * Lists a header's elements in two trees, one complete and one cut down to binary VRs, shows where
 * the selected element lies in the encoded data, and passes its raw value to a desktop program
 * through a temporary file. DoModal fills the property rows and both trees before the event loop
 * starts. A selection in either tree becomes one shared element pointer, from which the property
 * rows and the state of the View button are worked out. The tables behind the trees hold plain
 * pointers into the header, so it has to stay alive and unchanged while the dialog is open.
 */
#include "tagedit/dlgexternalviewer.h"

#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "tagedit/externaltempfile.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "ui/uishell.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <QVBoxLayout>

namespace {

constexpr int kDialogId = 538;
constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;

// FFFE,E000 is the tag DICOM gives an item of a sequence; such an entry is a container and has no
// VR or plain value of its own to show.
bool IsItem(const CDicomTag* e) { return e->m_nGroup == 0xFFFE && e->m_nElement == 0xE000; }

// An empty VR counts as binary, so an element whose VR is unknown also appears in the lower tree.
bool IsBinaryVR(const QString& vr)
{
    return vr.isEmpty() || vr == QLatin1String("OB") || vr == QLatin1String("OW") || vr == QLatin1String("SQ")
        || vr == QLatin1String("UN");
}

QTreeWidget* MakeTree(QWidget* parent, const char* id)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QString::fromLatin1(id));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    return tree;
}

}  // namespace

QString ExternalViewerItemText(const CDicomTag* element)
{
    if (IsItem(element))
        return QStringLiteral("(FFFE,E000)  SQ Item");
    // The padding to four digits keeps the texts aligned: group 8, element 5 gives "(0008,0005)"
    // and not "(8,5)".
    return QString::asprintf("(%04X,%04X)  ", element->m_nGroup, element->m_nElement) + element->GetName();
}

// The order of the seven strings has to match the row names in SetupPropertyList, because
// ShowProperties writes them by position.
QStringList ExternalViewerProperties(const CDicomHeader* data, const CDicomTag* element)
{
    // Seven blanks rather than an empty list, so that ShowProperties overwrites the cells left by
    // the previous element.
    if (!element)
        return QStringList(7, QStringLiteral(" "));
    const QString tag = QString::asprintf("%04X, %04X", element->m_nGroup, element->m_nElement);
    if (IsItem(element))
        return {tag, QStringLiteral("SQ Item"), QString(), QString(), QString(), QString(), QString()};
    // The file meta group is explicit VR whatever the data set's encoding.
    const bool explicitVR = (data && data->m_bExplicitVR) || element->m_nGroup == 0x0002;
    // Signed 64-bit, so an offset smaller than the header would give a negative number instead of
    // wrapping around.
    const int64_t offset = int64_t(element->GetValueOffset());
    // In implicit VR the value follows 4 bytes of tag and 4 of length; in explicit VR a 2-byte VR
    // and a 2-byte length take the place of the latter, which also makes 8. The explicit long form
    // has the VR, two reserved bytes and a 4-byte length, which makes 12. An explicit OB element
    // whose value starts at 400 therefore has its tag at 388.
    const int64_t header = explicitVR && element->UsesLongLength() ? 12 : 8;
    // An undefined length is shown in hexadecimal below, since in decimal it would read like a
    // real size of 4294967295.
    const uint32_t length = element->GetLength();
    QString value = element->GetValueText(data ? data->GetSpecificCharacterSet() : QString());
    // A cut text is 255 characters long, dots included: 300 characters become the first 252 plus
    // three dots.
    if (value.size() > 255)
        value = value.left(252) + QStringLiteral("...");
    return {tag,
            element->GetName(),
            element->GetVR(),
            QString::number(offset - header),
            QString::number(offset),
            length == kUndefinedLength ? QStringLiteral("FFFFFFFF") : QString::number(length),
            value};
}

// Decides both whether the View button is enabled and whether OnView goes on, so the two agree.
// The null test comes first because the tests after it read the element.
bool CanViewElementValue(const CDicomTag* element)
{
    if (!element || IsItem(element) || element->m_nGroup == 0xFFFE || element->GetVR() == QLatin1String("SQ"))
        return false;
    // OnView hands the pointer and the length on as one range, so a zero or undefined length or a
    // null buffer has to stop here.
    const uint32_t length = element->GetLength();
    if (length == 0 || length == kUndefinedLength || !element->GetData())
        return false;
    // Pixel data held as frames or fragments has no single value buffer of its length.
    if (auto* pixels = dynamic_cast<const CDicomTag7FE0*>(element); pixels && pixels->HasNativeValue())
        return false;
    // An element with child items is a container even when its VR does not say SQ.
    return element->m_Items.empty();
}

// Only builds the widgets and connections; the rows and trees stay empty until OnInitDialog. Qt's
// parent ownership frees the widgets, while the header stays the caller's.
MCDlgExternalViewer::MCDlgExternalViewer(const CDicomHeader* data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pData(data)
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("View header's attributes with external viewers"));

    m_treeAll = MakeTree(this, "1504");
    m_treeBinary = MakeTree(this, "1506");
    m_properties = new MCListCtrl(this);
    m_properties->setObjectName(QStringLiteral("1505"));
    m_properties->setSelectionMode(QAbstractItemView::SingleSelection);
    m_properties->header()->setSectionsClickable(false);
    m_properties->SetGridLines();

    auto* group = new QGroupBox(QStringLiteral(" External Viewer "), this);
    m_edExtension = new QLineEdit(group);
    m_edExtension->setObjectName(QStringLiteral("1570"));
    m_edExtension->setFixedWidth(60);
    m_btnView = new QPushButton(QStringLiteral("View.."), group);
    m_btnView->setObjectName(QStringLiteral("1362"));
    // A push button in a QDialog is auto-default and takes over Enter while it has the focus.
    // Switched off here, so Enter stays with Close.
    m_btnView->setAutoDefault(false);
    m_btnView->setMinimumWidth(75);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("Extension"), group), 0, 0, 1, 2);
    groupLayout->addWidget(m_edExtension, 1, 0);
    groupLayout->addWidget(new QLabel(QStringLiteral("(e.g. pdf, doc, png, ico etc.)"), group), 1, 1);
    groupLayout->setRowStretch(2, 1);
    groupLayout->addWidget(m_btnView, 3, 0, 1, 2, Qt::AlignLeft);
    groupLayout->setColumnStretch(1, 1);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(IDOK));
    close->setDefault(true);
    close->setMinimumWidth(75);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("1367"));
    help->setAutoDefault(false);
    help->setMinimumWidth(75);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("All attributes"), this), 0, 0);
    // The tree spans two grid rows because the right column changes from the property list to the
    // viewer group between them.
    grid->addWidget(m_treeAll, 1, 0, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Binary attributes (OB, OW, SQ and UN)"), this), 3, 0);
    grid->addWidget(m_treeBinary, 4, 0);
    grid->addWidget(m_properties, 0, 1, 2, 1);
    grid->addWidget(group, 2, 1, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(help);
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setColumnStretch(0, 188);
    grid->setColumnStretch(1, 214);
    grid->setRowStretch(1, 2);
    grid->setRowStretch(2, 3);
    grid->setRowStretch(4, 2);
    resize(680, 500);

    connect(m_treeAll, &QTreeWidget::itemSelectionChanged, this, &MCDlgExternalViewer::OnAttributeTreeSelChanged);
    connect(m_treeBinary, &QTreeWidget::itemSelectionChanged, this, &MCDlgExternalViewer::OnBinaryTreeSelChanged);
    connect(m_edExtension, &QLineEdit::textChanged, this, &MCDlgExternalViewer::OnExtensionChange);
    connect(m_btnView, &QPushButton::clicked, this, &MCDlgExternalViewer::OnView);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, &MCDlgExternalViewer::OnHelp);
}

MCDlgExternalViewer::~MCDlgExternalViewer() = default;

// OnInitDialog has to run before exec, which blocks until the dialog closes. The result is IDOK
// however the user leaves, so a caller cannot tell Close from the window's close button.
int MCDlgExternalViewer::DoModal()
{
    OnInitDialog();
    exec();
    return IDOK;
}

// The property rows come first, because a selection change in either tree writes into them.
void MCDlgExternalViewer::OnInitDialog()
{
    SetupPropertyList();
    FillAttributeTree();
    FillBinaryTree();
    m_treeAll->setFocus(Qt::OtherFocusReason);
}

void MCDlgExternalViewer::SetupPropertyList()
{
    m_properties->DeleteAllItems();
    // The rows are rebuilt at each call, but the columns are inserted only once, so a second call
    // does not double them.
    if (m_properties->columnCount() == 0) {
        m_properties->InsertColumn(0, QStringLiteral("Property"), 120);
        m_properties->InsertColumn(1, QStringLiteral("Value"), 380);
    }
    static const char* const kRows[] = {"Tag", "Description", "VR", "Tag Offset", "Data Offset", "Data Size", "Data Value"};
    int row = 0;
    for (const char* name : kRows) {
        m_properties->InsertItem(row, QString::fromLatin1(name));
        QTreeWidgetItem* item = m_properties->topLevelItem(row);
        const QBrush back(row % 2 == 0 ? QColor(224, 224, 224) : QColor(Qt::white));
        for (int c = 0; c < 2; ++c) {
            item->setBackground(c, back);
            item->setForeground(c, QBrush(Qt::black));
        }
        ++row;
    }
    // All seven rows in view, with the horizontal bar that the wide Value column brings.
    const int rows = m_properties->GetItemCount() * std::max(m_properties->sizeHintForRow(0), 1);
    m_properties->setMinimumHeight(rows + m_properties->header()->sizeHint().height()
                                   + m_properties->horizontalScrollBar()->sizeHint().height()
                                   + 2 * m_properties->frameWidth() + 4);
}

void MCDlgExternalViewer::FillAttributeTree()
{
    m_treeAll->clear();
    m_allItems.clear();
    UpdateViewButton();
    if (!m_pData)
        return;
    // The root is not entered in m_allItems, so selecting it finds no element and blanks the
    // properties.
    auto* root = new QTreeWidgetItem(m_treeAll, QStringList(QStringLiteral("Header")));
    for (const CDicomTag* element : *m_pData)
        if (element)
            AddAttributeItem(element, root);
    root->setExpanded(true);
}

// Adds the element and then its children under the new node, depth first, so nested items and
// elements appear at their own level. The table entry is what later leads from a tree node back to
// its element.
void MCDlgExternalViewer::AddAttributeItem(const CDicomTag* element, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem(parent, QStringList(ExternalViewerItemText(element)));
    m_allItems.emplace_back(item, element);
    for (const CDicomTag* child : element->m_Items)
        if (child)
            AddAttributeItem(child, item);
}

void MCDlgExternalViewer::FillBinaryTree()
{
    m_treeBinary->clear();
    m_binaryItems.clear();
    UpdateViewButton();
    if (!m_pData)
        return;
    auto* root = new QTreeWidgetItem(m_treeBinary, QStringList(QStringLiteral("Binary attributes")));
    for (const CDicomTag* element : *m_pData)
        if (element && IsBinaryVR(element->GetVR()))
            AddBinaryItem(element, root);
    root->setExpanded(true);
}

// The filter applies at each level: a child whose VR is not binary is left out together with
// everything below it.
void MCDlgExternalViewer::AddBinaryItem(const CDicomTag* element, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem(parent, QStringList(ExternalViewerItemText(element)));
    m_binaryItems.emplace_back(item, element);
    for (const CDicomTag* child : element->m_Items)
        if (child && IsBinaryVR(child->GetVR()))
            AddBinaryItem(child, item);
}

// Both trees share this routine and m_pSelected, so the tree whose selection changed last decides
// what is shown, even while the other still has a highlighted node. Clearing the pointer first
// means that an empty selection, or a root node that is not in the table, ends with no element.
void MCDlgExternalViewer::OnTreeSelChanged(QTreeWidget* tree, const ItemTable& table)
{
    m_pSelected = nullptr;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (!selected.isEmpty())
        for (const auto& [item, element] : table)
            if (item == selected.front()) {
                m_pSelected = element;
                break;
            }
    ShowProperties();
}

void MCDlgExternalViewer::OnAttributeTreeSelChanged() { OnTreeSelChanged(m_treeAll, m_allItems); }

void MCDlgExternalViewer::OnBinaryTreeSelChanged() { OnTreeSelChanged(m_treeBinary, m_binaryItems); }

void MCDlgExternalViewer::ShowProperties()
{
    const QStringList values = ExternalViewerProperties(m_pData, m_pSelected);
    for (int row = 0; row < values.size(); ++row)
        m_properties->SetItemText(row, 1, values[row]);
    UpdateViewButton();
}

void MCDlgExternalViewer::OnExtensionChange()
{
    m_strExtension = m_edExtension->text();
    UpdateViewButton();
}

// Whether the extension is an allowed one is not tested here; that happens in OnView, where the
// user can be told.
void MCDlgExternalViewer::UpdateViewButton()
{
    m_btnView->setEnabled(CanViewElementValue(m_pSelected) && !m_strExtension.isEmpty());
}

void MCDlgExternalViewer::OnView()
{
    // Has to precede the length test, which reads the element.
    if (!m_pSelected) {
        UiShell().ShowInformation(this, QStringLiteral("There is not selected attribute.    "));
        return;
    }
    // An empty value gets its own message here, because CanViewElementValue below refuses it
    // without one.
    if (m_pSelected->GetLength() == 0) {
        UiShell().ShowInformation(this, QStringLiteral("This attribute has not data.    "));
        return;
    }
    m_strExtension = m_edExtension->text();
    if (!CanViewElementValue(m_pSelected))
        return;
    if (!IsViewerExtensionAllowed(m_strExtension)) {
        UiShell().ShowInformation(this, QStringLiteral("Files of type \"%1\" are not opened: give the extension of a "
                                                       "document, picture or sound.    ")
                                            .arg(m_strExtension));
        return;
    }
    QString error;
    const QString path = MCExternalTempFiles::Instance().Write(
        m_strExtension,
        QByteArrayView(reinterpret_cast<const char*>(m_pSelected->GetData()), qsizetype(m_pSelected->GetLength())),
        &error);
    // An empty path is the sign that writing failed; the text in error then goes into the message.
    if (path.isEmpty()) {
        UiShell().ShowError(this, QStringLiteral("The attribute could not be written to a temporary file:    \n%1").arg(error));
        return;
    }
    if (!VLFileOpener().OpenFile(path))
        UiShell().ShowError(this, QStringLiteral("No program could be started to open    \n%1").arg(path));
}

void MCDlgExternalViewer::OnHelp() { UiShell().ShowHelp(HelpContextOfDialog(kDialogId)); }
