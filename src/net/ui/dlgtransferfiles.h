#pragma once
// "Transfer Files": the progress window of a foreground transfer, a series line and a file line,
// each a text over a bar, and Cancel. Its user sets the bars and texts, writes them with
// UpdateData(false), pumps messages between steps, tests m_bCancel and destroys the window.
// Window-modal to its parent, so that while the transfer pumps messages the user can neither
// start another command nor close what is being sent.
#include "ui/dlgwait.h"

#include <QProgressBar>
#include <QPushButton>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class MCDlgTransferFiles : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 738;
    static constexpr int kSeriesText = 1580;
    static constexpr int kSeriesBar = 1633;
    static constexpr int kFileText = 1442;
    static constexpr int kFileBar = 1168;

    explicit MCDlgTransferFiles(QWidget* parent = nullptr);

    // Shows the window over parent (null: the shell's main window).
    bool Create(QWidget* parent = nullptr);
    void DestroyWindow();
    // false: the texts into the controls.
    void UpdateData(bool bSaveAndValidate = true);
    void OnCancel();
    QPushButton* GetCancelButton() const { return m_btnCancel; }

    int m_bCancel = 0;
    QString m_strSeriesText;
    QString m_strFileText;
    MCProgressCtrl m_progressSeries;
    MCProgressCtrl m_progressFile;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_lblSeries = nullptr;
    QLabel* m_lblFile = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
