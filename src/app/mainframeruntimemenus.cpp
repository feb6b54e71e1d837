// The menus the main frame fills at run time: the Custom Palettes sub-menu from the palette
// files, Utilities > External Tools from the tools list, and the commands behind them; the
// fan-out to the Level-Window and Color Scheme panes.
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <array>

#include "app/exttools.h"
#include "app/exttoolsdlg.h"
#include "app/mainframe.h"
#include "app/base/palettepanes.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "imaging/palettefile.h"
#include "platform/codepage.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"

using namespace vlshell;

namespace {

// Run-time items of one range: the ids that exist (401 for tools and presets). Custom palettes
// past 400 have no id of their own: theirs would reach into the tools' range.
constexpr int kRuntimeItems = kCmdExternalToolLast - kCmdExternalToolFirst + 1;
constexpr int kCustomPaletteItems = kCmdCustomPaletteLast - kCmdCustomPaletteFirst + 1;

// A through Z, then 1 to 9 and 0, each used once per sub-menu.
class MnemonicTable {
public:
    QString Label(const QString& text)
    {
        static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890");
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype k = letters.indexOf(text[i].toUpper());
            if (k < 0 || m_used[size_t(k)]) continue;
            m_used[size_t(k)] = true;
            return text.left(i) + QLatin1Char('&') + text.mid(i);
        }
        return text;
    }

private:
    std::array<bool, 36> m_used{};
};

// The first sub-menu of menu with exactly this text.
QMenu* SubMenu(QMenu* menu, const QString& text)
{
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == text) return a->menu();
    return nullptr;
}

QMenu* SubMenu(QMenu* root, const QStringList& path)
{
    QMenu* m = root;
    for (const QString& text : path) m = SubMenu(m, text);
    return m;
}

}  // namespace

void CMainFrame::LoadCustomPalettes()
{
    const QString folder = QStringLiteral("%1Palettes").arg(theApp.GetDataFolder());
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
        return;
    }
    LoadPaletteFolder(folder);
    if (IVLColorSchemePane* pane = GetColorSchemePane()) pane->FillPaletteCombo();
}

void CMainFrame::BuildCustomPalettesMenu(QMenu* menu)
{
    const int32_t count = GetCustomPaletteCount();
    if (count <= 0) return;
    QMenu* sub = SubMenu(menu, {QStringLiteral("&Image"), QStringLiteral("&Mode"), QStringLiteral("&Palettes"),
                                QStringLiteral("Custom &Palettes")});
    if (!sub) return;
    sub->clear();
    MnemonicTable mnemonics;
    for (int32_t k = 0; k < count; ++k) {
        MCCustomPalette palette;
        if (!GetCustomPalette(k, palette)) break;
        const QString label = mnemonics.Label(BytesToText(kAnsiCodePage, QByteArrayView(palette.name)));
        if (k < kCustomPaletteItems) {
            QAction* a = m_pRegistry->Action(kCmdCustomPaletteFirst + k);
            a->setText(label);
            sub->addAction(a);
        } else {
            QAction* a = sub->addAction(label);
            a->setEnabled(false);
        }
    }
}

void CMainFrame::BuildExternalToolsMenu(QMenu* menu)
{
    QMenu* sub = SubMenu(menu, {QStringLiteral("&Utilities"), QStringLiteral("E&xternal Tools")});
    if (!sub) return;
    sub->clear();
    const MCExtToolList tools = LoadExtTools(ExtToolsFilePath(theApp.GetDataFolder()));
    if (tools.empty()) {
        sub->addAction(m_pRegistry->Action(kCmdExternalToolsNotConfigured));
        return;
    }
    MnemonicTable mnemonics;
    for (size_t k = 0; k < tools.size() && k < size_t(kRuntimeItems); ++k) {
        QAction* a = m_pRegistry->Action(kCmdExternalToolFirst + int(k));
        a->setText(mnemonics.Label(tools[k].strTitle));
        sub->addAction(a);
    }
}

void CMainFrame::OnExternalTools()
{
    MCDlgExtTools dlg(this);
    dlg.DoModal();
    ReloadMenu(true);
}

void CMainFrame::OnRunExternalTool(int id)
{
    const MCExtToolList tools = LoadExtTools(ExtToolsFilePath(theApp.GetDataFolder()));
    const size_t k = size_t(id - kCmdExternalToolFirst);
    if (k < tools.size()) RunExtTool(tools[k]);   // a failure is not reported
}

void CMainFrame::OnRemoveCustomMasks()
{
    const QString folder = QStringLiteral("%1CustomMasks").arg(theApp.GetDataFolder());
    QDir().mkpath(folder);
    MCFileDialog dlg(true, QStringLiteral("cml"), QString(), MCFileDialog::kHideReadOnly | MCFileDialog::kAllowMultiSelect,
                     QStringLiteral("Custom Mask list (*.cml)|*.cml||"), this);
    dlg.m_strTitle = QStringLiteral("Remove custom mask(s)");
    dlg.m_strInitialDir = folder;
    if (dlg.DoModal() == IDOK) {
        // Only regular ".cml" files that lie in the folder itself: a typed path or a link
        // leading elsewhere deletes nothing.
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        for (const QString& path : dlg.GetPathNames()) {
            const QFileInfo info(path);
            if (info.isSymLink() || !info.isFile() || info.suffix().compare(QLatin1String("cml"), Qt::CaseInsensitive) != 0
                || info.canonicalPath() != canonicalFolder)
                continue;
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ReadOwner);
            QFile::remove(path);   // a file that cannot go stays without a message
        }
    }
    ReloadMenu(true);
}

void CMainFrame::BuildRuntimeMenuCommands()
{
    MCCommandMap& m = m_commands;
    m.On(kCmdExternalTools, [this] { OnExternalTools(); });
    m.OnRange(kCmdExternalToolFirst, kCmdExternalToolLast, [this](int id) { OnRunExternalTool(id); });
    m.On(kCmdRemoveCustomMasks, [this] { OnRemoveCustomMasks(); });
}

// ---------------------------------------------------------------------------------------------
IVLLevelWindowPane* CMainFrame::GetLevelWindowPane() const
{
    return dynamic_cast<IVLLevelWindowPane*>(GetPaneWindow(kPaneLevelWindow));
}

IVLColorSchemePane* CMainFrame::GetColorSchemePane() const
{
    return dynamic_cast<IVLColorSchemePane*>(GetPaneWindow(kPaneColorScheme));
}

void CMainFrame::ShowWindowLevel(int centre, int width)
{
    if (IVLLevelWindowPane* pane = GetLevelWindowPane()) pane->ShowWindowLevel(centre, width);
    // The popup windows' Level-Window panes, each in a dock of its window once attached.
    for (IVLSecondaryFrame* f : SecondaryFrames())
        if (QWidget* window = f->GetWindow())
            for (QDockWidget* dock : window->findChildren<QDockWidget*>())
                if (auto* pane = dynamic_cast<IVLLevelWindowPane*>(dock->widget())) pane->ShowWindowLevel(centre, width);
    ShowWindowLevelInSmallPanes();
}

void CMainFrame::SelectPaletteInPane(int palette)
{
    if (IVLColorSchemePane* pane = GetColorSchemePane()) pane->SelectPalette(palette);
}
