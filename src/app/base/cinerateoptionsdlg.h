#pragma once
// Cine Options: the frame time of cine playback, typed as milliseconds per frame or as
// frames per second, with the stored value to go back to and the "Update Header" switch.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class MCDlgCineOptions : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgCineOptions(QWidget* parent = nullptr);
    int DoModal();
    // OK: checks and writes back (reads the controls), then closes.
    void accept() override;
    // The start steps; run once, by DoModal or on first show.
    void OnInitDialog();
    QWidget* Control(int id) const;

    // Filled by the owner before the dialog runs; frame time and flag read back after OK.
    double m_dFrameTime = 0;           // milliseconds
    double m_dFramesPerSecond = 0;
    double m_dOriginalFrameTime = 0;   // the stored frame time
    bool m_bUpdateHeader = false;

    // Handlers, callable from tests.
    void OnModeChanged();
    void OnFrameTimeChanged();
    void OnFramesPerSecondChanged();
    void OnOriginalValue();

    QComboBox* m_cbMode = nullptr;
    QLineEdit* m_edFrameTime = nullptr;
    QLineEdit* m_edFps = nullptr;
    QCheckBox* m_chkUpdateHeader = nullptr;
    QPushButton* m_btnOriginal = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Both values rounded to two decimals and shown; the edit being typed in keeps its text.
    void ShowValues(QLineEdit* typing = nullptr);
    void UpdateOriginalButton();

    bool m_bInitialised = false;
    bool m_bShowing = false;
};
