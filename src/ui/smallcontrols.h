#pragma once
// Small reusable controls that dialogs embed: the read-only edit, the file-drop
// combo, the picture button that ignores the mouse, and the up-down arrows.
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// An edit painted in the button-face colour with the arrow cursor that never
// takes the keyboard focus, so it never shows a caret. Whether it is read-only
// is up to its owner.
class MCEditDisabled : public QLineEdit {
    Q_OBJECT
public:
    explicit MCEditDisabled(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyColors();
};

// Lets only an unsigned decimal number (digits and one point) be typed or pasted into edit,
// whatever the locale: the frame time and rate boxes take numbers only.
void AcceptDecimalNumbersOnly(QLineEdit* edit);

// A combo box that takes a file dropped on it. After a drop, a choice from its
// list or an edit of its text it emits command(ID_DROPFILES_CHANGED); the owner
// then reads the text. Enter ends the choice there and does not press the
// dialog's default button.
class MCDropFilesCombo : public QComboBox {
    Q_OBJECT
public:
    explicit MCDropFilesCombo(QWidget* parent = nullptr);
    // The owner switches file dropping on.
    void DragAcceptFiles(bool accept = true) { setAcceptDrops(accept); }
    // Takes the first of the dropped files, as a drop does.
    void DropFiles(const QStringList& paths);

signals:
    void command(int id);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Notify();
};

// A picture button that swallows clicks: the owner shows a bitmap in it.
class MCPreviewButton : public QPushButton {
    Q_OBJECT
public:
    explicit MCPreviewButton(QWidget* parent = nullptr);
    // The 128 x 128 picture shown while there is no thumbnail (drawn from the program's
    // resources; black without them).
    static QImage PlaceholderBitmap();
    void SetBitmap(const QPixmap& pixmap);
    QPixmap GetBitmap() const { return m_pixmap; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
};

// Up and down arrows beside a buddy edit. They do not write into the buddy:
// each click, and the arrow keys in the buddy, report the proposed change of
// position (-1 for up, +1 for down) and the owner applies it.
class MCUpDown : public QWidget {
    Q_OBJECT
public:
    explicit MCUpDown(QWidget* parent = nullptr);
    void SetBuddy(QWidget* buddy);
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void deltaPos(int change);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QWidget* m_buddy = nullptr;
};

// An edit with its up-down arrows at its right side, as an automatic buddy places them.
QHBoxLayout* EditWithSpin(QWidget* edit, QWidget* spin);

// Parses a whole text as an unsigned decimal number (surrounding spaces allowed,
// nothing else); false for empty text, other characters or values above max.
bool ParseUnsignedText(const QString& text, quint32* value, quint64 max = 0xFFFFFFFFull);
// The same for an optionally signed decimal number within the range of long.
bool ParseSignedText(const QString& text, long* value);
