#pragma once
// The memory figures the opening dialogs show before anything is read: "Memory available:"
// from the application and "Memory required:" of the selection, both "%.2fMB". While the
// required figure is not below the available one it blinks on a 330 ms timer.
#include <QObject>
#include <QTimer>

class QLabel;

class MCMemoryIndicator : public QObject {
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 330;

    // Either label may be null (a dialog showing only one figure).
    MCMemoryIndicator(QLabel* required, QLabel* available, QObject* parent = nullptr);

    static QString FormatMB(double mb);

    // Reads MCAppShell::GetAvailableMemoryMB into the available text.
    void RefreshAvailable();
    double Available() const { return m_available; }

    // "Calculate memory required": off, the required text stays empty and a tick empties it.
    void SetCalculate(bool on) { m_bCalculate = on; }
    bool Calculate() const { return m_bCalculate; }

    // Shows the figure (empty when calculating is off) and starts blinking when it is at least
    // the available memory; a running blink stops first.
    void SetRequired(double mb);
    // A new selection: value 0, empty text, no blinking.
    void Clear();
    // Closing the dialog: no more ticks.
    void Stop() { m_timer.stop(); }

    double Required() const { return m_required; }
    bool IsBlinking() const { return m_timer.isActive(); }
    // One timer tick: the text reappears when empty and calculating is on, else it empties.
    // Tests call it in place of waiting.
    void Tick();
    QTimer& Timer() { return m_timer; }

private:
    QLabel* m_pRequired = nullptr;
    QLabel* m_pAvailable = nullptr;
    QTimer m_timer;
    double m_required = 0.0;
    double m_available = 0.0;
    bool m_bCalculate = true;
};
