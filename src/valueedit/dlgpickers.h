/*
 * Declares six modal Qt dialogs that keep their choices in public members, so a result stays
 * readable after the window has closed. The three simple pickers pair a combo box with a table
 * number and its description. The pixel dialog holds image format numbers next to the combo
 * indexes, and the insert dialog holds one tag as text and as numbers. DoModal is the entry point
 * of each of them, and the accept overrides stand between the OK action and the closing of the
 * window.
 */
#pragma once
// The pickers of coded values and the Insert Tag dialogs. They take no element:
// the caller presets the members, runs DoModal and reads them after IDOK.
#include <QDialog>
#include <QString>

#include <cstdint>

// Forward declarations are enough here because the classes below hold only pointers to these
// types; code that uses the widgets needs the full headers.
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class MCEditTag;

class MCDlgTagSex : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgTagSex(QWidget* parent = nullptr);
    int DoModal();
    int m_nSex = 0;   // 0 not specified, 1 male, 2 female, 3 other
    QString m_strDescription;
    // Has no initializer, so the pointer is indeterminate until the constructor sets it.
    QComboBox* m_combo;

private:
    void OnSelChange();
    QLabel* m_label;
};

class MCDlgTagModality : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgTagModality(QWidget* parent = nullptr);
    int DoModal();
    int m_nModality = 0;   // number of a modality table row; 0 none
    QString m_strDescription;
    QComboBox* m_combo;

private:
    void OnSelChange();
    QLabel* m_label;
};

class MCDlgTagTransferSyntax : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgTagTransferSyntax(QWidget* parent = nullptr);
    // IDOK with m_strUID; IDCANCEL after Cancel or OK with nothing selected.
    int DoModal();
    // Here -1 stands for no row, unlike the 0 of m_nModality, so a test for "nothing chosen"
    // cannot be shared between the two.
    int m_nSyntax = -1;   // transfer syntax table row, -1 none
    QString m_strDescription;
    QString m_strUID;
    bool m_bAllowRLE = true;
    bool m_bAllowJPEGLossless = true;
    QComboBox* m_combo;

protected:
    void accept() override;

private:
    void OnSelChange();
    QLabel* m_label;
};

class MCDlgPixelModule : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgPixelModule(QWidget* parent = nullptr);
    int DoModal();

    int32_t m_nBitsAllocated = 0, m_nBitsStored = 0, m_nHighBit = 0, m_nSamplesPerPixel = 0;
    int32_t m_nPixelRepresentation = 0, m_nPlanarConfiguration = 0;
    QString m_strPhotometric;
    // Combo positions, separate from the values above; -1 is also what QComboBox reports when
    // nothing is selected.
    int m_nBitsAllocatedIndex = -1, m_nBitsStoredIndex = -1, m_nSamplesIndex = -1;
    int m_nPhotometricIndex = -1, m_nPixelRepresentationIndex = -1, m_nPlanarIndex = -1;
    int m_nHighBitValue = 0;

    QComboBox *m_cbBitsAllocated, *m_cbBitsStored, *m_cbSamples, *m_cbPhotometric, *m_cbPixelRepresentation,
        *m_cbPlanar;
    QLineEdit* m_edHighBit;

    void OnBitsAllocatedChanged();
    void OnSamplesChanged();
    void OnBitsStoredChanged();

protected:
    // QDialog::accept is virtual, and the dialog closes as accepted only when an override passes
    // the call on to it.
    void accept() override;

private:
    void OnInitDialog();
    void UpdateData(bool save);
    bool m_bExchanging = false;
};

class MCDlgTagInsert : public QDialog {
    Q_OBJECT
public:
    MCDlgTagInsert();
    int DoModal();
    QString m_strGroup, m_strElement, m_strVR, m_strDescription;
    // Numeric form of the tag held as text in the line above; each half of a DICOM tag is 16 bits
    // wide.
    uint16_t m_wGroup = 0, m_wElement = 0;

    MCEditTag* m_edGroup;
    MCEditTag* m_edElement;
    QLineEdit* m_edVR;
    QPushButton* m_btnOK;
    QLabel* m_label;

    void OnTagChanged();
    void OnVRChanged();
    void OnFromList();

protected:
    void accept() override;

private:
    void ApplyRow(int group, int element, bool fromList);
    void UpdateData(bool save);
    bool m_bExchanging = false;
};

class MCDlgSQSize : public QDialog {
    Q_OBJECT
public:
    MCDlgSQSize();
    int DoModal();
    int m_nSize = 0;   // 0 explicit, 1 undefined

protected:
    void accept() override;

private:
    QButtonGroup* m_group;
};
