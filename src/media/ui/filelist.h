#pragma once
// The result list of the file searches: runs the walk of MCFileSearch with a "Please wait..." box,
// keeping the dialog live between files, and shows every found file as one row.
#include "media/filesearch.h"
#include "ui/listctrl.h"

#include <QString>
#include <functional>
#include <vector>

class MCFileList : public MCListCtrl {
    Q_OBJECT
public:
    explicit MCFileList(QWidget* parent = nullptr);

    // Full-row selection and grid lines, then the columns ("Icon" with thumbnails on, "Value"
    // with the tag criterion on).
    void SetupColumns();
    void SetThumbnailSize(int size);
    void ToggleThumbnails();
    void RunSearch(const QString& folder, bool subFolders, bool thumbnails);
    void AddRow(const MCFileListRow& row, int n);
    void ClearRows();
    QString GetRowPath(int n) const;
    // The owner's status text becomes text and the owner shows its members.
    void SetStatus(const QString& text);
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const MCFileListRow& GetRow(int n) const { return m_rows[size_t(n)]; }
    bool IsSearching() const { return m_bStop == 0; }

    int m_bStop = 1;                         // 0 while a search runs
    QString* m_pStatus = nullptr;            // the owner's status text
    std::function<void()> m_fnRefresh;       // the owner's controls from its members
    int m_bFieldCriteria = 0;
    int m_bTagCriterion = 0;
    QString m_strPatientName, m_strPatientID, m_strPhysicianName, m_strStudyID, m_strDateFrom, m_strDateTo;
    int m_nGroup = -1;
    int m_nElement = -1;
    QString m_strPattern;
    int m_nThumbnailSize = 64;
    bool m_bThumbnails = false;
    int m_nExamined = 0;

private:
    int ColumnOffset() const;
    std::vector<MCFileListRow> m_rows;
    bool m_bIconColumn = false;
};
