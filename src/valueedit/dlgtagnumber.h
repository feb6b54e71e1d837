#pragma once
// The binary number editors: one dialog per number VR for a single value, the
// list of an element's values with edit, insert, delete and reordering, and the
// read-only list of the header views.
#include "valueedit/dlgtagvalue.h"

#include <QByteArray>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;

// Bytes per value of a number VR (SS, US 2; SL, UL, FL 4; FD, SV, UV 8); 0 for others.
int NumberWidth(const QString& vr);
// Bytes per value in the list of values: the number VRs and AT (4); 0 for others.
int ListValueWidth(const QString& vr);
// The list text of one value of width bytes: "%d" (UL as signed), FL and FD "%f", AT
// "%04X, %04X" of group and element.
QString NumberText(const QString& vr, const uint8_t* bytes);
// A list text read back into width bytes: empty 0; integers kept in the width;
// FL and FD as numbers (0 when the text is none).
QByteArray NumberBytes(const QString& vr, const QString& text);

// What the six single-value dialogs share: the value as little-endian bytes.
class MCDlgTagSingleNumber : public MCDlgTagBase {
    Q_OBJECT
public:
    // The value as little-endian bytes of the VR's width.
    virtual QByteArray ValueBytes() const = 0;
    std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const override;
    QWidget* ValueEdit() const { return m_edit; }

protected:
    MCDlgTagSingleNumber(CDicomTag* tag, QWidget* parent, const char* vr, const char* caption, bool decimal);
    QWidget* FocusEdit() const override { return m_edit; }
    MCEditFiltered* m_edit;
};

#define VL_NUMBER_DIALOG(NAME, TYPE, MEMBER)                                    \
    class NAME : public MCDlgTagSingleNumber {                                 \
        Q_OBJECT                                                               \
    public:                                                                    \
        explicit NAME(CDicomTag* tag, QWidget* parent = nullptr);              \
        QByteArray ValueBytes() const override;                                \
        TYPE MEMBER = 0;                                                       \
                                                                               \
    protected:                                                                 \
        void FillFromTag() override;                                           \
        void Exchange(MCDataExchange& dx) override;                            \
    }

VL_NUMBER_DIALOG(MCDlgTagFD, double, m_dValue);
VL_NUMBER_DIALOG(MCDlgTagFL, float, m_fValue);
VL_NUMBER_DIALOG(MCDlgTagSL, int32_t, m_lValue);
VL_NUMBER_DIALOG(MCDlgTagSS, int16_t, m_sValue);
VL_NUMBER_DIALOG(MCDlgTagUL, uint32_t, m_ulValue);
VL_NUMBER_DIALOG(MCDlgTagUS, int32_t, m_nValue);
VL_NUMBER_DIALOG(MCDlgTagSV, int64_t, m_llValue);
VL_NUMBER_DIALOG(MCDlgTagUV, uint64_t, m_ullValue);
#undef VL_NUMBER_DIALOG

// The single-value dialog of tag's VR, or null for a VR that has none.
std::unique_ptr<MCDlgTagSingleNumber> CreateNumberDialog(CDicomTag* tag, QWidget* parent);

// The values of a number or AT element, each edited in its VR's single-value dialog.
class MCDlgTagNumber : public MCDlgTagBase {
    Q_OBJECT
public:
    MCDlgTagNumber(CDicomTag* tag, QWidget* parent = nullptr);
    ~MCDlgTagNumber() override;
    std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const override;

    CDicomTag* m_pWorkTag = nullptr;   // owned copy; OK writes the new value into it
    QListWidget* m_list = nullptr;
    QToolBar* m_toolbar = nullptr;

    void OnClickList();
    void OnDblClkList();
    void OnEditValue();
    void OnInsertValue();
    void OnDeleteValue();
    void OnMoveFirst();
    void OnMoveUp();
    void OnMoveDown();
    void OnMoveLast();

protected:
    bool AcceptsVR(const QString& vr) const override;
    void FillFromTag() override;
    void Exchange(MCDataExchange&) override {}
    QWidget* FocusEdit() const override;
    void accept() override;

private:
    void UpdateButtons();
    void MoveSelected(int to);
    // Opens the VR's single-value dialog on bytes; true with the new bytes after OK.
    bool EditBytes(QByteArray* bytes);
    QListWidgetItem* MakeItem(const QByteArray& bytes) const;

    QPushButton* m_btnInsert = nullptr;
    QPushButton* m_btnDelete = nullptr;
};

class MCDlgTagNumberSmall : public QDialog {
    Q_OBJECT
public:
    MCDlgTagNumberSmall(CDicomTag* tag, QWidget* parent = nullptr);
    // -1 without an element of SS, US, SL, UL, FL, FD, IS or DS; else IDOK.
    int DoModal();
    void AddValue(const QString& text);

    CDicomTag* m_pTag;
    QString m_strTagName;
    QListWidget* m_list;

private:
    bool OnInitDialog();
    class QLabel* m_lblName;
};
