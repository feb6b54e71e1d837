#pragma once
// The property sheets of the frames and movie exports and their four pages. A sheet is a
// dialog with one tab per page and OK, Cancel and Help; each page moves its members to and
// from its controls and leaves the arithmetic to the rules of exportpagerules.h.
#include "export/exportpagerules.h"

#include <QDialog>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CVarloDICOMDoc;
class MCEditDisabled;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
struct MCSelectedFramesJob;

class MCPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit MCPropertyPage(const QString& caption) : m_strCaption(caption) {}
    QString Caption() const { return m_strCaption; }
    // Once, before the sheet first shows.
    virtual void OnInitDialog() {}
    // Before OK closes the sheet: false keeps it open on this page (the page has said why).
    virtual bool OnKillActive() { return true; }
    // When the sheet closes with OK (accepted) or Cancel.
    virtual void OnSheetClose(bool accepted) { (void)accepted; }

private:
    QString m_strCaption;
};

class MCPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit MCPropertySheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);
    void AddPage(MCPropertyPage* page);  // not owned: the pages live with the command
    int DoModal();
    QTabWidget* Tabs() const { return m_pTabs; }
    // Help at this context when non-zero.
    void OnHelp();

    uint32_t m_nHelpContext = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QTabWidget* m_pTabs;
    std::vector<MCPropertyPage*> m_pages;
    int m_nFirstPage;
    bool m_bInitialised = false;
};

// "Export type and folder        ".
class MCPPExportFrames : public MCPropertyPage {
    Q_OBJECT
public:
    explicit MCPPExportFrames(CVarloDICOMDoc* doc);
    ~MCPPExportFrames() override;
    void OnInitDialog() override;
    void OnSheetClose(bool accepted) override;
    void UpdateData(bool save);
    void OnTypeChanged();
    void OnQualitySpin(int delta);
    void OnExportHeader();
    void OnAnonymizedHeader();
    void OnChooseFolder();

    int m_nExportType = 0;
    int m_nQuality = 0;
    int m_nQualityText = 0;
    int m_bExportHeader = 0;
    int m_bAnonymizedHeader = 0;
    QString m_strFileName;
    QString m_strFolder;
    QString m_strTypeFolders[vlexport::kExportTypeCount];

    QComboBox* m_pType;
    QSlider* m_pSlider;
    MCEditDisabled* m_pQualityText;
    QToolButton* m_pSpinUp;
    QToolButton* m_pSpinDown;
    QLabel* m_pSmaller;
    QLabel* m_pBetter;
    QCheckBox* m_pExportHeader;
    QCheckBox* m_pAnonymized;
    QLineEdit* m_pFileName;
    MCEditDisabled* m_pFolder;
    QPushButton* m_pBrowse;

private:
    void EnableQuality(bool on);
    CVarloDICOMDoc* m_pDoc;
    bool m_bFilling = false;
};

// "Export movie".
class MCPPExportVideo : public MCPropertyPage {
    Q_OBJECT
public:
    explicit MCPPExportVideo(CVarloDICOMDoc* doc);
    void OnInitDialog() override;
    bool OnKillActive() override;
    void OnSheetClose(bool accepted) override;
    void UpdateData(bool save);
    void OnTimeModeChanged();
    void OnFrameTimeEdited();
    void OnFramesPerSecondEdited();
    void OnFromHeader();
    void OnChooseFolder();
    QString GetFilePath() const;

    int m_nTimeMode = 0;
    double m_dFrameTime = 0;
    double m_dFramesPerSecond = 0;
    double m_dHeaderFrameTime = 0;
    int m_bShowCodecs = 1;
    int m_bOpenAfterCreation = 1;
    int m_nColorMode = 0;
    QString m_strFileName;
    QString m_strFolder;

    QComboBox* m_pTimeMode;
    QLineEdit* m_pFrameTime;
    QLineEdit* m_pFramesPerSecond;
    QPushButton* m_pFromHeader;
    QCheckBox* m_pShowCodecs;
    QCheckBox* m_pOpenAfter;
    QRadioButton* m_pColor;
    QRadioButton* m_pMonochrome;
    QLineEdit* m_pFileName;
    MCEditDisabled* m_pFolder;
    QPushButton* m_pBrowse;

private:
    void UpdateFromHeader();
    CVarloDICOMDoc* m_pDoc;
    bool m_bFilling = false;
};

// "Frame size        ".
class MCPPFrameSize : public MCPropertyPage {
    Q_OBJECT
public:
    explicit MCPPFrameSize(CVarloDICOMDoc* doc);
    void OnInitDialog() override;
    void OnSheetClose(bool accepted) override;
    void OnSizeModeChanged();
    void UpdateData(bool save);

    int m_nSizeMode = 2;
    int m_nWidth = 0, m_nWidthPercent = 100, m_nHeight = 0, m_nHeightPercent = 100;
    int m_bConstrain = 1;
    int m_nResample = 0;
    MCFrameSizeModel m_model;

    QComboBox* m_pSizeMode;
    QSpinBox* m_pEdits[4];  // width, width %, height, height %
    QCheckBox* m_pConstrain;
    QLabel* m_pResampleLabel;
    QComboBox* m_pResample;

private:
    void Edited(int field, int value);
    bool m_bFilling = false;
};

// The frames and whether each is included.
class MCFrameList : public QTableWidget {
    Q_OBJECT
public:
    explicit MCFrameList(QWidget* parent = nullptr);
    void InitColumns(const QString& title);
    void SetFrames(CVarloDICOMDoc* doc, uint8_t* include, int count);
    void UpdateItems(const uint8_t* include);
    void DeselectAll();
    std::vector<int> SelectedRows() const;

signals:
    void RowChanged();

private:
    CVarloDICOMDoc* m_pDoc = nullptr;
    uint8_t* m_pInclude = nullptr;
    int m_nCount = 0;
};

// "Select frames        ".
class MCPPSelectFrames : public MCPropertyPage {
    Q_OBJECT
public:
    MCPPSelectFrames(CVarloDICOMDoc* doc, int movieMode);
    void OnInitDialog() override;
    void OnCurrentFrame();
    void OnAllFrames();
    void OnSelectedFrames();
    void MarkSelected(uint8_t flag);
    void UpdateButtonStates();

    std::vector<uint8_t> m_pInclude;
    int m_nFrameCount = 0;
    int m_nCurrentFrame = 0;
    int m_nFrameChoice = 1;
    int m_bContinualNumeration = 0;
    int m_bMovieMode = 0;

    QRadioButton* m_pChoice[3];
    MCFrameList* m_pList;
    QCheckBox* m_pContinual;
    QPushButton* m_pInclude1165;
    QPushButton* m_pExclude1193;
    QWidget* m_pPreview;

private:
    CVarloDICOMDoc* m_pDoc;
};

// The "Export frames" sheet over the document; false after Cancel, else the job is filled.
bool RunExportFramesSheet(CVarloDICOMDoc& doc, MCSelectedFramesJob& job);
