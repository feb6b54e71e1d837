#pragma once
// "Customize Information": the 13 information lines of the image view per modality.
#include <QDialog>
#include <QString>

#include "frame/cornertext.h"

class MCDetailsList;
class QComboBox;
class QLabel;
class QPushButton;
class QToolBar;

class MCDlgCustomizeInfo : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgCustomizeInfo(QWidget* parent = nullptr);
    int DoModal();
    // The start-up steps (done by DoModal and on first show).
    void OnInitDialog();

    // Control ids, also the controls' object names.
    enum { IDC_CLEAR = 1004, IDC_LIST = 1010, IDC_MODALITY = 1018, IDC_LABEL = 1022, IDC_TAG_LIST = 1463 };

    // The 13 lines of the section from the profile, or the defaults.
    void LoadDetails(const QString& section);
    void ReadDetails(const QString& section);
    // Writes all 13 keys of the section.
    void SaveDetails(const QString& section);
    // The lines from the list rows, by position, then SaveDetails.
    void StoreListIntoLines(const QString& section);
    void FillList();

    // Handlers, callable from tests.
    void OnModalityChanged();
    void OnMove(int command);
    void OnClear();
    void OnClickList();
    void OnDoubleClickList();
    void OnTagList();

    QComboBox* m_comboModality = nullptr;
    MCDetailsList* m_list = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_btnTagList = nullptr;
    QPushButton* m_btnClear = nullptr;
    QToolBar* m_toolbar = nullptr;
    QString m_strLabel = QStringLiteral("Modality: ");
    int m_nModality = 0;
    MCDetailLines m_lines;
    bool m_bChanged = false;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString SectionOf(int modalityIndex) const;
    int SelectedRow() const;

    bool m_bInitialized = false;
};
