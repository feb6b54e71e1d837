#pragma once
// A numeric edit with a drop-down arrow at one edge. The arrow, or Ctrl with the
// period key, opens a small popup with a horizontal track whose thumb picks a
// value of the control's range; the edit reports each change and the closing to
// its owner, which writes the number into the text itself.
#include <QLineEdit>
#include <QPointer>

class MCSliderPopup;

class MCSliderButton : public QLineEdit {
    Q_OBJECT
public:
    enum ButtonState { kNormal = 0, kPushed = 1, kInactive = 2 };

    explicit MCSliderButton(QWidget* parent = nullptr);
    ~MCSliderButton() override;

    // 0 the text is a number within the range, 1 outside it, 2 not a number
    // alone (also empty), 3 a lone "+" or "-".
    virtual int CheckValue();
    // Places the control (an empty rect keeps the geometry) with the arrow at the
    // left or right edge; the font follows the parent's. Always true.
    virtual bool Create(bool buttonLeft, const QString& text, const QRect& rect, QWidget* parent, int id);

    void ShowSlider();
    void DrawButton(int state);
    // The popup reports MSG_SLIDER_VALUE and MSG_SLIDER_CLOSED here.
    void OnSliderMessage(int message, int value);

    int GetButtonState() const { return m_nButtonState; }
    QRect GetButtonRect() const { return m_rcButton; }
    bool IsButtonLeft() const { return m_bButtonLeft; }
    int GetDlgCtrlID() const { return m_nID; }
    void SetDlgCtrlID(int id) { m_nID = id; }
    MCSliderPopup* GetPopup() const { return m_pPopup; }

    // Set by the owner directly.
    int m_nValue = 0;
    int m_nMinimum = 0;
    int m_nMaximum = 100;

signals:
    // MSG_SLIDER_VALUE while the thumb moves, MSG_SLIDER_CLOSED when the popup
    // closes; value is the new or final value, id the control's id.
    void sliderMessage(int message, int value, int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RecalcFrame();
    void ApplyColors();

    bool m_bButtonLeft = false;
    bool m_bPressed = false;
    int m_nButtonState = kNormal;
    QRect m_rcButton;
    int m_nID = 0;
    QPointer<MCSliderPopup> m_pPopup;
};

// The borderless 124 x 20 popup with a 100-pixel track and a triangular thumb.
// It deletes itself when it closes, always after telling its owner.
class MCSliderPopup : public QWidget {
    Q_OBJECT
public:
    explicit MCSliderPopup(MCSliderButton* owner);

    // Shows the popup with its top-left corner at the screen point topLeft.
    bool Create(const QPoint& topLeft, int value, int minimum, int maximum);
    void DrawSlider(int position);

    int GetValue() const { return m_nValue; }
    int GetThumbPosition() const { return m_nThumb; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Send(int message);

    MCSliderButton* m_pOwner;
    int m_nValue = 0;
    int m_nMinimum = 0;
    int m_nMaximum = 100;
    int m_nThumb = 0;
    int m_nStep = 1;
    bool m_bClosed = false;
};
