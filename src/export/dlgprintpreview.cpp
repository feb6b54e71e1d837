/*
 * Builds the print preview dialog and runs File > Print without it. DoModal first lets
 * OnInitDialog check the printer and the document and create the page view; after that the
 * controls' handlers change that MCPrintView's public fields or its selection and refresh the page
 * text. UpdateData copies the controls into the dialog's members, from which the handlers pass
 * header and footer changes on to the user options. The handlers that need the view test it for
 * null, because the controls exist before it does. PrintActiveDocument drives a hidden view of the
 * same class through the same setup.
 */
#include "export/dlgprintpreview.h"

#include "app/base/frameshell.h"
#include "app/base/printers.h"
#include "app/base/useroptions.h"
#include "document/varlodicomdoc.h"
#include "export/printview.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "view/varlodicomview.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int kFirstPage = 33251, kPreviousPage = 33253, kPageText = 33254, kNextPage = 33255, kLastPage = 33256;
// The first three belong to the header and the last three to the footer, each in the order text,
// date, page number. This index is shared by m_chHeaderFooter, m_nChecks and CheckOption, so the
// order must stay the same in all of them.
constexpr int kCheckIds[6] = {1716, 1717, 1718, 1719, 1720, 1721};

const QString kNoPrinter = QStringLiteral("Please install a printer first!      ");
const QString kNoFile = QStringLiteral("Please select a file first!      ");
const QString kNoPreview = QStringLiteral("Failed to create print preview    ");
const QString kNoImage = QStringLiteral("Please select an image first!      ");

// Gives a control its number as object name, so that it can be looked up by that number, and
// returns it in its own type so that creation and naming fit in one expression.
template <class W>
W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// The option behind check 1716 + index.
bool& CheckOption(MCUserOptions& o, int index)
{
    // Returning a reference lets the same function read the option in OnInitDialog and write it in
    // OnHeaderFooterCheck. Index 3, for example, is m_bPrintFooter, behind check 1719.
    bool* fields[6] = {&o.m_bPrintHeader,       &o.m_bPrintHeaderDate, &o.m_bPrintHeaderPageNum,
                       &o.m_bPrintFooter,       &o.m_bPrintFooterDate, &o.m_bPrintFooterPageNum};
    return *fields[index];
}

}  // namespace

MCDlgPrintPreview::MCDlgPrintPreview(QWidget* parent, CVarloDICOMDoc* document)
    : QDialog(parent), m_pDocument(document)
{
    setWindowTitle(QStringLiteral("Print preview"));
    BuildControls();
}

// Creates and connects the controls without touching the document or the printer. The preview area
// gets an empty layout here, which OnInitDialog fills once the view can be created.
void MCDlgPrintPreview::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    m_pToolBar = new QToolBar(QStringLiteral("Standard"), this);
    m_pToolBar->setObjectName(QStringLiteral("Standard"));
    const struct {
        int id;
        const char* text;
        const char* tip;
        QStyle::StandardPixmap icon;
    } commands[] = {
        {kFirstPage, "First Page", "View the first page", QStyle::SP_MediaSkipBackward},
        {kPreviousPage, "View Previous", "View the previous page", QStyle::SP_MediaSeekBackward},
        {kNextPage, "View Next", "View the next page", QStyle::SP_MediaSeekForward},
        {kLastPage, "View Last", "View the last page", QStyle::SP_MediaSkipForward},
    };
    for (int i = 0; i < 4; ++i) {
        const auto& c = commands[i];
        // The page text goes in before the third command, which places it between View Previous
        // and View Next.
        if (i == 2) {
            m_pPageText = Named(new QLineEdit(m_pToolBar), kPageText);
            m_pPageText->setAlignment(Qt::AlignCenter);
            m_pPageText->setReadOnly(true);
            m_pPageText->setFixedWidth(fontMetrics().averageCharWidth() * 10);
            m_pPageText->setToolTip(QStringLiteral("Current page / Total pages"));
            m_pToolBar->addWidget(m_pPageText);
        }
        QAction* a = m_pToolBar->addAction(style()->standardIcon(c.icon), QLatin1String(c.text));
        a->setObjectName(QString::number(c.id));
        a->setToolTip(QLatin1String(c.text));
        a->setStatusTip(QLatin1String(c.tip));
        m_acPages[i] = a;
        // The id is captured by value, since c refers to an array that is gone when the action is
        // triggered.
        connect(a, &QAction::triggered, this, [this, id = c.id] { OnPageCommand(id); });
    }
    top->addWidget(m_pToolBar);

    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);
    m_pPreviewArea = Named(new QFrame(this), 1000);
    m_pPreviewArea->setFrameShape(QFrame::StyledPanel);
    m_pPreviewArea->setMinimumSize(420, 520);
    new QVBoxLayout(m_pPreviewArea);
    m_pPreviewArea->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_pPreviewArea, 1);

    auto* side = new QVBoxLayout;
    body->addLayout(side);
    auto* printer = new QGroupBox(QStringLiteral("Printer"), this);
    auto* pl = new QGridLayout(printer);
    m_cbPrinters = Named(new MCComboPrinters(printer), 1002);
    auto* properties = Named(new QPushButton(QStringLiteral("Properties..."), printer), 1003);
    auto* print = Named(new QPushButton(QStringLiteral("Print"), printer), 1057);
    pl->addWidget(m_cbPrinters, 0, 0, 1, 2);
    pl->addWidget(properties, 1, 0);
    pl->addWidget(print, 1, 1);
    side->addWidget(printer);

    auto* content = new QGroupBox(QStringLiteral("Content"), this);
    auto* cl = new QGridLayout(content);
    m_chContent[0] = Named(new QCheckBox(QStringLiteral("Print file's header"), content), 1604);
    m_chContent[1] = Named(new QCheckBox(QStringLiteral("Print images"), content), 1605);
    cl->addWidget(m_chContent[0], 0, 0, 1, 4);
    cl->addWidget(m_chContent[1], 1, 0, 1, 4);
    m_grpRange = new QButtonGroup(this);
    const char* ranges[] = {"All Images", "Current Image", "From"};
    for (int i = 0; i < 3; ++i) {
        // The button's object name is 1543 + i, but its id in the group is i. The group id is what
        // OnRange receives and what m_nRange holds.
        auto* r = Named(new QRadioButton(QLatin1String(ranges[i]), content), 1543 + i);
        m_grpRange->addButton(r, i);
        cl->addWidget(r, 2 + i, 0);
    }
    m_cbFrom = Named(new QComboBox(content), 1696);
    m_cbTo = Named(new QComboBox(content), 1697);
    cl->addWidget(m_cbFrom, 4, 1);
    cl->addWidget(new QLabel(QStringLiteral("To"), content), 4, 2);
    cl->addWidget(m_cbTo, 4, 3);
    m_cbImagesPerPage = Named(new QComboBox(content), 1695);
    m_cbImagesPerPage->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("6")});
    cl->addWidget(m_cbImagesPerPage, 5, 0);
    cl->addWidget(new QLabel(QStringLiteral("Image(s) per page"), content), 5, 1, 1, 3);
    side->addWidget(content);

    const char* texts[3] = {"Print Text", "Print Date", "Print Page Number"};
    for (int g = 0; g < 2; ++g) {
        auto* box = new QGroupBox(g == 0 ? QStringLiteral("Header") : QStringLiteral("Footer"), this);
        auto* bl = new QGridLayout(box);
        for (int i = 0; i < 3; ++i) {
            const int index = g * 3 + i;
            m_chHeaderFooter[index] = Named(new QCheckBox(QLatin1String(texts[i]), box), kCheckIds[index]);
            // Row 1 is left free for the line edit: the text check is in row 0, and the date and
            // page number checks go to rows 2 and 3.
            bl->addWidget(m_chHeaderFooter[index], i == 0 ? 0 : i + 1, 0);
            // clicked is emitted for user clicks but not for setChecked, so filling the checks in
            // OnInitDialog does not write back to the user options. The textEdited connection
            // below has the same effect for the two lines.
            connect(m_chHeaderFooter[index], &QCheckBox::clicked, this, [this, index] { OnHeaderFooterCheck(index); });
        }
        // A reference to the member pointer, so the assignment below sets m_edHeader in the first
        // round and m_edFooter in the second.
        QLineEdit*& edit = g == 0 ? m_edHeader : m_edFooter;
        edit = Named(new QLineEdit(box), g == 0 ? 1722 : 1168);
        bl->addWidget(edit, 1, 0);
        connect(edit, &QLineEdit::textEdited, this, [this, g] { OnHeaderFooterText(g == 0); });
        side->addWidget(box);
    }
    side->addStretch(1);
    auto* buttons = new QHBoxLayout;
    m_btClose = Named(new QPushButton(QStringLiteral("Close"), this), IDOK);
    m_btClose->setDefault(true);
    auto* help = Named(new QPushButton(QStringLiteral("Help..."), this), 1367);
    buttons->addWidget(m_btClose);
    buttons->addWidget(help);
    side->addLayout(buttons);

    // currentIndexChanged also reports changes made by code, and an index of -1 when no entry is
    // current; then no printer is selected. The pages are laid out again because they may depend
    // on the printer.
    connect(m_cbPrinters, &QComboBox::currentIndexChanged, this, [this] {
        if (m_cbPrinters->currentIndex() >= 0)
            m_cbPrinters->m_printers.SelectPrinter(VLAppPrinter(), m_cbPrinters->currentIndex());
        Repaginated();
    });
    connect(properties, &QPushButton::clicked, this, [this] {
        m_cbPrinters->ShowPrinterProperties();
        Repaginated();
    });
    connect(print, &QPushButton::clicked, this, [this] {
        if (m_pPreview) m_pPreview->OnFilePrint(false);
    });
    for (QCheckBox* c : m_chContent) connect(c, &QCheckBox::clicked, this, [this] { OnContentSwitch(); });
    // activated is emitted for a choice by the user and not for setCurrentIndex. OnInitDialog and
    // OnFromTo rely on this when they set the combo boxes themselves.
    connect(m_cbImagesPerPage, &QComboBox::activated, this, [this](int entry) { OnImagesPerPage(entry); });
    connect(m_grpRange, &QButtonGroup::idClicked, this, [this](int range) { OnRange(range); });
    connect(m_cbFrom, &QComboBox::activated, this, [this] { OnFromTo(true); });
    connect(m_cbTo, &QComboBox::activated, this, [this] { OnFromTo(false); });
    // Close accepts the dialog, which is why DoModal reports it as IDOK; Escape or the window's
    // close button gives IDCANCEL.
    connect(m_btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(301)); });
}

// When the setup fails, the dialog is never shown; OnInitDialog has then already told the user
// why.
int MCDlgPrintPreview::DoModal()
{
    if (!OnInitDialog()) return -1;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Fills the controls first, then checks the printer, the document and its current image, and
// creates the view last. A false return therefore leaves m_pPreview null.
bool MCDlgPrintPreview::OnInitDialog()
{
    // Without user options the members keep their initial values: all six checks off and both
    // lines empty.
    if (MCUserOptions* o = g_pUserOptions) {
        for (int i = 0; i < 6; ++i) m_nChecks[i] = CheckOption(*o, i) ? 1 : 0;
        m_strHeader = o->m_strHeader;
        m_strFooter = o->m_strFooter;
    }
    for (int i = 0; i < 6; ++i) m_chHeaderFooter[i]->setChecked(m_nChecks[i] == 1);
    m_edHeader->setText(m_strHeader);
    m_edFooter->setText(m_strFooter);
    m_edHeader->setEnabled(m_nChecks[0] == 1);
    m_edFooter->setEnabled(m_nChecks[3] == 1);
    m_chContent[0]->setChecked(m_bPrintHeader == 1);
    m_chContent[1]->setChecked(m_bPrintImages == 1);
    m_grpRange->button(m_nRange)->setChecked(true);

    if (!VLPreparePrinter(VLAppPrinter())) {
        UiShell().ShowError(this, kNoPrinter);
        return false;
    }
    // The cast gives null when the active document is of another kind, and the user then gets the
    // same message as with no document at all.
    if (!m_pDocument) m_pDocument = dynamic_cast<CVarloDICOMDoc*>(VLShownActiveDocument());
    if (!m_pDocument || !m_pDocument->HasCurrentImage()) {
        UiShell().ShowError(this, kNoFile);
        return false;
    }
    // The preview area is the parent and deletes the view with the dialog. The document has to be
    // set before OnInitialUpdate, and all images are selected to match the default range.
    m_pPreview = new MCPrintView(m_pPreviewArea);
    m_pPreview->m_pDocument = m_pDocument;
    m_pPreview->OnInitialUpdate();
    m_pPreview->SelectAllImages();
    m_pPreviewArea->layout()->addWidget(m_pPreview);
    m_pPreview->show();

    const int n = m_pDocument->GetFrameCount();
    // The entries count from 1 while their indices count from 0. With 5 frames the lists show 1 to
    // 5, and To starts at index 4, the entry "5".
    for (int i = 1; i <= n; ++i) {
        m_cbFrom->addItem(QString::asprintf("%d", i));
        m_cbTo->addItem(QString::asprintf("%d", i));
    }
    m_cbFrom->setCurrentIndex(0);
    m_cbTo->setCurrentIndex(n - 1);
    m_cbImagesPerPage->setCurrentIndex(0);
    UpdatePageText();
    return true;
}

// The view counts pages from 0, so page 0 of 3 reads "1/3". Empty while there is no view.
QString MCDlgPrintPreview::PageText() const
{
    return m_pPreview ? QString::asprintf("%d/%d", m_pPreview->m_nCurrentPage + 1, m_pPreview->m_nTotalPages)
                      : QString();
}

void MCDlgPrintPreview::UpdatePageText()
{
    if (!m_pPreview) return;
    m_pPageText->setText(PageText());
    // Pages run from 0 to total - 1. On page 0 of 3 the two backward commands are off and the two
    // forward ones on; with a total of 0 or 1 all four are off on page 0.
    const int current = m_pPreview->m_nCurrentPage, total = m_pPreview->m_nTotalPages;
    m_acPages[0]->setEnabled(current > 0);
    m_acPages[1]->setEnabled(current > 0);
    m_acPages[2]->setEnabled(current < total - 1);
    m_acPages[3]->setEnabled(current < total - 1);
}

// Copies the controls into the members and goes no further; passing the values to the view or the
// user options is left to the caller.
void MCDlgPrintPreview::UpdateData()
{
    m_bPrintHeader = m_chContent[0]->isChecked() ? 1 : 0;
    m_bPrintImages = m_chContent[1]->isChecked() ? 1 : 0;
    // checkedId is -1 when no button is checked, which is taken as range 0, all images.
    m_nRange = std::max(0, m_grpRange->checkedId());
    for (int i = 0; i < 6; ++i) m_nChecks[i] = m_chHeaderFooter[i]->isChecked() ? 1 : 0;
    m_strHeader = m_edHeader->text();
    m_strFooter = m_edFooter->text();
}

// The view must be laid out first, because the page text and the states of the page commands are
// read from its new page counts.
void MCDlgPrintPreview::Repaginated()
{
    if (m_pPreview) m_pPreview->Repaginate();
    UpdatePageText();
}

void MCDlgPrintPreview::FocusClose() { m_btClose->setFocus(); }

void MCDlgPrintPreview::InvalidateView()
{
    if (m_pPreview) m_pPreview->update();
}

void MCDlgPrintPreview::OnPageCommand(int id)
{
    if (!m_pPreview) return;
    // A reference into the view, so the assignments below turn the page directly. Previous and
    // Next stop at the ends, and Last does nothing when there are no pages.
    int& page = m_pPreview->m_nCurrentPage;
    const int total = m_pPreview->m_nTotalPages, before = page;
    if (id == kFirstPage) page = 0;
    else if (id == kPreviousPage && page > 0) --page;
    else if (id == kNextPage && page < total - 1) ++page;
    else if (id == kLastPage && page != total - 1 && total > 0) page = total - 1;
    // Repaints when the page has really changed; at either end the command leaves the view alone.
    if (page != before) m_pPreview->update();
    UpdatePageText();
}

// Listing the file's header and printing images both change the number of pages, so the view gets
// both switches before it is laid out again.
void MCDlgPrintPreview::OnContentSwitch()
{
    UpdateData();
    if (m_pPreview) {
        m_pPreview->m_bPrintListing = m_bPrintHeader == 1;
        m_pPreview->m_bPrintImages = m_bPrintImages == 1;
    }
    Repaginated();
    FocusClose();
}

void MCDlgPrintPreview::OnImagesPerPage(int entry)
{
    // Maps the entry's position to its number: 0 to 1, 1 to 2 and 2 to 6. It must follow the order
    // of the items added in BuildControls.
    if (m_pPreview) m_pPreview->m_nImagesPerPage = entry == 0 ? 1 : entry == 1 ? 2 : 6;
    Repaginated();
    FocusClose();
}

// UpdateData brings m_nRange in line with the clicked button. For "From" the combo indices are
// passed as they are, so entries "2" to "4" select images 1 to 3 counted from 0.
void MCDlgPrintPreview::OnRange(int range)
{
    UpdateData();
    if (m_pPreview) {
        if (range == 0) m_pPreview->SelectAllImages();
        else if (range == 1) m_pPreview->SelectCurrentImage();
        else m_pPreview->SelectImageRange(m_cbFrom->currentIndex(), m_cbTo->currentIndex());
    }
    UpdatePageText();
    FocusClose();
}

// Keeps From at or below To by moving the box the user did not touch. With To at 3, choosing From
// 5 moves To to 5; choosing To 2 with From at 5 moves From to 2.
void MCDlgPrintPreview::OnFromTo(bool fromChanged)
{
    if (m_cbTo->currentIndex() < m_cbFrom->currentIndex()) {
        if (fromChanged) m_cbTo->setCurrentIndex(m_cbFrom->currentIndex());
        else m_cbFrom->setCurrentIndex(m_cbTo->currentIndex());
    }
    // The range applies without moving the radio button.
    if (m_pPreview) m_pPreview->SelectImageRange(m_cbFrom->currentIndex(), m_cbTo->currentIndex());
    UpdatePageText();
    FocusClose();
}

void MCDlgPrintPreview::OnHeaderFooterCheck(int index)
{
    UpdateData();
    // Just the option of the clicked check is written. UpdateData has to run before this, since
    // m_nChecks still holds the old state until then.
    if (MCUserOptions* o = g_pUserOptions) CheckOption(*o, index) = m_nChecks[index] == 1;
    // Checks 0 and 3 switch the header and footer text as a whole, so their line edits can be
    // changed while these are on.
    if (index == 0) m_edHeader->setEnabled(m_nChecks[0] == 1);
    if (index == 3) m_edFooter->setEnabled(m_nChecks[3] == 1);
    InvalidateView();
}

// Runs on each edit of a line, stores that one line in the user options and repaints. The pages
// are not laid out again for it.
void MCDlgPrintPreview::OnHeaderFooterText(bool header)
{
    UpdateData();
    if (MCUserOptions* o = g_pUserOptions) {
        if (header) o->m_strHeader = m_strHeader;
        else o->m_strFooter = m_strFooter;
    }
    InvalidateView();
}

// ---------------------------------------------------------------------------------------------

void PrintActiveDocument(QWidget* parent, CVarloDICOMDoc* document)
{
    if (!document) return;
    // Sets up the program's printer on first use; the name is not needed here.
    GetDefaultPrinterName();
    if (!VLPreparePrinter(VLAppPrinter())) {
        UiShell().ShowError(parent, kNoPrinter);
        return;
    }
    if (!document->HasCurrentImage()) {
        UiShell().ShowError(parent, kNoImage);
        return;
    }
    // The hidden view lives for the one job.
    const std::unique_ptr<MCPrintView> view(new MCPrintView(parent));
    view->hide();
    view->m_pDocument = document;
    view->OnInitialUpdate();
    view->SelectAllImages();
    // The preview's Print button passes false here, while this path passes true.
    view->OnFilePrint(true);
}

// Fills a slot only while it is empty, so a hook installed earlier stays and a second call changes
// nothing.
void VLRegisterPrintCommands()
{
    CVarloDICOMView::Hooks& h = CVarloDICOMView::RegisteredHooks();
    if (!h.print)
        h.print = [](CVarloDICOMView& view) { PrintActiveDocument(&view, view.GetDocument()); };
    if (!h.printPreview)
        h.printPreview = [](CVarloDICOMView& view) {
            // No document is passed, so OnInitDialog takes the active one. The result can be
            // dropped because failures have already been shown.
            MCDlgPrintPreview dialog(&view);
            dialog.DoModal();
        };
}
