/*
 * Shows one data set in a tag list, opens a viewer for the double-clicked element, exports the
 * header as text and hands back the chosen row's tag and value. A data set from a document is
 * copied and owned by the dialog, while one given through SetDataSet stays the caller's; both are
 * then read through m_pShown. The constructors only build the widgets and store the source, and
 * OnInitDialog attaches it to the list model, so the source must be set before DoModal. Colours
 * and the preselected row are reapplied by a handler hooked into the model's reset.
 */
#include "tagedit/dlglisttags.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "dicom/tagdump.h"
#include "document/varlodicomdoc.h"
#include "platform/pathparts.h"
#include "tagedit/dialogparts.h"
#include "tagedit/multieditparts.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/tagdispatch.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

namespace {

// Large datasets describe their pixels apart from the header: these are listed without VR.
bool KnownInLargeDataset(uint16_t group, uint16_t element)
{
    // Group and element are packed into one key, so (0028,0010) becomes 0x00280010. The cast comes
    // before the shift because a group of 0x8000 or above would overflow a signed int.
    switch ((uint32_t(group) << 16) | element) {
    case 0x00020010: case 0x00280000: case 0x00280002: case 0x00280004: case 0x00280008: case 0x00280010:
    case 0x00280011: case 0x00280100: case 0x00280101: case 0x00280102: case 0x7FE00000: case 0x7FE00010:
        return true;
    default:
        return false;
    }
}

bool OneOf(const QString& vr, std::initializer_list<const char*> codes)
{
    for (const char* code : codes)
        if (vr == QLatin1String(code))
            return true;
    return false;
}

}  // namespace

MCDlgListTags::MCDlgListTags(QWidget* parent, CVarloDICOMDoc* document, bool series, MCTagDialogFactory* factory)
    : MCDlgListTags(parent,
                    document ? (series ? static_cast<const CDicomHeader*>(document->m_ImageSet.m_pCommonHeader)
                                       : document->GetCurrentHeader())
                             : nullptr,
                    document ? document->GetPathName() : QString(), document && document->IsLargeDataset(), factory)
{
    // The delegated constructor has already set this to true; with a null document it goes back to
    // false, so SetDataSet is still accepted.
    m_bDocument = document != nullptr;
}

MCDlgListTags::MCDlgListTags(QWidget* parent, const CDicomHeader* documentHeader, const QString& documentPath,
                             bool largeDataset, MCTagDialogFactory* factory)
    : MCDlgListTags(parent, factory)
{
    // Build has already run in the delegated constructor, so it cannot depend on these values;
    // they are first needed once the list is filled.
    m_bDocument = true;
    m_strDocumentPath = documentPath;
    m_bLargeDataset = largeDataset;
    if (documentHeader) {
        // The copy makes the list independent of the document's own header. m_pCopy owns it and
        // m_pShown only points to it.
        m_pCopy = std::make_unique<CDicomFile>(documentHeader);
        m_pShown = m_pCopy.get();
    }
}

// The other constructors end up here. Without a factory the dialog makes a Qt one and owns it; one
// passed in is only borrowed and has to outlive the dialog.
MCDlgListTags::MCDlgListTags(QWidget* parent, MCTagDialogFactory* factory)
    : QDialog(parent ? parent : UiShell().MainWindow())
{
    if (!factory) {
        m_pOwnFactory = std::make_unique<MCQtTagDialogFactory>();
        factory = m_pOwnFactory.get();
    }
    m_pFactory = factory;
    Build();
}

MCDlgListTags::~MCDlgListTags()
{
    // The list is a child widget that the QWidget base destroys, after m_pCopy has been freed.
    // Detaching the model first keeps it from holding a dangling pointer in between.
    m_list->Model().SetDataSet(nullptr);
}

void MCDlgListTags::SetDataSet(CDicomHeader* dataSet)
{
    // Ignored when the dialog has a document, so the pointer never replaces the owned copy.
    if (!m_bDocument)
        m_pShown = dataSet;
}

void MCDlgListTags::Build()
{
    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("DICOM Tags"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_list = VLNamedControl(new MCTagListControl(TagListRules::FileEditor, kFileEditorTagColumns, this), IDC_LIST);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QTabBar* tabs = VLNamedControl(m_list->TabBar(this), IDC_TAB);
    // The list's own refill first, then this view's colours and preselection.
    std::function<void()> rebuild = m_list->Model().onReset;
    m_list->Model().onReset = [this, rebuild] {
        if (rebuild)
            rebuild();
        AfterFill();
    };

    QFrame* switchFrame = VLHideSwitchFrame(m_list, this, nullptr);

    m_btnOK = VLNamedControl(new QPushButton(QStringLiteral("OK"), this), IDOK);
    m_btnCancel = VLNamedControl(new QPushButton(QStringLiteral("Cancel"), this), IDCANCEL);
    m_btnExport = VLNamedControl(new QPushButton(QStringLiteral("Export to text file..."), this), IDC_EXPORT);
    m_btnHelp = VLNamedControl(new QPushButton(QStringLiteral("Help..."), this), IDC_HELP);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* b : {m_btnOK, m_btnCancel, m_btnExport, m_btnHelp})
        bottom->addWidget(b);
    // Takes in the push buttons that exist below the dialog at this point, so Enter reaches OK
    // even while another of them has the focus.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    m_btnOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(tabs);
    layout->addWidget(m_list, 1);
    layout->addWidget(switchFrame);
    layout->addLayout(bottom);

    // The row number is dropped because the handler reads the selection itself.
    connect(m_list, &MCTagListControl::tagRowActivated, this, [this](int) { OnTagListDblClk(); });
    connect(m_btnOK, &QPushButton::clicked, this, &MCDlgListTags::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnExport, &QPushButton::clicked, this, &MCDlgListTags::OnExportToText);
    connect(m_btnHelp, &QPushButton::clicked, this, &MCDlgListTags::OnHelp);
    resize(800, 560);
}

int MCDlgListTags::DoModal()
{
    OnInitDialog();
    // Leaving by a route other than accept, such as Escape, counts as IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgListTags::OnInitDialog()
{
    // A second DoModal keeps the data set, caption and rows of the first.
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_list->Model().SetDataSet(m_pShown);
    m_list->Fill();
    m_list->setFocus();
    if (!m_strCaption.isEmpty())
        setWindowTitle(m_strCaption);
    // "Help..." takes the place of the export, which has nothing to export.
    m_btnExport->setVisible(m_pShown != nullptr);
}

void MCDlgListTags::AfterFill()
{
    MCTagListModel& model = m_list->Model();
    for (int row = 0; row < model.RowCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (!item)
            continue;
        for (int column = 0; column < kTagListColumnCount; ++column) {
            TagCellColours colours;
            // Group length wins over an empty VR, so a row that is both gets the locked colours.
            if (IsGroupLengthRow(row))
                colours = LockedCellColours();
            else if (RowHasEmptyVR(row))
                colours = MissingVRCellColours(column);
            // An invalid QVariant clears a colour set by an earlier fill, so the cell returns to
            // the widget's default.
            item->setData(column, Qt::ForegroundRole, colours.useDefault ? QVariant() : QVariant(colours.text));
            item->setData(column, Qt::BackgroundRole, colours.useDefault ? QVariant() : QVariant(colours.background));
        }
    }
    // The initial -1 in either field means that no row was asked for.
    if (m_nPickedGroup < 0 || m_nPickedElement < 0)
        return;
    // The casts keep the low 16 bits, so a picked group of 0x10008 would look up 0008; the range
    // test that follows turns such a hit away.
    const int row = model.FindRow(uint16_t(m_nPickedGroup), uint16_t(m_nPickedElement));
    if (row < 0 || m_nPickedGroup > 0xFFFF || m_nPickedElement > 0xFFFF)
        return;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
}

// Element 0000 holds the length of its group, as in (0008,0000). A row without a tag answers
// false.
bool MCDlgListTags::IsGroupLengthRow(int row) const
{
    uint16_t group = 0, element = 0;
    return row >= 0 && m_list->Model().RowTag(row, &group, &element) && element == 0x0000;
}

bool MCDlgListTags::RowHasEmptyVR(int row) const
{
    uint16_t group = 0, element = 0;
    if (row < 0 || !m_pShown || !m_list->Model().RowTag(row, &group, &element))
        return false;
    // The tag is looked up in the data set instead of judging the cell text; one that is not found
    // there does not count as lacking its VR.
    const CDicomTag* held = m_pShown->FindTag(group, element);
    if (!held || !held->GetVR().isEmpty())
        return false;
    // In a large data set the listed tags are expected to come without a VR, so they are not
    // marked.
    return !(m_bLargeDataset && KnownInLargeDataset(group, element));
}

// Picks the viewer by the kind of element. A VR that matches none of the branches, such as PN,
// opens nothing.
void MCDlgListTags::OnTagListDblClk()
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (!m_pShown || rows.empty())
        return;
    CDicomTag* element = m_list->Model().RowElement(rows.front());
    if (!element)
        return;
    const QString vr = element->GetVR();
    // Tested before the VR, so a sequence-like element whose VR is empty or UN opens as a sequence
    // and not as bytes.
    if (IsSequenceLike(m_pShown, *element)) {
        if (element->GetItemCount() == 0)
            m_pFactory->ShowMessage(this, QStringLiteral("The sequence is empty.    "));
        else
            m_pFactory->RunSequenceEditor(m_pShown, element, m_pShown->GetSpecificCharacterSet(), this, false);
    } else if (vr.isEmpty() || OneOf(vr, {"OB", "OW", "UN"})) {
        // The viewer gets a local array that is dropped afterwards, so nothing it leaves there
        // reaches the element.
        QByteArray bytes = element->GetValueByteArray();
        m_pFactory->RunHexEditor(this, element->GetName(), false, &bytes);
    } else if (OneOf(vr, {"SS", "US", "SL", "UL", "FL", "FD", "IS", "DS"})) {
        m_pFactory->RunNumberViewer(element, this);
    }
}

// Reads the tag back from the row's texts. The columns are hexadecimal, so "0028" gives 40, and
// the pair is stored only when both parse. Without a selected row the public fields keep what they
// held, and the dialog is still accepted.
void MCDlgListTags::OnOK()
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (!rows.empty()) {
        const QStringList cells = m_list->Model().RowTexts(rows.front());
        m_strPickedValue = cells.value(kTagColValue).left(kPickedValueMax);
        bool okGroup = false, okElement = false;
        const int group = cells.value(kTagColGroup).toInt(&okGroup, 16);
        const int element = cells.value(kTagColElement).toInt(&okElement, 16);
        if (okGroup && okElement) {
            m_nPickedGroup = group;
            m_nPickedElement = element;
        }
    }
    accept();
}

void MCDlgListTags::OnExportToText()
{
    if (!m_pShown)
        return;
    // A caller's own data set comes without a document path to build a file name from, so the
    // shared export routine takes over.
    if (!m_bDocument) {
        ExportTagListText(m_pShown, *m_pFactory, this);
        return;
    }
    // Named after the document, whichever of its files the header came from.
    QString name = ProposedExportName(GetFileNamePart(m_strDocumentPath), QStringLiteral("%s"));
    if (name.isEmpty())
        name = m_strDocumentPath;
    TagFileDialogRequest request;
    request.open = false;
    request.simple = true;
    // A proposed name of "scan" is offered as "scan-Header.txt" in the document's folder.
    request.fileName = name + QStringLiteral("-Header.txt");
    request.folder = GetFolderPart(m_strDocumentPath);
    request.flags = 0x0002 | 0x0004;   // overwrite prompt, read-only box hidden
    request.filter = QStringLiteral("Text Files (*.txt)|*.txt||");
    QString path;
    // A cancelled dialog and an empty path both end the export without a message.
    if (!m_pFactory->RunFileDialog(this, request, &path) || path.isEmpty())
        return;
    if (!DumpHeaderToTextFile(*m_pShown, path))
        m_pFactory->ShowError(this, QStringLiteral("I cannot create file!    "));
}

void MCDlgListTags::OnHelp()
{
    UiShell().ShowHelp(kHelpContext);
    m_list->setFocus();
}

// The handlers keep a plain pointer to the document, which has to live as long as its command map
// can call them. Both ask for the current header at each call, since it can differ from the one at
// registration.
void BuildViewFileHeaderCommand(CVarloDICOMDoc& document)
{
    MCCommandMap& map = document.Commands();
    CVarloDICOMDoc* doc = &document;
    map.On(vlshell::kCmdViewFileHeader, [doc] {
        if (!doc->GetCurrentHeader())
            return;
        IVLFrameShell* main = VLFrameShell();
        // Without a frame shell the parent is null, and the dialog's constructor falls back to the
        // main window of UiShell.
        MCDlgListTags dialog(main ? main->GetWindow() : nullptr, doc, false);
        dialog.SetCaption(doc->GetPathName());
        dialog.DoModal();
    });
    map.OnUpdate(vlshell::kCmdViewFileHeader, [doc](MCCmdUI& ui) { ui.Enable(doc->GetCurrentHeader() != nullptr); });
}
