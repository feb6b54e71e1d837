#include "media/ui/mediadialogs.h"

#include "app/opendocuments.h"
#include "app/shelldialogs.h"
#include "app/shellinterfaces.h"
#include "app/varlodicomapp.h"
#include "media/ui/dlgopendicomdirnew.h"
#include "media/ui/treedicomdirpane.h"

namespace {

// The application's DICOMDIR browser entry: the series-list variant for bNewStyle, the entry
// registered before (the tree variant) otherwise, and without one every series opened.
struct OpenDicomDirDispatch {
    std::function<void(const QString&, bool)> tree;
    void operator()(const QString& path, bool bNewStyle) const
    {
        if (bNewStyle)
            ShowOpenDicomDirNewDialog(path);
        else if (tree)
            tree(path, false);
        else
            OpenDicomDirWithoutBrowser(path);
    }
};

}  // namespace

void VLRegisterOpenDicomDirNew()
{
    auto& entry = theApp.Parts().showOpenDicomDirDialog;
    if (entry.target<OpenDicomDirDispatch>()) return;
    entry = OpenDicomDirDispatch{entry};
}

void VLRegisterMediaDialogs()
{
    VLRegisterDicomDirPane();
    // Last: it keeps the tree variant's entry, whenever that was set.
    VLRegisterOpenDicomDirNew();
}
