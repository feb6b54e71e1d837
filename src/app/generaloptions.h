#pragma once
// The General Options sheet and its four pages. Each page copies the options in when it is
// first shown and writes them back when the sheet closes with OK; pages never shown write
// nothing. A few controls act at once (folder Browse, the dictionary and image-size checks,
// "Video Driver"), and Cancel keeps what they did.
#include <QDialog>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "app/base/optionspage.h"
#include "app/base/useroptions.h"

class MCColorButton;
class MCEditDisabled;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;

class MCPPAnnotations : public MCOptionsPage {
    Q_OBJECT
public:
    static constexpr int kLineWidthMin = 1;
    static constexpr int kLineWidthMax = 3;

    explicit MCPPAnnotations(QWidget* parent = nullptr);
    bool Validate() override;
    void OnOK() override;
    // Spin of the line width (1107) and of the factor (1177): -1 up, +1 down.
    void OnLineWidthSpin(int delta);
    void OnFactorSpin(int delta);

    COLORREF m_crAnnoColor = 0;
    COLORREF m_crDistColor = 0;
    COLORREF m_crAngleColor = 0;
    bool m_bShowAnnotationsInUS = false;
    MCOptionsFont m_annoFont;
    MCOptionsFont m_measFont;
    std::int32_t m_nLineWidth = 1;
    std::int32_t m_nFontSizeType = 1;
    std::int32_t m_nFontSizeFactor = MCUserOptions::kFontSizeFactorDefault;

protected:
    void InitPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PickColor(COLORREF& color, MCColorButton* button);
    void PickFont(MCOptionsFont& record, MCEditDisabled* sample);
    void ShowSample(const MCOptionsFont& record, MCEditDisabled* sample);
    void EnableFactor();
    // The integer of an edit, or false when it holds none.
    static bool ReadInt(const QLineEdit* edit, int& value);

    MCColorButton* m_btnAnno = nullptr;
    MCColorButton* m_btnDist = nullptr;
    MCColorButton* m_btnAngle = nullptr;
    QLabel* m_lblAnno = nullptr;
    QLabel* m_lblDist = nullptr;
    QLabel* m_lblAngle = nullptr;
    QCheckBox* m_chkUS = nullptr;
    MCEditDisabled* m_sampleAnno = nullptr;
    MCEditDisabled* m_sampleMeas = nullptr;
    QLineEdit* m_edLineWidth = nullptr;
    QRadioButton* m_rbAbsolute = nullptr;
    QRadioButton* m_rbRelative = nullptr;
    QLineEdit* m_edFactor = nullptr;
    QWidget* m_factorControls[3] = {};   // "1/", the spin, "of image width"
};

class MCPPExtraWindows : public MCOptionsPage {
    Q_OBJECT
public:
    explicit MCPPExtraWindows(QWidget* parent = nullptr);
    void OnOK() override;
    QComboBox* m_cbMode[4] = {};
    QCheckBox* m_chkVisible[4] = {};

protected:
    void InitPage() override;

private:
    std::int32_t m_nStoredType[4] = {};
};

class MCPPFolderSetup : public MCOptionsPage {
    Q_OBJECT
public:
    explicit MCPPFolderSetup(QWidget* parent = nullptr);
    void OnOK() override;
    // Browse for the store (1742) or the vault (1003) folder; the change runs at once.
    void OnBrowseLocalStore();
    void OnBrowseTransferVault();

    MCEditDisabled* m_edLocalStore = nullptr;
    MCEditDisabled* m_edTransferVault = nullptr;

protected:
    void InitPage() override;

private:
    // The chosen folder, or empty after Cancel.
    QString BrowseFolder(const QString& start);
};

class MCPPOthers : public MCOptionsPage {
    Q_OBJECT
public:
    explicit MCPPOthers(QWidget* parent = nullptr);
    void OnOK() override;
    void OnUseTemplate();
    void OnUseDictionary();
    void OnSelectTemplate();
    void OnSelectDictionary();

    bool m_bUpsideDown = false;
    bool m_bSingleInstance = true;
    bool m_bCloseOldFiles = false;
    bool m_bUseSeriesTemplate = false;
    bool m_bUseExtDictionary = false;
    QString m_strTemplateFile;     // kept while the template is not used
    QString m_strDictionaryFile;   // kept while the dictionary is not used

    QCheckBox* m_chkSingleInstance = nullptr;
    QCheckBox* m_chkCloseOldFiles = nullptr;
    QCheckBox* m_chkUseDictionary = nullptr;
    QTextEdit* m_edDictionary = nullptr;
    QPushButton* m_btnDictionary = nullptr;
    QCheckBox* m_chkUseSizes = nullptr;
    QCheckBox* m_chkUseTemplate = nullptr;
    QTextEdit* m_edTemplate = nullptr;
    QPushButton* m_btnTemplate = nullptr;
    QCheckBox* m_chkUpsideDown = nullptr;
    QCheckBox* m_chkVideoDriver = nullptr;

protected:
    void InitPage() override;

private:
    // An existing file chosen in the data folder's sub-folder, or empty.
    QString ChooseFile(const QString& subFolder, const QString& extension, const QString& filter);
    static void ReloadDictionary(const QString& file);
};

class MCGeneralOptionsSheet : public QDialog {
    Q_OBJECT
public:
    explicit MCGeneralOptionsSheet(QWidget* parent = nullptr);
    int DoModal();
    // OK: checks every shown page, then each writes back; the sheet stays open on a bad value.
    void accept() override;

    QTabWidget* m_tabs = nullptr;
    MCPPAnnotations* m_pageAnnotations = nullptr;
    MCPPExtraWindows* m_pageExtraWindows = nullptr;
    MCPPFolderSetup* m_pageFolderSetup = nullptr;
    MCPPOthers* m_pageOthers = nullptr;
};
