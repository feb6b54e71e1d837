#pragma once
// The HEX Editor: any file's bytes (file mode) or one element's value (tag mode, editable or
// for viewing) in the hex editor window, with a data inspector of the bytes at the caret.
#include "platform/recentlist.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class MCDropFilesCombo;
class MCListCtrl;
class MCWndHexEditor;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Add Bytes: how many zero bytes to insert.
class MCDlgAddBytes : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgAddBytes(QWidget* parent = nullptr);
    int DoModal();

    uint32_t m_nBytes = 0;
    QLineEdit* m_edit;

protected:
    void accept() override;
};

// The hex tools' Browse...: an open dialog over the main window (else the dialog) starting at
// current; the chosen file becomes the combo's entry of exactly that path (added when missing).
// False on Cancel.
bool BrowseFileIntoCombo(QComboBox* combo, const QString& current, QWidget* dialog);

class MCDlgHexEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 34428;

    MCDlgHexEditor(QWidget* parent, bool tagMode, bool editable);
    ~MCDlgHexEditor() override;

    // Tag mode, before DoModal: a copy of the element's value bytes becomes the buffer.
    void SetData(const uint8_t* bytes, uint64_t length);
    // IDOK, IDCANCEL, or -1 when the hex window cannot be made.
    int DoModal();
    // Runs the initialisation first, as DoModal does.
    int exec() override;

    bool m_bTagMode;
    bool m_bEditable;
    MCRecentList m_recent{QStringLiteral("Recent HEX File")};
    QString m_strPath;
    // The edited bytes, a VLAlloc block shared with the hex window (which shows it directly).
    uint8_t* m_pBuffer = nullptr;
    uint64_t m_nBufferLength = 0;
    MCWndHexEditor* m_wndHex;
    MCDropFilesCombo* m_comboFile;
    MCListCtrl* m_listInspector;
    QString m_strSize = QStringLiteral("Size : 0");
    QString m_strCaption;

    // The help context of the mode.
    int HelpContext() const;

    void OpenFile();
    void OnBrowse();
    void OnReload();
    void OnDelete();
    void OnAddBytes();
    void OnCalculator();
    void OnExport();
    void OnLoadFromFile();
    void OnHelp();
    // The inspector's values for the bytes at the caret.
    void UpdateInspector();

protected:
    void accept() override;

private:
    bool OnInitDialog();
    void UpdateData();
    void FreeBuffer();
    void TakeWindowData();
    void SetSizeText();
    void EnableDataButtons(bool enable);
    void FillCombo();
    // Puts a button of the bottom row into one of its five places (0 to 4).
    void PlaceButton(QPushButton* button, int place);
    QPushButton* Button(int id) const;
    void FocusHex();

    QLabel* m_lblFile;
    QLabel* m_lblCaption;
    QLabel* m_lblSize;
    QGridLayout* m_buttonRow;
    bool m_bInitialised = false;
};
