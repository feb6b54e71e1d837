#pragma once
// The four-answer overwrite question of batch operations, the batch's memory of
// its answers, and the rescale choice of the 16-bit JPEG 2000 export.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;

enum class MCOverwriteAnswer { Yes, YesToAll, No, NoToAll };

// The question dialog over the active window with text ("Overwrite existing file\n%s?\n");
// closing it answers No.
MCOverwriteAnswer AskOverwriteQuestion(const QString& text);

class MCDlgQuestion : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgQuestion(QWidget* parent = nullptr);
    int DoModal();   // IDOK after Yes / Yes to all, IDCANCEL after No / No to all / Escape / close box

    QString m_strMessage;
    int m_bYes = 0;
    int m_bYesToAll = 0;
    int m_bNo = 1;
    int m_bNoToAll = 0;

    QPushButton* GetButton(int id) const;   // 1, 1603, 2 or 1601

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;   // Escape and the close box answer No

private:
    void Answer(int yes, int yesToAll, int no, int noToAll, bool ok);
    QLabel* m_text = nullptr;
    QPushButton* m_btnYes = nullptr;
    QPushButton* m_btnYesToAll = nullptr;
    QPushButton* m_btnNo = nullptr;
    QPushButton* m_btnNoToAll = nullptr;
};

// A batch's copy of the four answers, kept for one run so that "Yes to all"
// and "No to all" stop the questions.
class MCOverwritePrompt {
public:
    // The question shown for one existing file: fills the four answers. The
    // default shows an MCDlgQuestion with parent.
    using Asker = std::function<void(const QString& message, MCOverwritePrompt& answers)>;

    // prompt: the batch's overwrite-prompt option; format: the question with one
    // %s (or %1) for the path, e.g. "File %s exists! \nOverwrite existing file?".
    MCOverwritePrompt(bool prompt, const QString& format, QWidget* parent = nullptr);
    void SetAsker(Asker asker) { m_asker = std::move(asker); }

    // Whether the output file at path may be written (overwritten when it exists).
    bool MayWrite(const QString& path) { return MayWrite(path, path); }
    // The same with shown in the question in place of the path (a name relative to a folder).
    bool MayWrite(const QString& path, const QString& shown);

    int m_bYes = 0;
    int m_bYesToAll = 0;
    int m_bNo = 1;
    int m_bNoToAll = 0;

private:
    bool m_bPrompt;
    QString m_strFormat;
    QWidget* m_parent;
    Asker m_asker;
};

class MCDlgUseRescale : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgUseRescale(QWidget* parent = nullptr);
    int DoModal();
    int m_nRescale = 0;   // 0 keeps stored values, 1 applies slope and intercept

    QRadioButton* GetRadio(int index) const { return index ? m_radio1 : m_radio0; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QRadioButton* m_radio0 = nullptr;
    QRadioButton* m_radio1 = nullptr;
};
