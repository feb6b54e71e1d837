#pragma once
// The "Tool Properties" pane: one page per configurable mouse tool. The size pages edit the fixed
// sizes that the selection and crop tools read from the application object (so every document and
// window shares them; the Rectangle and Ellipse pages edit the same rectangle), the tolerance
// pages the magic-wand tolerance of the document. Each change is pushed to the pages of every
// pane through CMainFrame::RefreshToolPropertiesPanes; a page's UpdateControls that finds nothing
// to change does nothing, which ends the cascade.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/base/toolpropertiespane.h"

class CVarloDICOMDoc;
class MCEditDisabled;
class MCUpDown;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;

// The circle page's limit: the larger side times 1.41, rounded.
int CircleRadiusLimit(int width, int height);

// Width and height of a fixed-size tool: the Rectangle and Ellipse pages (the rectangle
// settings) and the Crop page (the crop settings).
class MCDlgPropertiesSize : public QWidget {
    Q_OBJECT
public:
    ~MCDlgPropertiesSize() override;
    void OnDeltaPosWidth(int delta);
    void OnDeltaPosHeight(int delta);
    void OnChangeWidth();
    void OnChangeHeight();
    void OnFixedSize();
    // An emptied edit gets the member back once the focus is in neither edit.
    void PreTranslateMessage();
    void UpdateControls();

    MCUpDown* m_pHeightSpin = nullptr;    // 1320
    MCUpDown* m_pWidthSpin = nullptr;     // 1319
    QLineEdit* m_pHeightEdit = nullptr;   // 1172
    QLineEdit* m_pWidthEdit = nullptr;    // 1171
    int m_nWidth = 10;
    int m_nHeight = 10;
    int m_bFixed = 0;
    QLabel* m_pWidthLabel = nullptr;      // 1038
    QLabel* m_pHeightLabel = nullptr;     // 1037
    QCheckBox* m_pFixed = nullptr;        // 1323
    int m_nMaxWidth = 64;
    int m_nMaxHeight = 64;

protected:
    MCDlgPropertiesSize(int dialogId, QWidget* parent);
    // The application's flag and rectangle this page edits.
    virtual bool& FixedSetting() = 0;
    virtual QRect& RectSetting() = 0;

private:
    void UpdateData(bool bSaveAndValidate);
    void EnableSizeControls(bool bEnable);
    void StoreRect();
    void OnChange(QLineEdit* edit, int& value, int maximum);
    // Dropped before the edits die: their destructors move the focus, and the slot must not
    // reach a half-destroyed page.
    QMetaObject::Connection m_focusWatch;
};

class MCDlgPropertiesRectangle : public MCDlgPropertiesSize {
    Q_OBJECT
public:
    explicit MCDlgPropertiesRectangle(QWidget* parent = nullptr) : MCDlgPropertiesRectangle(692, parent) {}

protected:
    MCDlgPropertiesRectangle(int dialogId, QWidget* parent);
    bool& FixedSetting() override;
    QRect& RectSetting() override;
};

// The ellipse selection tool uses the rectangle tool's flag and size.
class MCDlgPropertiesEllipse : public MCDlgPropertiesRectangle {
    Q_OBJECT
public:
    explicit MCDlgPropertiesEllipse(QWidget* parent = nullptr);
};

class MCDlgPropertiesCrop : public MCDlgPropertiesSize {
    Q_OBJECT
public:
    explicit MCDlgPropertiesCrop(QWidget* parent = nullptr);

protected:
    bool& FixedSetting() override;
    QRect& RectSetting() override;
};

class MCDlgPropertiesCircle : public QWidget {
    Q_OBJECT
public:
    explicit MCDlgPropertiesCircle(QWidget* parent = nullptr);
    ~MCDlgPropertiesCircle() override;
    void OnDeltaPosRadius(int delta);
    void OnChangeRadius();
    void OnFixedSize();
    void PreTranslateMessage();
    void UpdateControls();

    QLabel* m_pRadiusLabel = nullptr;    // 1172
    QCheckBox* m_pFixed = nullptr;       // 1323
    MCUpDown* m_pSpin = nullptr;         // 1078
    QLineEdit* m_pRadiusEdit = nullptr;  // 1077
    int m_bFixed = 0;
    int m_nRadius = 10;
    int m_nMaxRadius = 64;

private:
    void UpdateData(bool bSaveAndValidate);
    void EnableRadiusControls(bool bEnable);
    // Dropped before the edits die: their destructors move the focus, and the slot must not
    // reach a half-destroyed page.
    QMetaObject::Connection m_focusWatch;
};

// The magic-wand tolerance of a document, shared by the magic wand and the eyedropper.
class MCDlgPropertiesMagicWand : public QWidget {
    Q_OBJECT
public:
    explicit MCDlgPropertiesMagicWand(QWidget* parent = nullptr) : MCDlgPropertiesMagicWand(694, parent) {}
    void SetDocument(MCDocument* document);
    void SetTolerance(int tolerance);
    void OnDeltaPosTolerance(int delta);
    void OnSliderReleased();
    void UpdateControls();

    QLabel* m_pLabel = nullptr;        // 1171
    MCUpDown* m_pSpin = nullptr;       // 1227
    QSlider* m_pSlider = nullptr;      // 1177
    MCEditDisabled* m_pEdit = nullptr;  // 1105
    int m_nTolerance = 0;
    QPointer<CVarloDICOMDoc> m_pDocument;
    int m_nMaxTolerance = 0;

protected:
    MCDlgPropertiesMagicWand(int dialogId, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMembers();
};

class MCDlgPropertiesEyeDropper : public MCDlgPropertiesMagicWand {
    Q_OBJECT
public:
    explicit MCDlgPropertiesEyeDropper(QWidget* parent = nullptr) : MCDlgPropertiesMagicWand(696, parent) {}
};

class MCDlgToolProperties : public QWidget, public IVLToolPropertiesPane {
    Q_OBJECT
public:
    explicit MCDlgToolProperties(QWidget* parent = nullptr);
    ~MCDlgToolProperties() override;

    void SetDocument(MCDocument* document) override;
    void ShowToolPage() override;
    void UpdatePages() override;
    void ResetPages() override;

    MCDlgPropertiesCrop* m_pCrop = nullptr;
    MCDlgPropertiesRectangle* m_pRectangle = nullptr;
    MCDlgPropertiesCircle* m_pCircle = nullptr;
    MCDlgPropertiesEllipse* m_pEllipse = nullptr;
    MCDlgPropertiesMagicWand* m_pMagicWand = nullptr;
    MCDlgPropertiesEyeDropper* m_pEyeDropper = nullptr;
    QTabWidget* m_pTabs = nullptr;   // 1517

private:
    void InitTabs();
    void CreatePages();
    void SetSizeLimits(int width, int height, int radius);
};
