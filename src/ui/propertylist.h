#pragma once
// A list of named properties, one per 20-pixel row: the name in a grey cell left
// of a movable divider, the value right of it, edited in place by a drop-down
// list, a text edit or a "..." button that opens a colour, font or file dialog.
// The owner owns the items and reads their values back when it closes.
#include <QFont>
#include <QListWidget>
#include <QString>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QPushButton;

class MCPropertyItem {
public:
    enum Kind { kChoice = 0, kText = 1, kColor = 2, kFont = 3, kFile = 4 };

    MCPropertyItem(const QString& name, const QString& value, int kind, const QString& choices = QString())
        : m_strName(name), m_strValue(value), m_nKind(kind), m_strChoices(choices)
    {
    }

    QString m_strName;
    QString m_strValue;
    int m_nKind;
    // Each drop-down entry followed by '|'; text after the last '|' is no entry.
    QString m_strChoices;
};

// The colour of an "RGB(r,g,b)" value, red in the low byte; black without "RGB".
// The parts are read after the "RGB" wherever it stands, each as a decimal number
// (0 when empty) of which the low 8 bits count.
uint32_t ParsePropertyColor(const QString& value);

class MCPropertyListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    static constexpr int kComboId = 712;
    static constexpr int kEditId = 713;
    static constexpr int kButtonId = 714;
    static constexpr int kDividerGrip = 5;     // pixels either side of the divider that start a drag
    static constexpr int kDividerMargin = 10;  // the divider stays this far inside the control
    static constexpr int kButtonWidth = 25;

    explicit MCPropertyListBox(QWidget* parent = nullptr);

    // Adds a row for item (not owned) and returns its index.
    int AddPropertyItem(MCPropertyItem* item);
    MCPropertyItem* GetPropertyItem(int row) const;

    int GetDivider() const { return m_nDivider; }
    int GetCurrentRow() const { return m_nCurrentRow; }
    bool IsTracking() const { return m_bTracking; }
    // The in-place editors, null until first used.
    QComboBox* ComboBox() const { return m_pCombo; }
    QLineEdit* Edit() const { return m_pEdit; }
    QPushButton* BrowseButton() const { return m_pButton; }

    // Paints one row; the first row painted sets the divider to half its width.
    void DrawItem(class QPainter* painter, const QRect& rect, const MCPropertyItem* item);
    // Opens the editor of the current row's kind over its value cell.
    void OnSelChange();
    // Runs the dialog of the current row's kind and writes the value on OK.
    void OnBrowse();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MCPropertyItem* CurrentItem() const;
    QRect ValueCell() const;
    void SetUpEditor(QWidget* editor, int id);   // the control id as object name, the editor font
    void ShowBrowseButton(const QRect& cell);
    void HideEditor(QWidget* editor);
    int ClampDivider(int x) const;
    bool NearDivider(int x) const { return x >= m_nDivider - kDividerGrip && x <= m_nDivider + kDividerGrip; }

    // The row the editors serve: set by each click; 1 before the first, as for a
    // list box of a dialog template taken over by the control.
    int m_nCurrentRow = 1;
    int m_nDivider = 0;
    bool m_bTracking = false;
    bool m_bClicking = false;   // between a button-down on a row and its release
    int m_nTrackTop = 0;
    int m_nTrackBottom = 0;
    int m_nLastX = 0;
    QFont m_font;
    QComboBox* m_pCombo = nullptr;
    QLineEdit* m_pEdit = nullptr;
    QPushButton* m_pButton = nullptr;
};
