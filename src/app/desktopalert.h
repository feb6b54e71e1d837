#pragma once
// A small notice in the desktop's lower right corner: a thin caption with a close button over one
// line of text, semi-transparent, that closes by itself. Owned by the window that shows it.
#include <QString>
#include <QWidget>

class QLabel;

class MCDesktopAlertWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTransparency = 200;      // of 255
    static constexpr int kCloseAfterMs = 5000;

    // Shows itself at once; deletes itself when it closes.
    MCDesktopAlertWnd(QWidget* owner, const QString& text, int closeAfterMs = kCloseAfterMs);

    QString Text() const;

private:
    QLabel* m_text = nullptr;
};
