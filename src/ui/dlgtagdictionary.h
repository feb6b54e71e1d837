#pragma once
// "DICOM Tag Dictionary": lists the built-in dictionary rows, filters them by
// group, searches the descriptions, and in choosing mode returns a tag.
#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class MCDlgTagDictionary : public QDialog {
    Q_OBJECT
public:
    // mode 0 browses (a Close button, no OK); any other mode chooses a tag.
    explicit MCDlgTagDictionary(QWidget* parent = nullptr, int mode = 0);
    int DoModal();   // IDOK (the chosen tag is in m_nGroup, m_nElement) or IDCANCEL

    // Control ids, also the controls' object names.
    enum {
        IDC_FIND_NEXT = 33075,
        IDC_FIND_PREVIOUS = 33076,
        IDC_NOT_FOUND = 33096,
        IDC_NOT_FOUND_FRAME = 33095,
        IDC_GROUP = 33054,
        IDC_LIST = 33042,
        IDC_SHOW_ONLY_GROUP = 33201,
        IDC_SEARCH = 33015,
    };

    QPushButton* m_btnFindPrevious = nullptr;
    QPushButton* m_btnFindNext = nullptr;
    QLabel* m_txtNotFound = nullptr;
    QFrame* m_frmNotFound = nullptr;
    QComboBox* m_cmbGroup = nullptr;
    QPushButton* m_btnOK = nullptr;
    QTableWidget* m_list = nullptr;

    int m_bShowOnlyGroup = 0;
    QString m_strSearch;
    // The result; preset by a caller to select that tag when the list opens.
    uint16_t m_nGroup = 0xFFFF;
    uint16_t m_nElement = 0xFFFF;
    int m_nMode = 0;

    QCheckBox* m_chkShowOnlyGroup = nullptr;
    QLineEdit* m_editSearch = nullptr;
    QPushButton* m_btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void FillList();
    void OnClickList();
    void OnShowOnlyGroup();
    void OnSearchChanged();
    void Find(bool down);
    void OnOK();
    void SelectRow(int row);
    void UpdateOK();
    void ShowNotFound(bool show);
    int SelectedRow() const;

    bool m_bInitialized = false;
};
