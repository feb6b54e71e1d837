/*
 * Fills the empty slots of the main window's factory table with lambdas that build or run the mpr
 * windows, so the table's users reach them without naming their classes.
 */
#include "mpr/secondarywindows.h"

#include "app/base/secondaryframes.h"
#include "mpr/comparewindow.h"
#include "mpr/extrawindow.h"
#include "mpr/frame4d.h"
#include "mpr/localizerwindow.h"
#include "mpr/mprwindow.h"

void VLRegisterSecondaryWindows()
{
    MCSecondaryWindowFactories& f = VLSecondaryWindowFactories();
    // The test for an empty slot also means that a second call changes nothing.
    if (!f.createLocalizer) f.createLocalizer = [] { return std::make_unique<MCFrameLocalizer>(); };
    if (!f.createExtra) f.createExtra = [](int index) { return std::make_unique<MCFrameExtra>(index); };
    if (!f.runComparison)
        f.runComparison = [](QWidget& host) {
            // A fresh starter per run, destroyed when DoModal returns, so it carries no state over
            // to the next run.
            MCDlgComparisonStarter starter;
            starter.DoModal(host);
        };
    if (!f.runMultiSeries)
        f.runMultiSeries = [](QWidget& host) {
            MCDlg4DStarter starter;
            starter.DoModal(host);
        };
    if (!f.runOrthoMPR)
        f.runOrthoMPR = [](QWidget& host) {
            MCDlgMPRStarter starter;
            starter.DoModal(host);
        };
}
