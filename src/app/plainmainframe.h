#pragma once
// The main window used while no main frame part is linked into the program: a plain
// window that says what it is, offers Exit and About, and takes the hand-overs.
#include <QMainWindow>
#include <memory>

#include "app/base/shellinterfaces.h"

class QLabel;

class MCPlainMainFrame : public IVLMainFrame {
public:
    MCPlainMainFrame();
    ~MCPlainMainFrame() override;

    bool LoadFrame() override;
    QWidget* GetWindow() override;
    void ShowMaximizedAtStartUp() override;
    void BringToFront() override;
    bool SendCommand(int id) override;
    void PostCommand(int id) override;
    void OpenHandedOverFile(const QString& path) override;

private:
    void NoteRequest(const QString& text);

    std::unique_ptr<QMainWindow> m_window;
    QLabel* m_pText = nullptr;
    QStringList m_requests;
};
