/*
 * Shows a DICOMDIR series, a single data set or an open document one image at a time, as a picture
 * with overlay texts and as a list of its tags. The first exec counts the images and loads the
 * first one; after that each move changes m_nIndex and goes through AfterNavigation to
 * LoadPicture, which renews picture and tag rows. Stepping through a series opens one file per
 * image, and that file becomes the owned m_pHeader; a header passed in by the caller is only
 * borrowed. Painting and the double click on a tag read m_pHeader as it stands, so it has to match
 * what is displayed.
 */
#include "media/ui/dlgstudypreview.h"

#include "app/base/appmessages.h"
#include "app/base/shelldialogs.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "frame/cornertext.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "media/dicomdir.h"
#include "media/studypreview.h"
#include "ui/dialogids.h"
#include "ui/taglist.h"
#include "ui/waitcursor.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/dlgtagnumber.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this function at global scope.
static void InitPreviewIcons() { Q_INIT_RESOURCE(icons); }

namespace {

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The owner-drawn picture button: the dialog paints it.
class MCPreviewPicture : public QWidget {
public:
    explicit MCPreviewPicture(MCDlgStudyPreview* dialog) : QWidget(dialog), m_pDialog(dialog)
    {
        setObjectName(QStringLiteral("1228"));
        // Qt then skips clearing the background before a paint. That works because DrawPicture
        // covers the whole client area with its buffer.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_pDialog->DrawPicture(painter, size());
    }

private:
    MCDlgStudyPreview* m_pDialog;
};

}  // namespace

// Each constructor sets one source, which stays the caller's and must outlive the dialog. Where
// sources are told apart, the series is tested first, then the header, then the document.
MCDlgStudyPreview::MCDlgStudyPreview(CDicomDirSeries* series, QWidget* parent)
    : QDialog(parent, kDialogFlags), m_pSeries(series)
{
    Build();
}

MCDlgStudyPreview::MCDlgStudyPreview(CDicomHeader* header, QWidget* parent)
    : QDialog(parent, kDialogFlags), m_pHeader(header)
{
    Build();
}

MCDlgStudyPreview::MCDlgStudyPreview(CVarloDICOMDoc* document, QWidget* parent)
    : QDialog(parent, kDialogFlags), m_pDocument(document)
{
    Build();
}

MCDlgStudyPreview::~MCDlgStudyPreview()
{
    FreeBitmap();
    // Only a file opened by this dialog is deleted; a header from the caller is left alone.
    if (m_bOwnsHeader)
        delete m_pHeader;
}

// Creates the controls only. Tabs, list columns and frame numbers follow in OnInitDialog, when the
// source is examined.
void MCDlgStudyPreview::Build()
{
    InitPreviewIcons();
    setWindowTitle(QStringLiteral("Series Preview"));
    setObjectName(QString::number(kResource));

    m_pToolBar = new QToolBar(QStringLiteral("Standard"), this);
    m_pToolBar->setObjectName(QStringLiteral("454"));
    m_pToolBar->setIconSize(QSize(16, 16));
    AddNavigation(kViewFirst, "frame_first", "View the first frame\nView First");
    AddNavigation(kViewPrevious, "frame_previous", "View the previous frame\nView Previous");
    m_pFrameCombo = new QComboBox(m_pToolBar);
    m_pFrameCombo->setObjectName(QString::number(kFrameCombo));
    m_pFrameCombo->setFixedWidth(60);
    m_pFrameCombo->setToolTip(QStringLiteral("Frame Combo Box"));
    m_pFrameCombo->setStatusTip(QStringLiteral("Selects and displays the active frame"));
    m_pToolBar->addWidget(m_pFrameCombo);
    // activated fires for a choice by the user but not for setCurrentIndex. AfterNavigation can
    // therefore move the combo box without starting a second load.
    connect(m_pFrameCombo, &QComboBox::activated, this, &MCDlgStudyPreview::OnFrameComboSelected);
    AddNavigation(kViewNext, "frame_next", "View the next frame\nView Next");
    AddNavigation(kViewLast, "frame_last", "View the last frame\nView Last");

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("1011"));
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    connect(m_tabs, &QTabBar::currentChanged, this, &MCDlgStudyPreview::OnTabChanged);

    m_wndPicture = new MCPreviewPicture(this);
    m_listTags = new MCTagList(this);
    m_listTags->setObjectName(QStringLiteral("1010"));
    // Sorting is off so that the rows keep the order of the data set.
    m_listTags->header()->setSectionsClickable(false);
    m_listTags->setSortingEnabled(false);
    connect(m_listTags, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblClkList(); });

    m_btnOpen = new QPushButton(QStringLiteral("Open"), this);
    m_btnOpen->setObjectName(QStringLiteral("1506"));
    m_btnDone = new QPushButton(QStringLiteral("Done"), this);
    m_btnDone->setObjectName(QString::number(IDOK));
    m_btnDone->setDefault(true);
    connect(m_btnDone, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 0, 7, 7);
    layout->setSpacing(0);
    layout->addWidget(m_pToolBar);
    layout->addSpacing(4);
    layout->addWidget(m_tabs);
    // Picture and list have the same stretch and share one place: one of them is hidden, so the
    // other takes all the space.
    layout->addWidget(m_wndPicture, 1);
    layout->addWidget(m_listTags, 1);
    layout->addSpacing(7);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_btnOpen);
    row->addWidget(m_btnDone);
    layout->addLayout(row);
    m_listTags->hide();
    resize(603, 520);
}

// The prompt holds the status text and the button text, parted by a newline: "View the first
// frame\nView First" gives the status tip "View the first frame" and the text "View First". The id
// becomes the object name, by which Action finds the button again.
void MCDlgStudyPreview::AddNavigation(int id, const char* icon, const char* prompt)
{
    const QString text = QString::fromLatin1(prompt);
    QAction* action = m_pToolBar->addAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))),
                                            text.section(QLatin1Char('\n'), 1));
    action->setObjectName(QString::number(id));
    action->setStatusTip(text.section(QLatin1Char('\n'), 0, 0));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
}

QAction* MCDlgStudyPreview::Action(int id) const
{
    return m_pToolBar->findChild<QAction*>(QString::number(id));
}

// Returns -1 without showing the dialog when there is no source or the only file of a series
// cannot be read. The value is distinct from Accepted (1) and Rejected (0).
int MCDlgStudyPreview::exec()
{
    if (!OnInitDialog())
        return -1;
    return QDialog::exec();
}

int MCDlgStudyPreview::DoModal()
{
    const int result = exec();
    if (result < 0)
        return -1;
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool MCDlgStudyPreview::OnInitDialog()
{
    // The first outcome is kept: a second call must not add the tabs, columns and frame numbers
    // again, and a failed start stays failed.
    if (m_bInitialised)
        return m_bInitResult;
    m_bInitialised = true;
    if (!m_pSeries && !m_pHeader && !m_pDocument)
        return m_bInitResult = false;

    m_tabs->addTab(QStringLiteral("Image"));
    m_tabs->addTab(QStringLiteral("Header"));
    m_listTags->InsertColumn(0, QStringLiteral("Tag"), 85);
    m_listTags->InsertColumn(1, QStringLiteral("Tag Description"), 185);
    m_listTags->InsertColumn(2, QStringLiteral("VR"), 30);
    m_listTags->InsertColumn(3, QStringLiteral("Length"), 55);
    m_listTags->InsertColumn(4, QStringLiteral("Value"), 200);
    m_listTags->hide();
    m_wndPicture->show();

    // A one-image series is its file: the toolbar steps through that file's frames.
    if (m_pSeries && m_pSeries->GetImageCount() == 1) {
        auto* file = new CDicomFile;
        bool read = false;
        {
            MCWaitCursor wait;
            // Reads the whole file, unlike LoadPicture, which takes only the first frame of each
            // file in a series. A single file with 30 frames thus offers 30 positions instead of
            // 1.
            read = file->OpenAndDecode(m_pSeries->GetRootFolder() + m_pSeries->GetImageFileName(0), true);
        }
        if (!read) {
            delete file;
            return m_bInitResult = false;
        }
        // Dropping the series pointer sends all later steps down the header branch. The series
        // object itself remains with the caller.
        m_pSeries = nullptr;
        m_pHeader = file;
        m_bOwnsHeader = true;
    }

    if (m_pSeries) {
        setWindowTitle(SeriesPreviewCaption(*m_pSeries));
        m_nCount = int(m_pSeries->GetImageCount());
    } else if (m_pHeader) {
        setWindowTitle(m_pHeader->GetFileName());
        m_nCount = int(m_pHeader->m_nFrames);
    } else {
        setWindowTitle(m_pDocument->GetTitle());
        m_nCount = m_pDocument->GetFrameCount();
    }
    for (int i = 0; i < m_nCount; ++i)
        m_pFrameCombo->addItem(QString::number(i + 1));
    // Setting the index here loads nothing, so the first picture is fetched by the LoadPicture
    // call below. With no frames the combo box shows no entry.
    m_pFrameCombo->setCurrentIndex(m_nCount > 0 ? 0 : -1);

    m_nIndex = 0;
    LoadPicture();
    m_btnOpen->hide();
    // Needs m_nCount and m_nIndex in their final state, as the enabled state is computed from
    // both.
    UpdateCommands();
    return m_bInitResult = true;
}

// ---- picture ---------------------------------------------------------------------------------

void MCDlgStudyPreview::FreeBitmap()
{
    delete m_pBitmap;
    m_pBitmap = nullptr;
    // Cleared along with the bitmap, so that a load that fails afterwards paints black instead of
    // the previous image.
    m_picture = QImage();
}

// Expects FreeBitmap to have run, since m_pBitmap is overwritten without a delete. If there is no
// image or the bitmap cannot be made, m_picture stays null and the area is painted black.
void MCDlgStudyPreview::SetBitmap(const MCImage* image, bool invert)
{
    if (!image)
        return;
    auto* bitmap = new (std::nothrow) MCBitmap(image, invert);
    if (!bitmap || !bitmap->GetDib()) {
        delete bitmap;
        return;
    }
    m_pBitmap = bitmap;
    m_picture = DibToQImage(bitmap->GetDib());
}

void MCDlgStudyPreview::ReplaceHeader(CDicomHeader* header, bool owned)
{
    // The comparison keeps a header that is set again from being deleted just before it is stored.
    if (m_bOwnsHeader && m_pHeader != header)
        delete m_pHeader;
    m_pHeader = header;
    m_bOwnsHeader = owned;
}

void MCDlgStudyPreview::LoadPicture()
{
    FreeBitmap();
    if (m_pSeries) {
        auto* file = new CDicomFile;
        bool read = false;
        {
            MCWaitCursor wait;
            // In a series the index selects a file, not a frame, so the frame taken from it below
            // is number 0.
            read = file->OpenFirstFrame(m_pSeries->GetRootFolder() + m_pSeries->GetImageFileName(size_t(m_nIndex)));
        }
        if (!read) {
            // The previous data set and its rows stay; there is no picture.
            delete file;
            return;
        }
        // The old file is deleted only now, after the new one was read. The rows are refilled
        // right after it, because OnDblClkList looks up their tags in m_pHeader.
        ReplaceHeader(file, true);
        FillTagList(file);
        SetBitmap(file->GetDecodedFrame(0), file->IsMonochrome1());
    } else if (m_pHeader) {
        FillTagList(m_pHeader);
        // A header that is not a CDicomFile has no frames to decode: its tags are listed and the
        // picture stays black.
        if (auto* file = dynamic_cast<CDicomFile*>(m_pHeader))
            SetBitmap(file->GetDecodedFrame(uint32_t(m_nIndex)), file->IsMonochrome1());
    } else if (m_pDocument) {
        // In this branch m_pHeader is null, so a document preview has no overlay texts and a
        // double click on a tag does nothing.
        const CDicomFile* header = m_pDocument->GetHeaderOfFrame(uint32_t(m_nIndex));
        if (header)
            FillTagList(header);
        MCEditableFrame* frame = m_nIndex < m_pDocument->GetFrameCount()
                                     ? m_pDocument->GetFrameAt(uint32_t(m_nIndex))
                                     : nullptr;
        // A frame without a header is still drawn, just not inverted.
        if (frame && frame->m_pLayer)
            SetBitmap(frame->m_pLayer->GetFrameImage(), header && header->IsMonochrome1());
    }
}

int32_t MCDlgStudyPreview::OverlayWindowCenter() const
{
    const auto* file = dynamic_cast<const CDicomFile*>(m_pHeader);
    return file ? PreviewWindowCenter(*file) : 0;
}

// Composes everything in an off-screen image and copies it in one go, which avoids flicker.
// Without a picture the rectangle is empty and the overlay is skipped too, so texts of an earlier
// file do not appear over a failed load.
void MCDlgStudyPreview::DrawPicture(QPainter& painter, const QSize& client)
{
    QImage buffer(client, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    const QRect drawn = m_picture.isNull() ? QRect() : PreviewPictureRect(client, m_picture.width(), m_picture.height());
    if (!drawn.isEmpty()) {
        QPainter g(&buffer);
        // Nearest-neighbour stretching, as the pixels are.
        g.setRenderHint(QPainter::SmoothPixmapTransform, false);
        g.drawImage(drawn, m_picture);
        if (m_pHeader)
            DrawOverlayTexts(&g, m_nIndex, m_pHeader, OverlayWindowCenter(), m_pHeader->m_Window.nWidth, drawn.x(),
                             drawn.y(), drawn.width(), drawn.height(), 1.0);
    }
    painter.drawImage(0, 0, buffer);
}

// ---- tag list --------------------------------------------------------------------------------

void MCDlgStudyPreview::FillTagList(const CDicomHeader* header)
{
    // Repainting is suspended and the rows are inserted in one call, since a data set can hold a
    // great many elements.
    m_listTags->setUpdatesEnabled(false);
    m_listTags->DeleteAllItems();
    const QString charset = header->GetSpecificCharacterSet();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(header->size()));
    // Null elements get no row, so a row number is not an element index. OnDblClkList therefore
    // identifies the element by the tag text in column 0.
    for (const CDicomTag* element : *header)
        if (element)
            rows.append(new QTreeWidgetItem(PreviewTagRow(*element, charset)));
    m_listTags->addTopLevelItems(rows);
    m_listTags->setUpdatesEnabled(true);
}

void MCDlgStudyPreview::OnDblClkList()
{
    if (!m_pHeader)
        return;
    int row = -1;
    for (int r = 0; r < m_listTags->GetItemCount() && row < 0; ++r)
        if (m_listTags->topLevelItem(r)->isSelected())
            row = r;
    if (row < 0)
        return;
    unsigned group = 0, number = 0;
    // The tag is read back from the row's own text. A row that does not parse, or whose tag the
    // header lacks, is ignored.
    if (!ScanTagPrefix(m_listTags->GetItemText(row, 0).left(512), &group, &number))
        return;
    CDicomTag* element = m_pHeader->FindTag(uint16_t(group), uint16_t(number));
    if (!element)
        return;
    switch (PreviewOpenKind(*m_pHeader, *element)) {
    case MCPreviewOpen::EmptySequence:
        VLShowMessage(QStringLiteral("The sequence is empty.    "), MCMessageIcon::None);
        break;
    case MCPreviewOpen::Sequence:
        // The sequence viewer is an optional hook; where none is installed, the double click has
        // no effect.
        if (VLShellDialogs().viewSequence) VLShellDialogs().viewSequence(*m_pHeader, *element, this);
        break;
    case MCPreviewOpen::Hex: {
        MCDlgHexEditor editor(this, true, false);
        editor.m_strCaption = element->GetName();
        // An undefined length is no byte count that could be copied, so the editor then opens
        // without data.
        if (!element->m_Value.IsUndefinedLength())
            editor.SetData(element->GetData(), element->GetLength());
        editor.DoModal();
        break;
    }
    case MCPreviewOpen::Numbers: {
        MCDlgTagNumberSmall numbers(element, this);
        numbers.DoModal();
        break;
    }
    case MCPreviewOpen::Nothing:
        break;
    }
}

// ---- navigation ------------------------------------------------------------------------------

bool MCDlgStudyPreview::IsCommandEnabled(int id) const
{
    // With three images, index 0 allows only next and last, index 1 all four, and index 2 only
    // first and previous. With none, 0 < -1 is false and all four are off.
    switch (id) {
    case kViewFirst:
    case kViewPrevious:
        return m_nIndex != 0;
    case kViewNext:
    case kViewLast:
        return m_nIndex < m_nCount - 1;
    default:
        return false;
    }
}

void MCDlgStudyPreview::UpdateCommands()
{
    for (int id : {kViewFirst, kViewPrevious, kViewNext, kViewLast})
        if (QAction* action = Action(id))
            action->setEnabled(IsCommandEnabled(id));
}

void MCDlgStudyPreview::OnCommand(int id)
{
    const int before = m_nIndex;
    switch (id) {
    case kViewFirst:
        if (m_nIndex != 0) m_nIndex = 0;
        break;
    case kViewPrevious:
        if (m_nIndex != 0) --m_nIndex;
        break;
    case kViewNext:
        if (m_nIndex < m_nCount - 1) ++m_nIndex;
        break;
    case kViewLast:
        // The test for a positive count keeps an empty preview from moving to index -1.
        if (m_nIndex != m_nCount - 1 && m_nCount > 0) m_nIndex = m_nCount - 1;
        break;
    default:
        return;
    }
    // A command that does not move the index reloads nothing, which in a series saves reading the
    // file again.
    if (m_nIndex != before)
        AfterNavigation(false);
}

void MCDlgStudyPreview::OnFrameComboSelected(int index)
{
    if (index < 0 || index >= m_nCount)
        return;
    m_nIndex = index;
    AfterNavigation(true);
}

// Common end of each move. The picture must be loaded before update, because the paint that
// follows draws whatever m_picture holds. A move made in the combo box need not be written back to
// it.
void MCDlgStudyPreview::AfterNavigation(bool fromCombo)
{
    if (!fromCombo)
        m_pFrameCombo->setCurrentIndex(m_nIndex);
    LoadPicture();
    m_wndPicture->update();
    UpdateCommands();
}

void MCDlgStudyPreview::OnTabChanged(int tab)
{
    // Switching tabs only changes visibility: LoadPicture fills the list and the picture together,
    // whichever of them is showing.
    m_wndPicture->setVisible(tab == 0);
    m_listTags->setVisible(tab == 1);
}
