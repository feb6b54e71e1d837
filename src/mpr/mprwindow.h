#pragma once
// The orthogonal MPR window: one open document as its current slice and the two planes through
// a point of it, run modal to the main window for the time of its command (MCDlgMPRStarter).
// MCDlgMPROperations asks the save, export and copy commands which plane to take.
#include <QDialog>
#include <functional>

#include "media/ui/dlgseriespickers.h"
#include "mpr/secondaryframe.h"

class MCInfoBar;
class MCViewMPR;
class QButtonGroup;
class QRadioButton;

namespace vlmpr {
constexpr int kCmdImportSeries = 33580;
constexpr int kCmdExportMPR = 33581;
constexpr int kCmdSaveMPR = 33582;
constexpr int kCmdCopyMPR = 33583;
constexpr int kCmdResetMPR = 33584;
constexpr int kCmdCopyAnnotatedMPR = 33586;
constexpr int kCmdCloseMPR = 33510;
constexpr int kCmdToggleLines = 33634;
constexpr int kCmdMPRHelp = 33635;
}  // namespace vlmpr

class MCFrameMPR : public MCSecondaryFrame, public IVLMPROwner {
    Q_OBJECT
public:
    static constexpr int kMainToolbar = 669;
    static constexpr int kToolColumn = 671;

    explicit MCFrameMPR(QWidget* parent = nullptr);
    ~MCFrameMPR() override;

    // IVLMPROwner / IVLSecondaryFrame
    QWidget* GetWindow() override { return this; }
    void SetDocument(MCDocument* document) override;

    MCViewMPR* MPRView() const;
    MCInfoBar* InfoBar() const { return m_pInfoBar; }

signals:
    // The window closed: its starter's loop ends.
    void finished();

protected:
    std::vector<IVLCommandTarget*> CommandRoute() override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Route;
    bool RouteCommand(int id);
    // The main frame stops fanning out to the window.
    void Unregister();

    MCInfoBar* m_pInfoBar = nullptr;
    std::unique_ptr<Route> m_pRoute;
};

// Runs the MPR window modal to the main window until it closes, then destroys it.
class MCDlgMPRStarter {
public:
    // 1 (IDOK) when the window ran, -1 when it could not be made.
    int DoModal(QWidget& host);
    MCFrameMPR* Frame() const { return m_pFrame; }
    // Runs inside the loop once the window shows; tests drive and close the window from it.
    std::function<void(MCFrameMPR&)> m_onShown;

private:
    QPointer<MCFrameMPR> m_pFrame;
};

// "Select MPR Image": the choice 0 "Left MPR Image", 1 "Right MPR Image" (hidden) or
// 2 "Left and Right MPR Image".
class MCDlgMPROperations : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 703;
    static constexpr int kLeft = 1692;
    static constexpr int kRight = 1693;
    static constexpr int kBoth = 1694;

    explicit MCDlgMPROperations(QWidget* parent = nullptr);

    // IDOK or IDCANCEL; the caption is m_strTitle.
    int DoModal();
    QRadioButton* Radio(int choice) const;

    QString m_strTitle = QStringLiteral("Select MPR Image");
    int m_nChoice = 0;

private:
    void OnInitDialog();
    void UpdateData(bool save);

    QButtonGroup* m_pGroup = nullptr;
};
