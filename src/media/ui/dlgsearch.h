#pragma once
// "Search for files" (by patient and study fields) and "Search in files for tag" (by one
// element's value): both walk a folder into an MCFileList and open or preview the files found.
#include "media/ui/filelist.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CDicomFile;
class CDicomTag;
class MCEditDisabled;
class MCEditTag;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

// What the two search dialogs share: folder, switches, list, status line and buttons.
class MCDlgSearchBase : public QDialog {
    Q_OBJECT
public:
    enum {
        IDC_FOLDER = 1100,
        IDC_BROWSE = 359,
        IDC_SUBDIRS = 1103,
        IDC_LOAD_ICONS = 1104,
        IDC_LIST = 1174,
        IDC_STATUS = 1407,
        IDC_SEARCH = 1092,
        IDC_PREVIEW = 1228,
        IDC_HELP = 1367,
    };

    int DoModal();

    // The Series Preview of one data set, modal over parent; set by the part that owns it.
    // Without it "Preview File..." stays disabled.
    static std::function<void(CDicomFile& file, QWidget* parent)> s_fnShowPreview;

    QString m_strFolder;
    QString m_strStatus;
    int m_bSearchSubdirs = 1;
    int m_bLoadIcons = 0;
    MCFileList* m_list = nullptr;

    MCEditDisabled* m_edtFolder = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QCheckBox* m_chkSubdirs = nullptr;
    QCheckBox* m_chkLoadIcons = nullptr;
    MCEditDisabled* m_edtStatus = nullptr;
    QPushButton* m_btnSearch = nullptr;
    QPushButton* m_btnOpen = nullptr;
    QPushButton* m_btnPreview = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnHelp = nullptr;

    void OnBrowse();
    void OnSearch();
    void OnOK();
    void OnCancel();
    void OnPreview();
    void OnLoadIcons();
    void OnClickList();

    // true: members from the controls; false: controls from the members.
    virtual void UpdateData(bool save);

protected:
    MCDlgSearchBase(QWidget* parent, int resource, const char* caption);
    // Builds the shared controls around the dialog's own (placed in criteria).
    void BuildLayout(QWidget* criteria);
    void OnInitDialog();
    // Widens the dialog so that every column of the list shows without scrolling.
    void FitListColumns();
    // The dialog's search over the list, with its criteria.
    virtual void RunSearch() = 0;
    virtual void OnInitButtons() = 0;
    virtual void OnFolderChosen() {}

    // Escape and the close box come here: during a search they only stop it.
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

    int m_nResource;
};

class MCDlgSearch : public MCDlgSearchBase {
    Q_OBJECT
public:
    enum {
        IDD = 158,
        IDC_PATIENT_NAME = 1102,
        IDC_PATIENT_ID = 1095,
        IDC_PHYSICIAN = 1096,
        IDC_STUDY_ID = 1097,
        IDC_DATE_FROM = 1098,
        IDC_DATE_TO = 1099,
    };
    explicit MCDlgSearch(QWidget* parent = nullptr);

    QString m_strPatientName, m_strPatientID, m_strPhysicianName, m_strStudyID, m_strDateFrom, m_strDateTo;
    QLineEdit* m_edits[6] = {};

    void UpdateData(bool save) override;

protected:
    void RunSearch() override;
    void OnInitButtons() override;
    void OnFolderChosen() override;
};

class MCDlgSearchForTag : public MCDlgSearchBase {
    Q_OBJECT
public:
    enum {
        IDD = 468,
        IDC_GROUP = 1405,
        IDC_ELEMENT = 1406,
        IDC_FROM_LIST = 1409,
        IDC_VALUE = 1158,
        IDC_EDIT_VALUE = 1404,
        IDC_CLEAR = 1004,
    };
    explicit MCDlgSearchForTag(QWidget* parent = nullptr);
    ~MCDlgSearchForTag() override;

    QString m_strValue;
    QString m_strGroup, m_strElement;
    uint16_t m_nGroup = 0;
    uint16_t m_nElement = 0;
    std::unique_ptr<CDicomTag> m_pTag;   // the element the value editor works on

    MCEditTag* m_edtGroup = nullptr;
    MCEditTag* m_edtElement = nullptr;
    QPushButton* m_btnFromList = nullptr;
    MCEditDisabled* m_edtValue = nullptr;
    QPushButton* m_btnValue = nullptr;
    QPushButton* m_btnClear = nullptr;

    void OnTagChange();
    void OnFromList();
    void OnValue();
    void EditSearchValue();
    void OnClear();
    void UpdateData(bool save) override;

protected:
    void RunSearch() override;
    void OnInitButtons() override;

private:
    void EnableTagButtons(bool valid);
    bool m_bSettingTag = false;
};
