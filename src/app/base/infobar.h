#pragma once
// The series information bar at the top of a child frame (and of the 4D, MPR and comparison
// windows): one line about the attached series and a slider that selects its current frame.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

class IVLCommandTarget;
class MCDocument;
class QSlider;

class MCInfoBar : public QWidget {
    Q_OBJECT
public:
    explicit MCInfoBar(QWidget* parent = nullptr);
    ~MCInfoBar() override;

    // The window that gets command 31119 when the user moves the slider (the hosting frame).
    void SetCommandHost(IVLCommandTarget* host) { m_pHost = host; }
    void SetDocument(MCDocument* document);
    MCDocument* GetDocument() const { return m_pDocument; }
    static QString FormatSeriesInfo(MCDocument* document);
    // Stores and repaints only when the text differs.
    void SetText(const QString& text);
    QString GetText() const { return m_strText; }
    void UpdateSysColors();
    QSlider* Slider() const { return m_pSlider; }
    // Repaints asked for since construction (a changed text asks for one).
    int RepaintRequests() const { return m_nRepaintRequests; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kSliderWidth = 150;
    static constexpr int kBorder = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSliderValueChanged(int value);
    void OnSliderReleased();
    int TextHeightFor(int width) const;

    QFont m_font;
    QString m_strText;
    QSlider* m_pSlider = nullptr;
    QPointer<MCDocument> m_pDocument;
    IVLCommandTarget* m_pHost = nullptr;
    QColor m_clrBackground;
    bool m_bSettingSlider = false;
    int m_nRepaintRequests = 0;
};
