#pragma once
// The face and size combos of the annotation and measurement fonts, and the
// preview tip that shows the face highlighted in the open face list.
#include <QComboBox>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class MCFontCombo;

// A small pop-up owned by the face combo that shows "This is a preview text"
// in one face.
class MCFontTip : public QWidget {
    Q_OBJECT
public:
    static const char* const kPreviewText;
    explicit MCFontTip(QWidget* owner = nullptr);
    bool Create(QWidget* owner);
    // Shows the tip at a screen point in face; the same face again leaves it in place.
    void ShowTip(const QPoint& screenPos, const QString& face);
    QString GetFace() const { return m_strFace; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strFace;
    QFont m_font;
};

// Lists the outline (scalable) faces of the system, each drawn in its own face
// with the outline-font mark. Closing the list hands the chosen face to the
// current tool and gives the focus back to the main window.
class MCFontCombo : public QComboBox {
    Q_OBJECT
public:
    explicit MCFontCombo(QWidget* parent = nullptr);
    ~MCFontCombo() override;

    void FillFonts();
    void SelectFace(const QString& face);
    bool m_bShowTip = true;

    MCFontTip* GetTip() const { return m_tip; }
    // The close-up and preview-timer steps, run by the control itself.
    void OnCloseUp();
    void OnTimer();

    void hidePopup() override;

    // The 15 x 12 outline-font mark drawn in front of every face.
    static QPixmap OutlineMark();

private:
    QPointer<MCFontTip> m_tip;
    QTimer m_timer;
};

// Point sizes as decimal texts that the owner adds. Closing the list hands the
// chosen size to the current tool and gives the focus back to the main window.
class MCSizeCombo : public QComboBox {
    Q_OBJECT
public:
    explicit MCSizeCombo(QWidget* parent = nullptr);
    void SelectSize(int size);
    void LimitText(int length);
    void OnCloseUp();
    void hidePopup() override;

    // An entry's text as a size: empty reads 0; false when it is not a whole number.
    static bool EntrySize(const QString& text, int* size);
};
