#pragma once
// Series Preview: one DICOMDIR series, one data set or one open document shown without
// opening it, a picture of the current image or frame with the corner texts over it and, on
// a second tab, the elements behind it. A toolbar steps through the images or frames.
#include <QDialog>
#include <QImage>
#include <QString>

#include <cstdint>

class CDicomDirSeries;
class CDicomFile;
class CDicomHeader;
class CVarloDICOMDoc;
class MCBitmap;
class MCTagList;
class QAction;
class QComboBox;
class QPushButton;
class QTabBar;
class QToolBar;

class MCDlgStudyPreview : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 472;
    // Toolbar commands and the frame combo.
    static constexpr int kViewNext = 33019;
    static constexpr int kViewPrevious = 33020;
    static constexpr int kViewFirst = 33021;
    static constexpr int kViewLast = 33022;
    static constexpr int kFrameCombo = 33567;

    // The series and the document stay the caller's; so does a data set given here.
    MCDlgStudyPreview(CDicomDirSeries* series, QWidget* parent = nullptr);
    MCDlgStudyPreview(CDicomHeader* header, QWidget* parent = nullptr);
    MCDlgStudyPreview(CVarloDICOMDoc* document, QWidget* parent = nullptr);
    ~MCDlgStudyPreview() override;

    // IDOK from "Done", IDCANCEL from the close box, -1 when the dialog ends itself at
    // initialisation (no source, or a one-image series whose file cannot be read).
    int DoModal();
    // Runs the initialisation first, as DoModal does; -1 when it fails.
    int exec() override;
    // The initialisation alone (once); false when the dialog ends with -1.
    bool OnInitDialog();

    // Navigation and its enabling.
    void OnCommand(int id);
    void OnFrameComboSelected(int index);
    bool IsCommandEnabled(int id) const;
    // Tab 0 shows the picture, tab 1 the tag list.
    void OnTabChanged(int tab);
    // The picture control's drawing: black, the picture scaled in, the corner texts over it.
    void DrawPicture(QPainter& painter, const QSize& client);
    // The window centre the corner texts are given (modality units).
    int32_t OverlayWindowCenter() const;
    // Double-click in the tag list: the viewer of the first selected row's element.
    void OnDblClkList();

    CDicomDirSeries* m_pSeries = nullptr;   // not owned
    CDicomHeader* m_pHeader = nullptr;      // owned when m_bOwnsHeader
    CVarloDICOMDoc* m_pDocument = nullptr;  // not owned
    bool m_bOwnsHeader = false;
    int m_nIndex = 0;
    int m_nCount = 0;
    MCBitmap* m_pBitmap = nullptr;          // owned
    QComboBox* m_pFrameCombo = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_wndPicture = nullptr;
    MCTagList* m_listTags = nullptr;
    QPushButton* m_btnOpen = nullptr;
    QPushButton* m_btnDone = nullptr;

private:
    void Build();
    void AddNavigation(int id, const char* icon, const char* prompt);
    void LoadPicture();
    void SetBitmap(const class MCImage* image, bool invert);
    void FreeBitmap();
    void FillTagList(const CDicomHeader* header);
    void ReplaceHeader(CDicomHeader* header, bool owned);
    void AfterNavigation(bool fromCombo);
    void UpdateCommands();
    QAction* Action(int id) const;

    QImage m_picture;   // m_pBitmap as drawn
    bool m_bInitialised = false;
    bool m_bInitResult = false;
};
