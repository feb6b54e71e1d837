#pragma once
// The wait and progress dialogs that long operations on the UI thread show while
// they pump messages. The object and its window live apart: the caller owns the
// object (usually on its stack), Create() makes the window, DestroyWindow() (or
// the object's destructor) ends it. Cancel only sets a flag; the window never
// closes itself, the caller's loop notices the flag and destroys it.
// QPointer needs the whole classes it points to.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>

// The caller's handle on a progress bar of a wait dialog. It keeps range and
// position itself, so it may be driven before the window exists or after it died.
class MCProgressCtrl {
public:
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const { lower = m_lower; upper = m_upper; }
    int SetPos(int pos);      // clamped to the range; returns the previous position
    int GetPos() const { return m_pos; }
    int SetStep(int step);    // returns the previous step
    int StepIt();             // advances by the step, starting over past the upper bound; returns the previous position

    void Attach(QProgressBar* bar);
    QProgressBar* GetBar() const { return m_bar; }

private:
    void Push();
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    int m_step = 10;
    QPointer<QProgressBar> m_bar;
};

class MCWaitDialogBase {
public:
    MCWaitDialogBase() = default;
    virtual ~MCWaitDialogBase();
    MCWaitDialogBase(const MCWaitDialogBase&) = delete;
    MCWaitDialogBase& operator=(const MCWaitDialogBase&) = delete;

    // Builds the window over parent (null: the shell's main window, if any) and
    // shows it modal to that window unless the dialog starts hidden. False when
    // a window exists already.
    bool Create(QWidget* parent = nullptr);
    void DestroyWindow();
    bool HasWindow() const { return !m_window.isNull(); }
    QDialog* GetWindow() const { return m_window; }

    void SetWindowText(const QString& caption);
    void ShowWindow(bool show = true);
    // false: the members into the controls; true: nothing to read back (texts only).
    void UpdateData(bool bSaveAndValidate = true);

protected:
    friend class MCWaitWindow;
    virtual void BuildControls(QDialog* window) = 0;
    virtual void PushData() = 0;
    virtual void OnCancel() {}
    virtual bool VisibleOnCreate() const { return true; }
    virtual bool HasSystemMenu() const { return false; }
    static QLabel* MakeText(QWidget* parent, int lines, bool centred);
    static QProgressBar* MakeBar(QWidget* parent);

    QPointer<QDialog> m_window;
};

class MCDlgWait : public MCWaitDialogBase {
public:
    MCDlgWait();
    ~MCDlgWait() override;
    QString m_strMessage;

protected:
    void BuildControls(QDialog* window) override;
    void PushData() override;

private:
    QPointer<QLabel> m_text;
};

class MCDlgWaitProgress : public MCWaitDialogBase {
public:
    MCDlgWaitProgress();
    ~MCDlgWaitProgress() override;
    MCProgressCtrl m_progress;
    QString m_strMessage;

protected:
    void BuildControls(QDialog* window) override;
    void PushData() override;

private:
    QPointer<QLabel> m_text;
};

class MCDlgWaitCancel : public MCWaitDialogBase {
public:
    MCDlgWaitCancel();
    ~MCDlgWaitCancel() override;
    // Ignored once the caller's flag is set.
    void SetMessage(const QString& text);
    QPushButton* GetCancelButton() const { return m_btnCancel; }

    MCProgressCtrl m_progress;
    QString m_strMessage;
    int* m_pCancelFlag = nullptr;   // the caller's flag, set before the first step

protected:
    void BuildControls(QDialog* window) override;
    void PushData() override;
    void OnCancel() override;

private:
    QPointer<QLabel> m_text;
    QPointer<QPushButton> m_btnCancel;
};

class MCDlgWaitCancel2 : public MCWaitDialogBase {
public:
    MCDlgWaitCancel2();
    ~MCDlgWaitCancel2() override;
    void SetMessage1(const QString& text);
    void SetMessage2(const QString& text);
    QPushButton* GetCancelButton() const { return m_btnCancel; }

    MCProgressCtrl m_progress1;
    MCProgressCtrl m_progress2;
    QString m_strMessage1;
    QString m_strMessage2;
    int m_bCancelled = 0;

protected:
    void BuildControls(QDialog* window) override;
    void PushData() override;
    void OnCancel() override;

private:
    QPointer<QLabel> m_text1;
    QPointer<QLabel> m_text2;
    QPointer<QPushButton> m_btnCancel;
};

class MCDlgWaitForDICOMDIR : public MCWaitDialogBase {
public:
    MCDlgWaitForDICOMDIR();
    ~MCDlgWaitForDICOMDIR() override;
    QPushButton* GetCancelButton() const { return m_btnCancel; }

    MCProgressCtrl m_progress1;
    MCProgressCtrl m_progress2;
    QString m_strText1;
    QString m_strText2;
    QString m_strCaption;
    int m_bCancelled = 0;

protected:
    void BuildControls(QDialog* window) override;
    void PushData() override;
    void OnCancel() override;
    bool VisibleOnCreate() const override { return false; }
    bool HasSystemMenu() const override { return true; }

private:
    QPointer<QLabel> m_text1;
    QPointer<QLabel> m_text2;
    QPointer<QPushButton> m_btnCancel;
};

// The modeless "Please wait..." box with a Cancel button of the folder search.
// Cancel sets the owner's flag and hides the box; the owner still destroys it.
class MCDlgCancel : public MCWaitDialogBase {
public:
    MCDlgCancel();
    ~MCDlgCancel() override;
    QPushButton* GetCancelButton() const { return m_btnCancel; }
    int* m_pCancelFlag = nullptr;

protected:
    void BuildControls(QDialog* window) override;
    void PushData() override {}
    void OnCancel() override;

private:
    QPointer<QPushButton> m_btnCancel;
};
