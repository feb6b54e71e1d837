#pragma once
// The value editors: one modal dialog per value representation that shows an
// element's name and value, lets the value be edited through a filtering edit,
// checks it and leaves the result in its members. MakeEditedTag turns the result
// into the element that replaces the edited one.
#include "valueedit/filteredits.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class CDicomTag;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class MCDataExchange;

// The help text of a value representation ("AE" ... "UT", the number VRs);
// empty for a code without one.
QString VRHelpText(const QString& vr);

// The small read-only help window of the value editors.
class MCDlgHelp : public QDialog {
    Q_OBJECT
public:
    MCDlgHelp();
    int DoModal();
    QString m_strText;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class QPlainTextEdit* m_edit = nullptr;
};

// What every value dialog shares: the element, the VR check that ends the dialog
// with -1 before it is shown, the name label, Help, OK with validation.
class MCDlgTagBase : public QDialog {
    Q_OBJECT
public:
    // IDOK, IDCANCEL, or -1 without showing a window when there is no element or
    // its VR is not the dialog's.
    int DoModal();

    // The element that replaces the edited one after IDOK: a copy of it with the
    // result as value, the old VR and the pad of that VR. Text is encoded under
    // charset (the data set's specific character set).
    virtual std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const;

    CDicomTag* m_pTag = nullptr;   // not owned
    QString m_strTagName;
    const char* VR() const { return m_pszVR; }

protected:
    MCDlgTagBase(CDicomTag* tag, QWidget* parent, const char* vr, const char* caption);

    // Builds the standard frames: the name frame, then a frame holding content.
    // framed false: the name frame holds the content too (one-line PN).
    void BuildLayout(QWidget* content, bool framed = true, bool valueLabel = true);
    // Whether the dialog edits an element of this VR (its own code by default).
    virtual bool AcceptsVR(const QString& vr) const { return vr == QLatin1String(m_pszVR); }
    // The members from the element (after the VR check).
    virtual void FillFromTag() = 0;
    virtual void Exchange(MCDataExchange& dx) = 0;
    // The VR's checks after a successful exchange; false keeps the dialog open.
    virtual bool CheckValue() { return true; }
    virtual QWidget* FocusEdit() const = 0;

    bool UpdateData(bool saveAndValidate);
    void accept() override;
    void OnHelp();
    // The help dialog of the VR; the value edit gets the focus back afterwards.
    void ShowHelp();
    // The refused edit is selected and focused.
    void Refuse(QWidget* edit);

    // The value bytes decoded under charset (empty for none).
    QString DecodedValue(const QString& charset) const;

    QLabel* m_lblName = nullptr;
    const char* m_pszVR;
};

// The text VRs with one value text: AE, AS, CS, DA, DS, DT, LO, LT, SH, ST, TM, UI, UR, UT.
class MCDlgTagText : public MCDlgTagBase {
    Q_OBJECT
public:
    QString m_strValue;
    QString m_strCharset;
    QWidget* ValueEdit() const { return m_edit; }
    std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const override;

protected:
    // edit: the value edit (owned by the dialog); limit 0: none.
    MCDlgTagText(CDicomTag* tag, QWidget* parent, const char* vr, const char* caption, QWidget* edit, int limit,
                 const QString& charset = QString(), bool usesCharset = false);
    void FillFromTag() override;
    void Exchange(MCDataExchange& dx) override;
    QWidget* FocusEdit() const override { return m_edit; }

    QWidget* m_edit;
    int m_nLimit;
    bool m_bUsesCharset;
};

#define VL_TEXT_DIALOG(NAME)                                            \
    class NAME : public MCDlgTagText {                                   \
        Q_OBJECT                                                         \
    public:                                                              \
        explicit NAME(CDicomTag* tag, QWidget* parent = nullptr);        \
    }
#define VL_TEXT_DIALOG_CHARSET(NAME)                                                      \
    class NAME : public MCDlgTagText {                                                     \
        Q_OBJECT                                                                           \
    public:                                                                                \
        NAME(CDicomTag* tag, const QString& charset, QWidget* parent = nullptr);           \
    }

class MCDlgTagAE : public MCDlgTagText {
    Q_OBJECT
public:
    explicit MCDlgTagAE(CDicomTag* tag, QWidget* parent = nullptr);
protected:
    bool CheckValue() override;
};

class MCDlgTagAS : public MCDlgTagText {
    Q_OBJECT
public:
    explicit MCDlgTagAS(CDicomTag* tag, QWidget* parent = nullptr);
protected:
    bool CheckValue() override;
};

class MCDlgTagDA : public MCDlgTagText {
    Q_OBJECT
public:
    explicit MCDlgTagDA(CDicomTag* tag, QWidget* parent = nullptr);
protected:
    bool CheckValue() override;
};

// Each value of at most 16 characters.
class MCDlgTagDS : public MCDlgTagText {
    Q_OBJECT
public:
    explicit MCDlgTagDS(CDicomTag* tag, QWidget* parent = nullptr);
protected:
    bool CheckValue() override;
};

VL_TEXT_DIALOG(MCDlgTagCS);
VL_TEXT_DIALOG(MCDlgTagDT);
VL_TEXT_DIALOG(MCDlgTagTM);
VL_TEXT_DIALOG(MCDlgTagUI);
VL_TEXT_DIALOG(MCDlgTagUR);
VL_TEXT_DIALOG_CHARSET(MCDlgTagLO);
VL_TEXT_DIALOG_CHARSET(MCDlgTagLT);
VL_TEXT_DIALOG_CHARSET(MCDlgTagSH);
VL_TEXT_DIALOG_CHARSET(MCDlgTagST);
VL_TEXT_DIALOG_CHARSET(MCDlgTagUT);

#undef VL_TEXT_DIALOG
#undef VL_TEXT_DIALOG_CHARSET

class MCDlgTagAT : public MCDlgTagBase {
    Q_OBJECT
public:
    explicit MCDlgTagAT(CDicomTag* tag, QWidget* parent = nullptr);
    std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const override;

    QString m_strGroup, m_strElement;
    uint16_t m_wGroup = 0, m_wElement = 0;

protected:
    void FillFromTag() override;
    void Exchange(MCDataExchange& dx) override;
    bool CheckValue() override;
    QWidget* FocusEdit() const override;

private:
    MCEditHex* m_edGroup;
    MCEditHex* m_edElement;
};

class MCDlgTagIS : public MCDlgTagBase {
    Q_OBJECT
public:
    explicit MCDlgTagIS(CDicomTag* tag, QWidget* parent = nullptr);
    std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const override;
    QWidget* ValueEdit() const { return m_edit; }

    int32_t m_nValue = 0;

protected:
    void FillFromTag() override;
    void Exchange(MCDataExchange& dx) override;
    QWidget* FocusEdit() const override { return m_edit; }

private:
    MCEditFiltered* m_edit;
};

// Person's Name in five component fields.
class MCDlgTagPN : public MCDlgTagBase {
    Q_OBJECT
public:
    MCDlgTagPN(CDicomTag* tag, const QString& charset, QWidget* parent = nullptr);
    std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const override;

    QString m_strFamilyName, m_strGivenName, m_strMiddleName, m_strNamePrefix, m_strNameSuffix;
    QString m_strValue;   // the joined result
    QString m_strCharset;

protected:
    void FillFromTag() override;
    void Exchange(MCDataExchange& dx) override;
    bool CheckValue() override;
    QWidget* FocusEdit() const override;

private:
    MCEditFiltered* m_edits[5];
};

// Person's Name on one line.
class MCDlgTagPNSmall : public MCDlgTagBase {
    Q_OBJECT
public:
    MCDlgTagPNSmall(CDicomTag* tag, const QString& charset, QWidget* parent = nullptr);
    std::unique_ptr<CDicomTag> MakeResultTag(const QString& charset) const override;

    QString m_strName;
    QString m_strValue;
    QString m_strCharset;

protected:
    void FillFromTag() override;
    void Exchange(MCDataExchange& dx) override;
    bool CheckValue() override;
    QWidget* FocusEdit() const override;

private:
    MCEditFiltered* m_edit;
};

// The element that replaces dialog.m_pTag after IDOK (null before or without one).
std::unique_ptr<CDicomTag> MakeEditedTag(const MCDlgTagBase& dialog, const QString& charset);

// Helpers of the result: value becomes the text encoded under charset; trimmed of
// surrounding blanks, or only of trailing ones for LT, ST and UT, whose leading
// spaces are significant. An all-blank text is kept.
void SetTextValue(CDicomTag& tag, const QString& text, const QString& charset);
// The first width bytes of the value replaced by bytes; what follows is kept.
void ReplaceFirstValue(CDicomTag& tag, const QByteArray& bytes);
