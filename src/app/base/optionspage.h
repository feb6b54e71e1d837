#pragma once
// The base of the options sheets' pages.
#include <QString>
#include <QWidget>

class QShowEvent;

// A page of the sheet: copy-in on first show, a value check and the write-back at OK.
class MCOptionsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Copies the options in the first time; later calls do nothing.
    void OnInitDialog();
    bool WasShown() const { return m_bShown; }
    // False (after telling the user) when a control holds a value OK must refuse.
    virtual bool Validate() { return true; }
    virtual void OnOK() = 0;
    // The control with that id (its object name), or null.
    QWidget* Control(int id) const;

protected:
    virtual void InitPage() = 0;
    void showEvent(QShowEvent* event) override;
    // Gives a control its id, by which tests and Control() find it.
    template <class W>
    static W* Named(W* widget, int id)
    {
        widget->setObjectName(QString::number(id));
        return widget;
    }

private:
    bool m_bShown = false;
};
