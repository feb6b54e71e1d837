// The main frame's thirteen docking panes: their default arrangement, the pane commands, the
// creation of each pane's window on first show, and the five lists the frame fills itself.
#include "app/mainframepanes.h"

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/childframe.h"
#include "app/base/dicomdirpane.h"
#include "app/base/infobar.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "frame/render.h"
#include "media/dicomdir.h"
#include "platform/codepage.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"
#include "ui/waitcursor.h"

using namespace vlshell;

namespace {
// Edge length in pixels of the icons in both picture lists and of the document thumbnails, so the
// two stay in step. The grid cell follows from it too: 96 + 16 gives a cell 112 pixels wide.
constexpr int kThumbnailSize = 96;
// The one code OnDockingPaneNotify acts on; it returns at once for other codes.
constexpr int kShowWindowNotification = 1;

// Control ids of the windows the frame makes itself.
constexpr int kThumbnailListId = 665;
constexpr int kDocumentsListId = 669;
constexpr int kDocumentListId = 693;
constexpr int kTransferredListId = 731;
constexpr int kNetworkListId = 729;

// The pane's client: holds the pane's window once made, and asks for the default size until then.
class MCPaneHolder : public QWidget {
public:
    // The size comes from the pane's entry in VLPaneSpecs. The layout has no margins, so the
    // window attached later fills the dock to its edges.
    MCPaneHolder(QSize size, QWidget* parent) : QWidget(parent), m_size(size)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Returns the same size before and after Attach, so the hint of the attached window does not
    // change what the dock asks for.
    QSize sizeHint() const override { return m_size; }
    // Makes the holder the parent, and so the owner, of the window. The explicit show is needed
    // because Qt hides a widget when its parent changes, and a child added to a parent already on
    // screen stays hidden until it is shown.
    void Attach(QWidget* window)
    {
        window->setParent(this);
        layout()->addWidget(window);
        window->show();
    }

private:
    QSize m_size;
};

// Makes an empty picture list for the Thumbnails and Documents panes. The caller connects its
// signals and fills it.
QListWidget* MakeIconList(int id, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    // The id is kept as decimal text in the object name, so the Documents list is named "669".
    list->setObjectName(QString::number(id));
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    // The user cannot drag items about. The handlers turn an item's row into a frame or child
    // window, so the rows have to keep the order in which they were filled.
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    // One cell per item whether or not it has a picture, so items never overlap or crowd.
    list->setGridSize(QSize(kThumbnailSize + 16, kThumbnailSize + 2 * list->fontMetrics().height() + 8));
    // The handlers read just the first selected item, which is enough while one item at most can
    // be selected.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShadow(QFrame::Sunken);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

// Makes an empty read-only table whose rows are selected as a whole. The columns come later from
// SetColumns, called by the Setup method of the pane.
QTableWidget* MakeReportList(int id, QWidget* parent)
{
    auto* list = new QTableWidget(parent);
    list->setObjectName(QString::number(id));
    list->setFrameShadow(QFrame::Sunken);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cells must stay as the frame wrote them: the first column of the Network Status list is
    // parsed back into a connection number.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    // A click on a header does nothing, neither selecting a column nor sorting. The rows of three
    // of these lists are matched to frame data by their index, so their order must not change.
    list->horizontalHeader()->setSectionsClickable(false);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setStretchLastSection(false);
    return list;
}

// Sets titles and pixel widths from one list of pairs, so the two cannot differ in number. A null
// list is ignored, which lets the Setup methods run before their pane has a window.
void SetColumns(QTableWidget* list, const std::vector<std::pair<const char*, int>>& columns)
{
    if (!list) return;
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList labels;
    for (const auto& c : columns) labels << QString::fromUtf8(c.first);
    list->setHorizontalHeaderLabels(labels);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list->setColumnWidth(i, columns[static_cast<std::size_t>(i)].second);
}

// Reuses the item already in the cell and writes only a text that differs, so an unchanged cell
// sends no change signal and causes no repaint. An empty cell gets a new item, which the table
// then owns.
void SetCell(QTableWidget* list, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = list->item(row, column)) {
        if (item->text() != text) item->setText(text);
        return;
    }
    list->setItem(row, column, new QTableWidgetItem(text));
}

// A connection number as the Network Status list reads it back: the leading decimal digits of
// the cell's first 512 characters.
std::uint32_t ParseConnectionNumber(const QString& text)
{
    // The sum is kept in 64 bits so that a number too large for 32 bits can be seen before it
    // wraps. " 42 x" gives 42, and a text with no leading digit gives 0.
    std::uint64_t value = 0;
    const QStringView view = QStringView(text).left(512);
    qsizetype i = 0;
    while (i < view.size() && view[i].isSpace()) ++i;
    for (; i < view.size() && view[i] >= u'0' && view[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(view[i].unicode() - u'0');
        // Tested after each digit, so the value is at most 4294967295 before the next
        // multiplication and cannot overflow 64 bits. "4294967296" therefore returns 4294967295.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

// The k-th visible display position of a document, or -1.
int VisiblePosition(MCDocument* doc, int k)
{
    // Turns a row of the thumbnail list into a display position. With positions 0 to 4 and
    // position 1 hidden, k = 1 counts 0, skips 1 and returns 2; k = 4 finds no match and returns
    // -1.
    if (k < 0) return -1;
    for (int p = 0, seen = 0; p < doc->GetFrameCount(); ++p) {
        if (!doc->IsFrameVisible(p)) continue;
        // The count is compared before it is raised, so k starts from 0 for the first visible
        // frame.
        if (seen++ == k) return p;
    }
    return -1;
}

// The DICOM header a document's row shows: the first file's, for a document that holds DICOM data.
const CDicomHeader* FirstFileHeader(MCDocument* doc)
{
    // The cast gives null for a null document as well as for one of another class, so callers may
    // pass a child's document unchecked.
    auto* dicom = qobject_cast<CVarloDICOMDoc*>(doc);
    if (!dicom) return nullptr;
    const MCImageSet& set = dicom->m_ImageSet;
    // The emptiness test has to come before front(), which is undefined on an empty container.
    if (!(set.m_bDicom || set.m_bSeries) || set.m_FileHeaders.empty()) return nullptr;
    return set.m_FileHeaders.front();
}

// A path with every symbolic link resolved, also for a file that does not exist: its nearest
// existing folder is resolved and the missing rest appended. Empty when nothing of it exists.
QString ResolvedPath(const QString& path)
{
    // Walks up from the full path until something exists. If /a/b exists and /a/b/x/y does not,
    // two rounds leave existing = "/a/b" and rest = "/x/y", and the result is the canonical form
    // of /a/b with "/x/y" added.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        // No parent folder is left to try. A missing entry directly below the root also ends here
        // and gives an empty path.
        if (slash <= 0) return QString();
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath is empty for a path that no longer exists, for instance one removed since
    // the loop tested it. Without the test the result would be the missing rest alone, which looks
    // like an absolute path.
    return canonical.isEmpty() ? QString() : QDir::cleanPath(canonical + rest);
}

// Compares text only, so both paths must be resolved beforehand. The added slash keeps /vault2/x
// from counting as inside /vault, and a folder does not lie inside itself. An empty folder is
// refused because its prefix would be just "/", which starts every absolute Unix path.
bool LiesInside(const QString& resolved, const QString& folder)
{
    return !resolved.isEmpty() && !folder.isEmpty() && resolved.startsWith(folder + u'/');
}

// Every Referenced File ID of the DICOMDIR names a file under folder (canonical, no trailing '/').
bool FileIDsInside(const CDicomDir& model, const QString& folder)
{
    // The first file outside the folder rejects the whole DICOMDIR. Records without a Referenced
    // File ID, as patient and study records usually are, name no file and are passed over.
    for (const CDicomHeader* record : model.m_records) {
        const CDicomTag* id = record ? record->FindTag(0x0004, 0x1500) : nullptr;
        if (!id || !id->GetData()) continue;
        const QByteArray bytes(reinterpret_cast<const char*>(id->GetData()), qsizetype(id->GetLength()));
        QString relative;
        if (!ResolveReferencedFileID(folder + u'/', BytesToText(kAnsiCodePage, bytes), relative)) return false;
        // The joined path is resolved before it is compared, since a link within the folder may
        // lead out of it.
        if (!LiesInside(ResolvedPath(folder + u'/' + relative), folder)) return false;
    }
    return true;
}
}  // namespace

// The table is built on the first call and lives until the program ends, so references to it stay
// valid. Each entry gives the id, the title and the default width and height. The id serves as
// pane key, command id and registry action id alike, and CreateDockingPanes makes one dock per
// entry.
const std::vector<MCPaneSpec>& VLPaneSpecs()
{
    static const std::vector<MCPaneSpec> specs = {
        {kPaneNavigation, QStringLiteral("Navigation"), {210, 160}},
        {kPaneToolProperties, QStringLiteral("Tool Properties"), {210, 120}},
        {kPaneAnnotations, QStringLiteral("Annotations"), {210, 120}},
        {kPaneColors, QStringLiteral("Colors"), {210, 120}},
        {kPaneTilesLayout, QStringLiteral("Tiles Layout"), {210, 250}},
        {kPaneColorScheme, QStringLiteral("Color Scheme"), {275, 200}},
        {kPaneThumbnails, QStringLiteral("Thumbnails"), {160, 300}},
        {kPaneDocuments, QStringLiteral("Documents"), {160, 300}},
        {kPaneDocumentList, QStringLiteral("Document List"), {600, 160}},
        {kPaneTransferredSeries, QStringLiteral("Transferred Series"), {600, 160}},
        {kPaneNetworkStatus, QStringLiteral("Network Status"), {600, 160}},
        {kPaneDicomDir, QStringLiteral("DICOMDIR"), {180, 160}},
        {kPaneLevelWindow, QStringLiteral("Level-Window"), {180, 160}},
    };
    return specs;
}

namespace {

// The tab bars that the main window makes for tabbed panes cut their titles to fit ("Thumb...",
// "C..."): titles are shown whole, and a bar too narrow for them scrolls. The bars come and go
// as panes are docked, so each is set when it is polished.
class MCWholeDockTabs : public QObject {
public:
    using QObject::QObject;

protected:
    // Waits for the polish event because a child just added may still be under construction, when
    // the cast to QTabBar would fail. The event is passed on to the base class, so the frame still
    // handles it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished)
            if (auto* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child())) ShowWholeTitles(bar);
        return QObject::eventFilter(watched, event);
    }

public:
    // Static, so that CreateDockingPanes can also apply it to bars that exist by the time the
    // layout is done.
    static void ShowWholeTitles(QTabBar* bar)
    {
        bar->setElideMode(Qt::ElideNone);
        bar->setUsesScrollButtons(true);
    }
};

// The width a column of tabbed panes needs for its titles side by side, and at least its pane's.
int TabbedColumnWidth(const QWidget& frame, const QList<QDockWidget*>& tabs, int paneWidth)
{
    // Adds up the title widths in the frame's font plus 30 pixels for each tab. Titles of 90, 75
    // and 40 pixels need 205 + 90 = 295, which wins over a pane width of 210; a single title of 60
    // needs 90 and leaves 210.
    const QFontMetrics metrics(frame.font());
    int width = 0;
    // The padding of a tab in the styles here: the title's margins and the tab's frame.
    constexpr int kTabPadding = 30;
    for (const QDockWidget* dock : tabs) width += metrics.horizontalAdvance(dock->windowTitle()) + kTabPadding;
    return std::max(width, paneWidth);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void CMainFrame::CreateDockingPanes()
{
    // A second call changes nothing. The guard relies on m_panes, which DestroyDockingPanes
    // empties.
    if (!m_panes.isEmpty()) return;
    // Installed before the first dock is placed, so tab bars made by the layout below are seen as
    // well. The frame owns the filter.
    installEventFilter(new MCWholeDockTabs(this));
    for (const MCPaneSpec& spec : VLPaneSpecs()) {
        auto* dock = new QDockWidget(spec.title, this);
        // QMainWindow tells docks apart by object name when it saves or restores a layout, so the
        // name is built from the unique id.
        dock->setObjectName(QStringLiteral("Pane%1").arg(spec.id));
        // The registry must already hold an action for each pane id when this runs.
        dock->setWindowIcon(m_pRegistry->Action(spec.id)->icon());
        dock->setWidget(new MCPaneHolder(spec.size, dock));
        m_panes.insert(spec.id, dock);
        const int id = spec.id;
        // Qt also sends this signal when a tabbed pane comes to the front, so a pane hidden behind
        // another gets its window when its tab is first picked. Later signals find the window and
        // do nothing.
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible) OnDockingPaneNotify(kShowWindowNotification, id);
        });
        m_commands.On(id, [this, id] { ShowPane(id); });
    }
    const auto pane = [this](int id) { return m_panes.value(id); };

    // Right column: Navigation, the Tool Properties group, the Tiles Layout group.
    addDockWidget(Qt::RightDockWidgetArea, pane(kPaneNavigation));
    // Splits work only next to a dock already placed, so each pane is put below the one before it,
    // starting from Navigation. The panes that share a place are turned into tabs afterwards.
    const int rightColumn[] = {kPaneNavigation, kPaneToolProperties, kPaneAnnotations, kPaneColors, kPaneTilesLayout,
                               kPaneColorScheme};
    for (std::size_t i = 1; i < std::size(rightColumn); ++i)
        splitDockWidget(pane(rightColumn[i - 1]), pane(rightColumn[i]), Qt::Vertical);
    tabifyDockWidget(pane(kPaneToolProperties), pane(kPaneAnnotations));
    tabifyDockWidget(pane(kPaneToolProperties), pane(kPaneColors));
    // tabifyDockWidget puts the added pane on top, so the one meant to be seen first is raised
    // after its group is complete.
    pane(kPaneToolProperties)->raise();
    tabifyDockWidget(pane(kPaneTilesLayout), pane(kPaneColorScheme));
    pane(kPaneTilesLayout)->raise();
    // No auto-hide here: the Navigation pane starts closed and opens from its command.
    pane(kPaneNavigation)->hide();

    // Left column: Thumbnails with Documents behind it.
    addDockWidget(Qt::LeftDockWidgetArea, pane(kPaneThumbnails));
    splitDockWidget(pane(kPaneThumbnails), pane(kPaneDocuments), Qt::Vertical);
    tabifyDockWidget(pane(kPaneThumbnails), pane(kPaneDocuments));
    pane(kPaneThumbnails)->raise();

    // Bottom row: the Document List group (Network Status in front), DICOMDIR, Level-Window.
    addDockWidget(Qt::BottomDockWidgetArea, pane(kPaneDocumentList));
    // Built like the right column, but side by side, starting from the Document List pane.
    const int bottomRow[] = {kPaneDocumentList, kPaneTransferredSeries, kPaneNetworkStatus, kPaneDicomDir,
                             kPaneLevelWindow};
    for (std::size_t i = 1; i < std::size(bottomRow); ++i)
        splitDockWidget(pane(bottomRow[i - 1]), pane(bottomRow[i]), Qt::Horizontal);
    // Network Status is added before Transferred Series, which sets the order of the tabs; the
    // raise below then brings it to the front.
    tabifyDockWidget(pane(kPaneDocumentList), pane(kPaneNetworkStatus));
    tabifyDockWidget(pane(kPaneDocumentList), pane(kPaneTransferredSeries));
    pane(kPaneNetworkStatus)->raise();

    // Sets the bars that exist by now directly, without waiting for their polish event. Bars made
    // later go through the filter.
    for (QTabBar* bar : findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) MCWholeDockTabs::ShowWholeTitles(bar);
    // One pane stands for each tabbed group, as its tabs share one width. The widths 210 and 160
    // are the panes' own and act as lower limits.
    resizeDocks({pane(kPaneToolProperties), pane(kPaneThumbnails)},
                {TabbedColumnWidth(*this, {pane(kPaneToolProperties), pane(kPaneAnnotations), pane(kPaneColors)}, 210),
                 TabbedColumnWidth(*this, {pane(kPaneThumbnails), pane(kPaneDocuments)}, 160)},
                Qt::Horizontal);
    // The heights and widths here repeat those in VLPaneSpecs and must be changed along with them.
    // Qt treats them as proportions when they do not fit the window.
    resizeDocks({pane(kPaneToolProperties), pane(kPaneTilesLayout)}, {120, 250}, Qt::Vertical);
    resizeDocks({pane(kPaneDocumentList)}, {160}, Qt::Vertical);
    resizeDocks({pane(kPaneDocumentList), pane(kPaneDicomDir), pane(kPaneLevelWindow)}, {600, 180, 180},
                Qt::Horizontal);
}

void CMainFrame::DestroyDockingPanes()
{
    // The panes go while the frame is whole: their windows' last signals find nothing to serve.
    for (QDockWidget* dock : std::as_const(m_panes)) {
        // Deleting a dock can change its visibility, which would otherwise call
        // OnDockingPaneNotify on a pane being torn down. The loop after it does the same for the
        // lists inside, whose selection and click signals also lead to the frame.
        disconnect(dock, nullptr, this, nullptr);
        for (QObject* o : dock->findChildren<QObject*>()) disconnect(o, nullptr, this, nullptr);
    }
    // The docks are copied out and the map is emptied before anything is deleted, so GetPane and
    // ShowPane find no pane while the deletion runs.
    const QList<QDockWidget*> docks = m_panes.values();
    m_panes.clear();
    qDeleteAll(docks);
    m_paneWindows.clear();
}

// Null for an unknown id, and for every id before the panes are made or after they are destroyed.
QDockWidget* CMainFrame::GetPane(int paneId) const
{
    return m_panes.value(paneId);
}

// Null until the pane has been shown for the first time, even though its dock exists.
QWidget* CMainFrame::GetPaneWindow(int paneId) const
{
    return m_paneWindows.value(paneId).data();
}

// Serves the pane commands. Showing and raising are both needed, because a pane may be open yet
// lie behind another tab. If the show already created the window through the signal, the direct
// call at the end returns without effect.
void CMainFrame::ShowPane(int paneId)
{
    QDockWidget* dock = m_panes.value(paneId);
    if (!dock) return;
    dock->show();
    dock->raise();
    // Shown behind the main window's back (hidden frame): no visibility change, so fill it now.
    OnDockingPaneNotify(kShowWindowNotification, paneId);
}

// Runs in four steps on a pane's first show: make the window, attach it to the holder, record it,
// and fill it with the current data. The result is true on every path, so it says nothing about
// whether a window was made.
bool CMainFrame::OnDockingPaneNotify(int code, int paneId)
{
    if (code != kShowWindowNotification) return true;
    QDockWidget* dock = m_panes.value(paneId);
    if (!dock || m_paneWindows.value(paneId)) return true;
    // The cast needs no check because CreateDockingPanes gives each dock an MCPaneHolder as its
    // widget.
    auto* holder = static_cast<MCPaneHolder*>(dock->widget());

    QWidget* window = nullptr;
    switch (paneId) {
    case kPaneThumbnails: {
        QListWidget* list = MakeIconList(kThumbnailListId, holder);
        // Bound to the click and not to a change of selection, so clicking the selected frame
        // again still goes to it.
        connect(list, &QListWidget::itemClicked, this, [this] { OnThumbnailClick(); });
        // Each list is stored in its member before it is filled, since the Setup and Rebuild
        // methods reach it through the member and return early or skip it while that is null.
        m_pThumbnailList = list;
        window = list;
        break;
    }
    case kPaneDocuments: {
        QListWidget* list = MakeIconList(kDocumentsListId, holder);
        // Bound to the selection, which the handler clears when done, so the same document can be
        // picked again at once.
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { OnDocumentsItemChanged(); });
        m_pDocumentsList = list;
        window = list;
        break;
    }
    case kPaneDocumentList: {
        QTableWidget* list = MakeReportList(kDocumentListId, holder);
        connect(list, &QTableWidget::itemSelectionChanged, this, [this] { OnDocumentListItemChanged(); });
        m_pDocumentList = list;
        window = list;
        break;
    }
    case kPaneTransferredSeries: {
        QTableWidget* list = MakeReportList(kTransferredListId, holder);
        connect(list, &QTableWidget::cellClicked, this, [this](int row, int) { OnTransferredSeriesClick(row); });
        m_pTransferredList = list;
        window = list;
        break;
    }
    case kPaneNetworkStatus: {
        QTableWidget* list = MakeReportList(kNetworkListId, holder);
        connect(list, &QTableWidget::cellClicked, this, [this](int row, int) { OnNetworkStatusClick(row); });
        m_pNetworkList = list;
        window = list;
        break;
    }
    // The panes whose content comes from other parts. An id without an entry gives a default
    // factory with no create function, and window stays null.
    default: {
        const MCPaneFactory factory = VLPaneFactories().value(paneId);
        if (factory.create) window = factory.create(this, holder);
        break;
    }
    }
    // Nothing is recorded in m_paneWindows in this case, so the next show asks the factory again.
    if (!window) return true;   // no part gives this pane's window yet: the pane stays empty
    holder->Attach(window);
    // Recorded before the filling starts, so a notification that arrives meanwhile does not make a
    // second window.
    m_paneWindows.insert(paneId, window);

    switch (paneId) {
    case kPaneDocuments: RebuildDocumentLists(); break;
    case kPaneThumbnails:
        RebuildDocumentLists();
        // The document lists do not depend on an active document, but the frame thumbnails do;
        // without one the list stays empty.
        if (MCDocument* doc = GetActiveDicomDocument()) RebuildThumbnailList(doc);
        break;
    case kPaneDocumentList:
        // The columns must exist before the rows are filled: a table with no columns has no cells
        // to take the items. The same holds for the two cases below.
        SetupDocumentListColumns();
        RebuildDocumentLists();
        break;
    case kPaneTransferredSeries:
        SetupTransferredSeriesColumns();
        RebuildTransferredSeriesList();
        break;
    case kPaneNetworkStatus:
        SetupNetworkStatusColumns();
        RebuildNetworkStatusList();
        break;
    default: {
        const MCPaneFactory factory = VLPaneFactories().value(paneId);
        // The pane is handed the active document, which may be null when there is none.
        if (factory.setDocument) factory.setDocument(window, GetActiveDicomDocument());
        break;
    }
    }
    for (const MCPaneSpec& spec : VLPaneSpecs())
        if (spec.id == paneId) dock->setWindowTitle(spec.title);
    return true;
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::SetupDocumentListColumns()
{
    // After the number, the eight columns must keep the order of the texts array in
    // RebuildDocumentLists, which fills them by index.
    SetColumns(m_pDocumentList, {{"#", 30},
                                 {"Patient Name", 140},
                                 {"Patient ID", 80},
                                 {"Accession", 80},
                                 {"Study Description", 110},
                                 {"Study Date", 80},
                                 {"Series Description", 110},
                                 {"Acquisition Date", 80},
                                 {"Acquisition Time", 80}});
}

void CMainFrame::SetupTransferredSeriesColumns()
{
    // Column c shows m_fields[c] of the record, so the order here is tied to the fields of
    // MCNetTransfer.
    SetColumns(m_pTransferredList, {{"Patient Name", 140},
                                    {"Patient ID", 100},
                                    {"Study Description", 160},
                                    {"Series Description", 160},
                                    {"Series Number", 90},
                                    {"Transfer Date", 140}});
}

void CMainFrame::SetupNetworkStatusColumns()
{
    // Column 0 identifies the row for FillNetworkStatusRow and OnNetworkStatusClick. Columns 1 to
    // 6 show Text(0) to Text(5) of the socket data.
    SetColumns(m_pNetworkList, {{"Socket ID", 70},
                                {"Service", 70},
                                {"Role", 50},
                                {"AE Title", 140},
                                {"Connection Status", 110},
                                {"Action", 200},
                                {"Service Result", 90}});
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::RebuildThumbnailList(MCDocument* document)
{
    // Adds one item per visible frame, so the row of an item is its rank among the visible frames;
    // OnThumbnailClick turns it back into a position. A null or empty document leaves the list
    // cleared.
    QListWidget* list = m_pThumbnailList;
    if (!list) return;
    list->clear();
    if (!document || document->GetFrameCount() == 0) return;
    auto* dicom = qobject_cast<CVarloDICOMDoc*>(document);
    const std::vector<QImage>* thumbnails = dicom && dicom->HasThumbnailList() ? &dicom->GetThumbnails() : nullptr;
    std::size_t added = 0;
    for (int p = 0; p < document->GetFrameCount(); ++p) {
        if (!document->IsFrameVisible(p)) continue;
        // The label counts hidden frames too. With the second of three frames hidden, the items
        // read "Frame: 1" and "Frame: 3".
        auto* item = new QListWidgetItem(QStringLiteral("Frame: %1").arg(p + 1));
        // Pictures are taken by the count of visible frames and not by position, so the item
        // "Frame: 3" above takes the second one. When there are fewer pictures than frames, the
        // remaining items have none.
        if (thumbnails && added < thumbnails->size()) item->setIcon(QIcon(QPixmap::fromImage((*thumbnails)[added])));
        list->addItem(item);
        ++added;
    }
}

void CMainFrame::OnThumbnailClick()
{
    QListWidget* list = m_pThumbnailList;
    MCDocument* doc = GetActiveDicomDocument();
    if (!list || !doc) return;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return;
    // The row may no longer match a visible frame if visibility changed since the list was filled;
    // -1 then leaves the document as it is.
    const int position = VisiblePosition(doc, list->row(selected.front()));
    if (position >= 0) {
        MCWaitCursor wait;
        doc->SetCurrentPosition(position);
        doc->UpdateFileIndex();
        doc->OnCurrentFrameChanged();
    }
    // Takes the keyboard focus back from the list.
    setFocus();
}

// Refreshes what is shown about a document after its identity data changed. The info bar is
// touched only if it shows this very document, and an inactive document stops after the lists,
// since the frame thumbnails and the DICOMDIR pane follow the active one.
void CMainFrame::RefreshDocumentIdentity(MCDocument* document)
{
    if (!document) return;
    if (CChildFrame* child = document->GetFrame())
        if (MCInfoBar* bar = child->GetInfoBar(); bar && bar->GetDocument() == document)
            bar->SetText(MCInfoBar::FormatSeriesInfo(document));
    RebuildDocumentLists();
    if (document != GetActiveDicomDocument()) return;
    RebuildThumbnailList(document);
    // The pane is known just by its interface. The cast gives null both for a window of another
    // class and for a pane not shown yet.
    if (auto* pane = dynamic_cast<IVLDicomDirPane*>(GetPaneWindow(kPaneDicomDir))) pane->SetDocument(document);
}

void CMainFrame::RebuildDocumentLists()
{
    // Children join the order when they open (AddChildFrame) and leave it when they start
    // closing, so only the entries of children already gone are left to drop here.
    m_childFrames.removeAll(QPointer<CChildFrame>());
    // One snapshot of the children serves both lists. Row j stands for child j, and the selection
    // handlers rely on this when they look the child up again by row.
    const QList<CChildFrame*> children = ChildFrames();

    if (QTableWidget* list = m_pDocumentList) {
        list->setUpdatesEnabled(false);
        // Dropping to zero rows deletes the old items, so a document without a header does not
        // keep texts of an earlier one in the cells it leaves unset.
        list->setRowCount(0);
        list->setRowCount(static_cast<int>(children.size()));
        for (int j = 0; j < children.size(); ++j) {
            list->setItem(j, 0, new QTableWidgetItem(QString::number(j + 1)));
            MCDocument* doc = children.at(j)->GetDocument();
            // A document without DICOM data shows its title in the Patient Name column and nothing
            // in the others. A child without a document keeps just its number.
            if (const CDicomHeader* h = FirstFileHeader(doc)) {
                const QString texts[] = {h->GetPatientName(),      h->GetPatientID(),         h->GetAccessionNumber(),
                                         h->GetStudyDescription(), h->GetStudyDate(),         h->GetSeriesDescription(),
                                         h->GetAcquisitionDate(),  h->GetAcquisitionTime()};
                for (int c = 0; c < 8; ++c) list->setItem(j, c + 1, new QTableWidgetItem(texts[c]));
            } else if (doc) {
                list->setItem(j, 1, new QTableWidgetItem(doc->GetTitle()));
            }
        }
        list->setUpdatesEnabled(true);
    }

    if (QListWidget* list = m_pDocumentsList) {
        list->setUpdatesEnabled(false);
        // Refills m_documentImages from the same child order, so that entry j exists and belongs
        // to child j in the loop below.
        BuildDocumentThumbnails();
        list->clear();
        CChildFrame* active = ActiveChildFrame();
        QListWidgetItem* activeItem = nullptr;
        for (int j = 0; j < children.size(); ++j) {
            CChildFrame* child = children.at(j);
            QString label;
            MCView* view = child->GetActiveView();
            if (MCDocument* doc = view ? view->GetDocument() : nullptr) {
                // The title is the fallback; the patient name of the current header replaces it
                // only when it is not empty.
                label = doc->GetTitle();
                auto* dicom = qobject_cast<CVarloDICOMDoc*>(doc);
                if (dicom && (dicom->m_ImageSet.m_bDicom || dicom->m_ImageSet.m_bSeries))
                    if (const CDicomFile* header = dicom->GetCurrentHeader()) {
                        const QString name = header->GetPatientName();
                        if (!name.isEmpty()) label = name;
                    }
            }
            auto* item = new QListWidgetItem(label);
            // Each item shows its own document's thumbnail; a document without one shows none.
            const QImage& image = m_documentImages.at(static_cast<std::size_t>(j));
            if (!image.isNull()) {
                QPixmap pixmap = QPixmap::fromImage(image);
                // Pixels of pure magenta become transparent, so the list background shows through
                // them.
                pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
                item->setIcon(QIcon(pixmap));
            }
            list->addItem(item);
            if (child == active) activeItem = item;
        }
        // The active document is scrolled into view but not selected, because selecting it would
        // run OnDocumentsItemChanged.
        if (activeItem) list->scrollToItem(activeItem);
        list->setUpdatesEnabled(true);
    }
}

void CMainFrame::BuildDocumentThumbnails()
{
    m_documentImages.clear();
    const QList<CChildFrame*> children = ChildFrames();
    // Gives each child an entry holding a null image. Documents skipped below keep it, which
    // RebuildDocumentLists takes as "no picture".
    m_documentImages.resize(static_cast<std::size_t>(children.size()));
    for (int j = 0; j < children.size(); ++j) {
        auto* dicom = qobject_cast<CVarloDICOMDoc*>(children.at(j)->GetDocument());
        if (!dicom || dicom->GetFrameCount() == 0) continue;
        const int current = dicom->GetCurrentFrameIndex();   // moves off a hidden frame first
        MCImage* image = dicom->GetImageAt(0);
        if (!image) continue;
        QImage thumbnail;
        // A failed attempt leaves the entry null, and nothing of a partly made thumbnail is kept.
        if (CreateSquareThumbnail(thumbnail, dicom->GetHeaderOfFrame(static_cast<uint32_t>(current)), image,
                                  kThumbnailSize, 24))
            m_documentImages[static_cast<std::size_t>(j)] = thumbnail;
    }
}

// Works for both kinds of list through their common base, and does nothing for null. Clearing also
// drops the current item and signals the change, so the selection handlers are called once more;
// their test for an empty selection ends that call.
void CMainFrame::ClearListSelection(QWidget* list)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(list))
        if (QItemSelectionModel* model = view->selectionModel()) model->clear();
}

void CMainFrame::OnDocumentsItemChanged()
{
    QListWidget* list = m_pDocumentsList;
    if (!list || list->selectedItems().isEmpty()) return;
    const int i = list->row(list->selectedItems().front());
    const QList<CChildFrame*> children = ChildFrames();
    if (i >= 0 && i < children.size()) {
        // Stays set while the activation runs, so code called from it can tell that the change
        // came from this list.
        m_bListActivation = true;
        m_pMdiClient->setActiveSubWindow(children.at(i));
        children.at(i)->setFocus();
        m_bListActivation = false;
    }
    // The member is read again instead of using the local pointer, as the activation may have run
    // code that removed the pane.
    if (m_pDocumentsList) ClearListSelection(m_pDocumentsList);
}

void CMainFrame::OnDocumentListItemChanged()
{
    QTableWidget* list = m_pDocumentList;
    if (!list || list->selectedItems().isEmpty()) return;
    // A selected row yields one item per filled cell, all with the same row, so the first will do.
    // Column 0 is filled for each child, so a selected row has at least that item.
    const int i = list->selectedItems().front()->row();
    const QList<CChildFrame*> children = ChildFrames();
    if (i >= 0 && i < children.size()) {
        m_pMdiClient->setActiveSubWindow(children.at(i));
        children.at(i)->setFocus();
    }
    if (m_pDocumentList) ClearListSelection(m_pDocumentList);
}

// ---------------------------------------------------------------------------------------------
MCDicomDirChoice CMainFrame::OnDicomDirSeriesSelected(const CDicomDir& model, size_t patient, size_t study,
                                                      size_t series)
{
    // Yes opens a new window, No uses the active one, and Cancel, Escape or closing the box
    // returns Cancelled with nothing changed.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Varlo DICOM Viewer"),
                    QStringLiteral("Open in new window?    \n(press no to open it in the same window)"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    const int answer = box.exec();
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) return MCDicomDirChoice::Cancelled;

    // Remains Nothing when the choice could not be carried out: no active DICOM document for No,
    // or no template, no new document or a failed load for Yes.
    MCDicomDirChoice done = MCDicomDirChoice::Nothing;
    if (answer == QMessageBox::No) {
        if (auto* doc = qobject_cast<CVarloDICOMDoc*>(GetActiveDicomDocument())) {
            doc->OpenDicomDirSeries(patient, study, series);
            done = MCDicomDirChoice::SameWindow;
        }
    } else if (theApp.m_pDocTemplate) {
        // A template that gives no DICOM document loads nothing.
        QPointer<CVarloDICOMDoc> doc =
            qobject_cast<CVarloDICOMDoc*>(theApp.m_pDocTemplate->OpenDocumentFile(QString(), true));
        // The guarded pointer is null if the new document was not a DICOM one or is already gone
        // again.
        if (doc) {
            // The wait dialog is up for the whole load and is passed to LoadSeries; it is taken
            // down whether or not the load succeeds.
            MCDlgWaitForDICOMDIR dialog;
            dialog.Create(this);
            dialog.ShowWindow(true);
            if (doc->LoadSeries(model, patient, study, series, &dialog, true)) done = MCDicomDirChoice::NewWindow;
            dialog.DestroyWindow();
        }
    }
    setFocus();
    return done;
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::RebuildTransferredSeriesList()
{
    QTableWidget* list = m_pTransferredList;
    if (!list) return;
    list->setUpdatesEnabled(false);
    list->setRowCount(0);
    const int n = static_cast<int>(m_transferredSeries.size());
    list->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        // The last record comes first: with three records, row 0 shows index 2 and row 2 shows
        // index 0. OnTransferredSeriesClick uses the same formula, so the two must change
        // together.
        const MCNetTransfer& record = m_transferredSeries[static_cast<std::size_t>(n - 1 - i)];
        for (int c = 0; c < 6; ++c) list->setItem(i, c, new QTableWidgetItem(record.m_fields[static_cast<std::size_t>(c)]));
    }
    list->setUpdatesEnabled(true);
}

void CMainFrame::OnTransferredSeriesClick(int row)
{
    QTableWidget* list = m_pTransferredList;
    const int n = static_cast<int>(m_transferredSeries.size());
    // The row is tested against the records and not the table, as it is the records that are
    // indexed next.
    if (!list || row < 0 || row >= n) return;
    // The folder is kept as a local string, so it stays valid even if the records change while
    // messages are pumped below.
    const QString folder = m_transferredSeries[static_cast<std::size_t>(n - 1 - row)].Get(MCNetTransfer::Folder);
    if (folder.isEmpty()) return;
    {
        // The model lives until the end of this block and so outlasts the preview call that uses
        // one of its series.
        CDicomDir model;
        // Turns true only after both path tests and the check of the file IDs; otherwise no
        // preview is opened.
        bool trusted = false;
        {
            MCWaitCursor wait;
            // Only a folder inside the transfer vault is opened, and only when every file the
            // DICOMDIR names lies inside that folder: the list file is outside data.
            const QString vault = ResolvedPath(theApp.GetTransferVaultFolder());
            // A path that is not a folder gives an empty string, which LiesInside refuses.
            const QString resolved = QFileInfo(folder).isDir() ? QFileInfo(folder).canonicalFilePath() : QString();
            // The DICOMDIR is resolved as well as its folder, because the file itself may be a
            // link to somewhere else.
            if (LiesInside(resolved, vault) && LiesInside(ResolvedPath(resolved + QStringLiteral("/DICOMDIR")), resolved)) {
                model.LoadFile(resolved + u'/', QStringLiteral("DICOMDIR"));
                PumpMessages();
                trusted = FileIDsInside(model, resolved);
            }
        }
        // The wait cursor's block has ended here, so it does not cover the preview.
        if (trusted)
            if (CDicomDirSeries* series = model.GetSeriesAt(0))
                if (VLPaneHooks().showSeriesPreview) VLPaneHooks().showSeriesPreview(this, *series);
    }
    // Messages were pumped and a hook may have run since the list was first read, so the member is
    // tested afresh.
    if (m_pTransferredList) ClearListSelection(m_pTransferredList);
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::RebuildNetworkStatusList()
{
    QTableWidget* list = m_pNetworkList;
    if (!list) return;
    list->setUpdatesEnabled(false);
    list->setRowCount(0);
    const int n = static_cast<int>(m_networkRows.size());
    list->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        // Last row first, as in the transferred series: with n = 3, table row 0 shows index 2.
        // FillNetworkStatusRow puts new connections on top to keep this order.
        const MCSocketData& row = m_networkRows[static_cast<std::size_t>(n - 1 - i)];
        list->setItem(i, 0, new QTableWidgetItem(QString::number(row.m_nConnection)));
        for (int c = 0; c < 6; ++c) list->setItem(i, c + 1, new QTableWidgetItem(row.Text(c)));
    }
    list->setUpdatesEnabled(true);
}

// Updates one connection without rebuilding the list, so the selection and scroll position
// survive. With rows for connections 7 and 5, data for 5 changes the second row in place, while
// data for 8 is inserted above both.
void CMainFrame::FillNetworkStatusRow(const MCSocketData& row)
{
    QTableWidget* list = m_pNetworkList;
    if (!list) return;
    for (int r = 0; r < list->rowCount(); ++r) {
        const QTableWidgetItem* first = list->item(r, 0);
        // Rows are matched by the number in column 0, since their index shifts whenever a row is
        // inserted on top.
        if (!first || ParseConnectionNumber(first->text()) != row.m_nConnection) continue;
        for (int c = 0; c < 6; ++c) SetCell(list, r, c + 1, row.Text(c));
        return;
    }
    list->insertRow(0);
    list->setItem(0, 0, new QTableWidgetItem(QString::number(row.m_nConnection)));
    for (int c = 0; c < 6; ++c) list->setItem(0, c + 1, new QTableWidgetItem(row.Text(c)));
}

void CMainFrame::OnNetworkStatusClick(int row)
{
    QTableWidget* list = m_pNetworkList;
    if (!list || row < 0 || row >= list->rowCount()) return;
    const QTableWidgetItem* first = list->item(row, 0);
    // The connection is read from the clicked row itself, so the right log is shown even if the
    // table and m_networkRows differ in order or length at that moment.
    if (first && VLPaneHooks().showNetworkLog) VLPaneHooks().showNetworkLog(this, ParseConnectionNumber(first->text()));
    if (m_pNetworkList) ClearListSelection(m_pNetworkList);
}
