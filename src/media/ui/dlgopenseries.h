#pragma once
// Open Series: the series of one folder's DICOM files, one row each, to open, preview, copy or
// write into a DICOMDIR. The folder's own scan lives as long as the dialog; the Open Study
// browser reuses the list, the memory figures and the file operations.
#include "media/copytofolder.h"
#include "media/dicomdir.h"
#include "media/ui/dicomdirdialogparts.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class MCListCtrl;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The row texts of a series: patient name, study description, study date, series description,
// modality and the number of images; each at most 8191 characters.
QStringList SeriesRowTexts(const CDicomDirSeries& series);

// The series list with its memory figures and the file operations over m_dicomDir; the busy
// flag keeps Close and the close box from ending the dialog while an open or copy runs.
class MCSeriesFolderDialog : public MCDicomDirDialog {
    Q_OBJECT
public:
    static constexpr int kMaxCellText = 8191;

    explicit MCSeriesFolderDialog(QWidget* parent);
    ~MCSeriesFolderDialog() override;

    int DoModal() { return exec(); }
    QPushButton* Button(int id) const;

    // Empties the list, stops the blinking, clears m_dicomDir and scans folder (its own files,
    // no sub-folders, the series template when the option is on) into rows in tree order.
    void FillSeriesList(const QString& folder);
    // One row per series of m_dicomDir in tree order; "Create DICOMDIR..." follows the count.
    void AddSeriesRows();
    // Selected rows in ascending order.
    std::vector<int> SelectedRows() const;

    void OnCreateDicomDir();

    QString m_strFolder;   // ends with '/'
    CDicomDir m_dicomDir;
    MCListCtrl* m_list = nullptr;            // 1373
    QLabel* m_staticRequired = nullptr;      // 1635
    QLabel* m_staticAvailable = nullptr;     // 1634

    // Test seams: the folder browser of "Copy to folder...", the replace question and the
    // copy of one file. Their defaults are the folder dialog, a message box and
    // CopyFilesWithShell.
    std::function<QString(const QString& start)> m_browseFolder;
    std::function<MCReplaceAnswer(const QString& text)> m_askReplace;
    std::function<bool(const QString& from, const QString& to)> m_copyFile;

protected:
    // The list with its columns and the memory figures; buttons go into the given row.
    QLayout* BuildSeriesListArea(bool multiSelection);
    QPushButton* AddButton(QHBoxLayout* row, const char* text, int id);
    // "Open" (default), "Preview...", "Copy to folder..." and "Create DICOMDIR..." (connected).
    QHBoxLayout* BuildFileButtons();
    void EnableRowButtons(bool enable);
    // Opens each row's series as a new document, then makes m_strFolder the program's current
    // folder.
    void OpenRows(const std::vector<int>& rows);
    void PreviewRow(int row);
    // Browses for a target and copies the series (with a cancellable progress dialog when
    // withProgress); the summary is the caller's. Nothing while busy.
    MCCopyResult CopySeries(const std::vector<const CDicomDirSeries*>& series, bool withProgress, int makeLevels);
    void ShowRequired(double mb, bool alsoZero);

    QString m_strCreateFailed = QStringLiteral("I cannot create DICOMDIR   ");
};

class MCDlgOpenSeries : public MCSeriesFolderDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 740;

    // folder gets a trailing '/' when it has none.
    explicit MCDlgOpenSeries(const QString& folder, QWidget* parent = nullptr);

    double m_dMemoryRequiredMB = 0.0;

    void OnOpen();
    void OnPreview();
    void OnCopyToFolder();
    void OnListClick();
    // The first selected row that has the focus, else the first selected row; -1 for none.
    int CurrentRow() const;
};
