/*
 * Runs a file search and lists each hit as it is found. The owner sets the criteria members and
 * the columns, then calls RunSearch, which hands the criteria to MCFileSearch; the callbacks
 * update the status text, pump messages and add rows. m_rows holds the data and the tree items
 * show it, under the same index. The list, the cancel box and the search share m_bStop: 0 while
 * running, nonzero to stop or when idle.
 */
#include "media/ui/filelist.h"

#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"

#include <QDialog>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

MCFileList::MCFileList(QWidget* parent) : MCListCtrl(parent) {}

void MCFileList::SetupColumns()
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    SetGridLines();
    struct Column {
        const char* heading;
        int width;
    };
    std::vector<Column> columns;
    // Remembers whether the column was built, since m_bThumbnails can be toggled later;
    // ColumnOffset goes by this, so the texts keep their columns.
    m_bIconColumn = m_bThumbnails;
    if (m_bIconColumn)
        columns.push_back({"Icon", 68});
    if (m_bTagCriterion)
        columns.push_back({"Value", 140});
    for (const Column& c : {Column{"Patient Name", 140}, Column{"ID", 60}, Column{"Study Date", 80},
                            Column{"Modality", 70}, Column{"Frames", 50}, Column{"File Name", 150}})
        columns.push_back(c);
    for (const Column& c : columns) {
        const int n = InsertColumn(columnCount(), QString::fromLatin1(c.heading), c.width);
        headerItem()->setTextAlignment(n, Qt::AlignCenter);
    }
}

void MCFileList::SetThumbnailSize(int size)
{
    m_nThumbnailSize = size;
    m_bThumbnails = true;
    setIconSize(QSize(size, size));
}

// Turning thumbnails off removes the icons but keeps the column and m_nThumbnailSize, so turning
// them on again restores the same size.
void MCFileList::ToggleThumbnails()
{
    if (m_bThumbnails) {
        m_bThumbnails = false;
        setIconSize(QSize());
        for (int r = 0; r < topLevelItemCount(); ++r)
            topLevelItem(r)->setIcon(0, QIcon());
    } else {
        SetThumbnailSize(m_nThumbnailSize);
    }
}

int MCFileList::ColumnOffset() const { return m_bIconColumn ? 1 : 0; }

void MCFileList::AddRow(const MCFileListRow& row, int n)
{
    InsertItem(n, QString());
    QTreeWidgetItem* item = topLevelItem(n);
    if (m_bThumbnails && !row.thumbnail.isNull())
        item->setIcon(0, QPixmap::fromImage(row.thumbnail));
    // With an icon column and a tag criterion the value goes to column 1 and the six fixed texts
    // to 2 to 7; with neither they fill 0 to 5. m_bTagCriterion must still be what it was in
    // SetupColumns.
    int c = ColumnOffset();
    if (m_bTagCriterion)
        item->setText(c++, row.strValue);
    const QString fileName = row.strPath.mid(row.strPath.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString& text : {row.strPatientName, row.strStudyID, row.strStudyDate, row.strModality, row.strFrames, fileName})
        item->setText(c++, text);
    for (int col = 0; col < columnCount(); ++col)
        item->setTextAlignment(col, Qt::AlignCenter);
    scrollToItem(item);
}

// Empties the stored rows only; the tree items have to be cleared as well, or the indices stop
// matching.
void MCFileList::ClearRows() { m_rows.clear(); }

QString MCFileList::GetRowPath(int n) const
{
    return n >= 0 && n < GetRowCount() ? m_rows[size_t(n)].strPath : QString();
}

void MCFileList::SetStatus(const QString& text)
{
    if (m_pStatus)
        *m_pStatus = text;
    if (m_fnRefresh)
        m_fnRefresh();
}

void MCFileList::RunSearch(const QString& folder, bool subFolders, bool thumbnails)
{
    m_nExamined = 0;
    m_bStop = 0;
    m_bThumbnails = thumbnails;

    MCDlgCancel cancel;
    cancel.m_pCancelFlag = &m_bStop;
    cancel.Create(window());
    // The search dialog's own "Search" and "Close" stop the walk as well, so the box must not
    // block its window.
    if (QDialog* box = cancel.GetWindow()) {
        // Qt applies a changed modality to a visible window only after it is hidden and shown
        // again.
        box->hide();
        box->setWindowModality(Qt::NonModal);
        box->show();
    }

    MCFileSearch search;
    MCSearchCriteria& c = search.m_criteria;
    c.bFields = m_bFieldCriteria != 0;
    c.bTag = m_bTagCriterion != 0;
    c.strPatientName = m_strPatientName;
    c.strPatientID = m_strPatientID;
    c.strPhysicianName = m_strPhysicianName;
    c.strStudyID = m_strStudyID;
    c.strDateFrom = m_strDateFrom;
    c.strDateTo = m_strDateTo;
    c.nGroup = m_nGroup;
    c.nElement = m_nElement;
    c.strPattern = m_strPattern;
    search.m_bThumbnails = thumbnails;
    search.m_nThumbnailSize = m_nThumbnailSize;
    search.m_pStop = &m_bStop;
    search.onFile = [this](const QString& dir, const QString& name, int examined) {
        m_nExamined = examined;
        SetStatus(QStringLiteral("Search (%1) : %2%3").arg(examined).arg(dir, name));
        // Handles waiting events between files, so the cancel box or the owner can set m_bStop
        // while Run is still on the stack.
        PumpMessages();
    };
    search.onRow = [this](MCFileListRow& row) {
        m_rows.push_back(std::move(row));
        AddRow(m_rows.back(), GetRowCount() - 1);
    };
    search.Run(folder, subFolders);

    cancel.DestroyWindow();
    // Reached after a full walk and after a stop alike: IsSearching() turns false and the status
    // reads the same for both.
    m_bStop = 1;
    SetStatus(QStringLiteral("Finished!"));
}
