#pragma once
// Help > About: the program's name, version and notices.
#include <QDialog>

class QPlainTextEdit;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // The notices of the read-only text box, each part followed by an empty line.
    static QString NoticeText();

private:
    QPlainTextEdit* m_pNotices = nullptr;
};
