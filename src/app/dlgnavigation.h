#pragma once
// The Navigation pane: a zoom slider (25 to 800 %) with "-" and "+" buttons over the navigator
// thumbnail of the pane's document.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/base/mdidocument.h"

class CMainFrame;
class MCBtnNavigator;
class MCNavigatorSource;
class QPushButton;
class QSlider;

class MCDlgNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinZoom = 25;
    static constexpr int kMaxZoom = 800;
    static constexpr int kStep = 10;
    static constexpr int kMargin = 7;   // the navigator's distance from the right and bottom edges

    // host: the main frame whose zoom combo shows the pane's changes; null leaves it out.
    MCDlgNavigation(CMainFrame* host, QWidget* parent = nullptr);
    ~MCDlgNavigation() override;

    // The pane's and the navigator's document (or none); the zoom shown becomes its view's.
    void SetDocument(MCDocument* document);
    MCDocument* GetDocument() const { return m_pDocument; }
    // Shows factor (1.0 = 100 %) on the slider.
    void ShowZoom(double factor);
    // Invalidates the navigator thumbnail.
    void RedrawNavigator(bool bErase);

    // The pane's steps, as its controls run them.
    void OnSliderScroll();
    void OnMinus();
    void OnPlus();

    int m_nZoom = 100;   // percent, exchanged with the slider position

    QSlider* Slider() const { return m_slider; }
    QPushButton* MinusButton() const { return m_minus; }
    QPushButton* PlusButton() const { return m_plus; }
    MCBtnNavigator* Navigator() const { return m_navigator; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPercent(int percent);
    void ApplyZoom(int percent);
    void PlaceNavigator();

    CMainFrame* m_pHost;
    QPointer<MCDocument> m_pDocument;
    std::unique_ptr<MCNavigatorSource> m_pSource;
    QSlider* m_slider = nullptr;
    QPushButton* m_minus = nullptr;
    QPushButton* m_plus = nullptr;
    MCBtnNavigator* m_navigator = nullptr;
};
