// Series replacement and DICOMDIR navigation of the document: a series of a
// DICOMDIR loaded into it, its title and path name, the patient, study and
// series commands over the document's own DICOMDIR, and Open Scout File.
#include "document/varlodicomdoc.h"
#include "ui/waitcursor.h"

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "dicom/dicomfile.h"
#include "document/dlgopenscout.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "media/dicomdir.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "app/base/filedialog.h"
#include "view/varlodicomview.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <new>

namespace {

constexpr int kCmdOpenScoutFile = 33515;
// Titles and path names made from patient text stay this short.
constexpr int kTitleLength = 128;

CDicomDirPatient* PatientAt(const CDicomDir& dir, uint64_t p)
{
    // Returns null for a position past the end. The comparison is made in 64 bits before the
    // narrowing to size_t, so a large position cannot wrap into a valid one.
    return p < dir.m_patients.size() ? dir.m_patients[size_t(p)] : nullptr;
}

CDicomDirStudy* StudyAt(const CDicomDir& dir, uint64_t p, uint64_t s)
{
    const CDicomDirPatient* patient = PatientAt(dir, p);
    // A missing patient gives null as well, so callers need only one check for both levels.
    return patient && s < patient->m_studies.size() ? patient->m_studies[size_t(s)] : nullptr;
}

size_t StudyCount(const CDicomDir& dir, uint64_t p)
{
    const CDicomDirPatient* patient = PatientAt(dir, p);
    return patient ? patient->m_studies.size() : 0;
}

size_t SeriesCount(const CDicomDir& dir, uint64_t p, uint64_t s)
{
    // Counts 0 when the patient or the study does not exist, which makes the "next" rules below
    // fail without a separate test.
    const CDicomDirStudy* study = StudyAt(dir, p, s);
    return study ? study->m_series.size() : 0;
}

// The nine characters a file name cannot hold on the original platform.
QString WithoutNameCharacters(QString text)
{
    // Each such character becomes a space, so the length stays the same: "a/b:c" turns into "a b
    // c".
    for (QChar& c : text)
        if (QStringLiteral("\\/:<>*\"?|").contains(c))
            c = ' ';
    return text;
}

}  // namespace

// ---- finishing a loaded series -------------------------------------------------------------

QString SeriesTitle(const MCImageSet& set)
{
    // Without a selected series the title is empty. A series of one image takes that image's file
    // name; a longer one is named after the patient, followed by a description if there is one.
    const CDicomDirSeries* series = set.m_DicomDir.GetSelectedSeries();
    if (!series)
        return QString();
    if (series->GetImageCount() == 1)
        return series->GetImageFileName(0);
    QString title = series->GetPatientName();
    const QString description = series->GetDescription();
    const QString study = series->GetStudyDescription();
    // Trimming serves only the test for blank text; the description is appended untrimmed. With
    // patient "A", a blank series description and study "Chest" the title is "A - Chest", and with
    // both blank it is just "A".
    if (!description.trimmed().isEmpty())
        title += QStringLiteral(" - ") + description;
    else if (!study.trimmed().isEmpty())
        title += QStringLiteral(" - ") + study;
    // Patient text from a file: no separators, control characters or leading dots.
    return SafeNameComponent(title, kTitleLength);
}

// Runs the finishing steps of a loaded series in the given order (1 to 7).
static void FinishLoadedSeries(CVarloDICOMDoc& doc, std::initializer_list<int> steps)
{
    // The caller chooses the order, with one constraint: step 4 builds the path name from the
    // title, so step 3 has to come before it.
    MCImageSet& set = doc.m_ImageSet;
    for (int step : steps) {
        switch (step) {
        case 1: {
            MCImage* image = set.GetFrameImageAt(0);
            // The starting wand tolerance follows the first image: 100 for 16-bit pixels without a
            // colour palette, 10 for everything else, including a missing image.
            doc.m_nWandTolerance = image && image->GetBitsPerPixel() == 16 && !image->HasColorPalette() ? 100 : 10;
            break;
        }
        case 2:
            set.ShareWindowLevelLimits();
            break;
        case 3:
            doc.SetTitle(SeriesTitle(set));
            break;
        case 4:
            // A document that already has a path name keeps it; only an empty one is filled from
            // the series' root folder and the cleaned title.
            if (doc.GetPathName().isEmpty()) {
                const CDicomDirSeries* series = set.m_DicomDir.GetSelectedSeries();
                const QString root = series ? series->GetRootFolder() : set.m_DicomDir.GetFolder();
                doc.SetPathName(root + WithoutNameCharacters(SafeNameComponent(doc.GetTitle(), kTitleLength)));
            }
            break;
        case 5:
            doc.BuildThumbnails();
            if (CVarloDICOMView* view = doc.GetDicomView())
                view->ResetView(true);
            break;
        case 6:
            doc.ResetColors();
            break;
        case 7:
            // The DICOMDIR tree pane is not part of the main frame yet; the lists and the
            // active document are.
            if (IVLFrameShell* main = VLFrameShell()) {
                main->RebuildDocumentLists();
                main->SetActiveDocument(&doc);
            }
            break;
        default:
            break;
        }
    }
}

int CVarloDICOMDoc::LoadSeries(const CDicomDir& source, size_t patient, size_t study, size_t series,
                               MCDlgWaitForDICOMDIR* dialog, bool copyWhole)
{
    // The old content goes before the new series is read, so a failed load cannot fall back to it.
    // The view is redrawn at once so that it does not go on showing the old frames during the
    // load.
    m_ImageSet.Clear();
    m_Thumbnails.clear();
    m_bThumbnailList = false;
    if (MCView* view = GetView())
        view->Redraw(false);
    bool loaded = false;
    {
        MCWaitCursor wait;
        loaded = m_ImageSet.LoadFromDicomDir(source, patient, study, series, dialog, copyWhole);
    }
    if (loaded) {
        // Thumbnails, view and colours come before the title and path name here, while
        // OpenDicomDirSeries runs the steps in plain order. In both, the frame lists are rebuilt
        // last, when the title is known.
        FinishLoadedSeries(*this, {1, 2, 5, 6, 3, 4, 7});
        StartFramesBehind();
        return 1;
    }
    // Cancelling counts only for a dialog that has a window. The document is closed after a cancel
    // or when no frame was loaded; after another failure that left some frames it stays open,
    // though the result is still 0.
    const bool cancelled = dialog && dialog->HasWindow() && dialog->m_bCancelled;
    if (cancelled || m_ImageSet.m_nFrameCount == 0)
        OnCloseDocument();
    return 0;
}

bool CVarloDICOMDoc::OpenDicomDirSeries(size_t patient, size_t study, size_t series)
{
    bool loaded = false;
    {
        MCWaitCursor wait;
        MCDlgWaitForDICOMDIR unshown;   // never a window: the image set shows its own progress
        // Reads from the document's own DICOMDIR, so only the three positions are needed. On
        // failure the method returns false without closing the document, unlike LoadSeries.
        loaded = m_ImageSet.LoadSeries(patient, study, series, &unshown);
    }
    if (!loaded)
        return false;
    FinishLoadedSeries(*this, {1, 2, 3, 4, 5, 6, 7});
    GoToFirstFrame();
    StartFramesBehind();
    return true;
}

// ---- commands --------------------------------------------------------------------------------

void CVarloDICOMDoc::BuildSeriesCommands()
{
    MCCommandMap& map = Commands();
    // P, S and R: the document's position in its own DICOMDIR.
    auto P = [this] { return m_ImageSet.m_nPatientIndex; };
    // These small functions read the image set each time they are called, not when the commands
    // are built, so the rules follow the document as it moves to other series.
    auto S = [this] { return m_ImageSet.m_nStudyIndex; };
    auto R = [this] { return m_ImageSet.m_nSeriesIndex; };
    auto patients = [this] { return uint64_t(m_ImageSet.m_DicomDir.m_patients.size()); };
    auto studies = [this, P] { return uint64_t(StudyCount(m_ImageSet.m_DicomDir, P())); };
    auto seriesCount = [this, P, S] { return uint64_t(SeriesCount(m_ImageSet.m_DicomDir, P(), S())); };
    auto hasPatient = [this, P] { return PatientAt(m_ImageSet.m_DicomDir, P()) != nullptr; };
    auto hasStudy = [this, P, S] { return StudyAt(m_ImageSet.m_DicomDir, P(), S()) != nullptr; };

    // View DICOMDIR (33484) comes from the media dialogs (CommandBuilders).

    const auto canPreviousPatient = [P] { return P() > 0; };
    // The count is tested first because it is unsigned: with no patients, patients() - 1 would
    // wrap to a huge number. With three patients, positions 0 and 1 have a next one and position 2
    // has not.
    const auto canNextPatient = [patients, P] { return patients() > 0 && P() < patients() - 1; };
    const auto canPreviousStudy = [S] { return S() > 0; };
    // Adding to the position instead of subtracting from the count keeps the unsigned comparison
    // right for a count of 0.
    const auto canNextStudy = [hasPatient, studies, S] { return hasPatient() && S() + 1 < studies(); };
    const auto canPreviousSeries = [R] { return R() > 0; };
    const auto canNextSeries = [hasPatient, hasStudy, seriesCount, R] {
        return hasPatient() && hasStudy() && R() + 1 < seriesCount();
    };

    // The twelve commands come in groups of four for patient, study and series: first, previous,
    // next, last. Each handler tests its rule again before computing an index, so P() - 1 cannot
    // wrap below 0. Moving at one level starts the levels beneath it at 0.
    map.On(33485, [this, canPreviousPatient] {
        if (canPreviousPatient())
            OpenDicomDirSeries(0, 0, 0);
    });
    map.On(33486, [this, canPreviousPatient, P] {
        if (canPreviousPatient())
            OpenDicomDirSeries(size_t(P() - 1), 0, 0);
    });
    map.On(33487, [this, canNextPatient, P] {
        if (canNextPatient())
            OpenDicomDirSeries(size_t(P() + 1), 0, 0);
    });
    map.On(33488, [this, canNextPatient, patients] {
        if (canNextPatient())
            OpenDicomDirSeries(size_t(patients() - 1), 0, 0);
    });
    map.On(33489, [this, hasPatient, canPreviousStudy, P] {
        // canPreviousStudy looks only at the study position, so the patient is checked separately.
        if (hasPatient() && canPreviousStudy())
            OpenDicomDirSeries(size_t(P()), 0, 0);
    });
    map.On(33490, [this, hasPatient, canPreviousStudy, P, S] {
        if (hasPatient() && canPreviousStudy())
            OpenDicomDirSeries(size_t(P()), size_t(S() - 1), 0);
    });
    map.On(33491, [this, canNextStudy, P, S] {
        if (canNextStudy())
            OpenDicomDirSeries(size_t(P()), size_t(S() + 1), 0);
    });
    map.On(33492, [this, canNextStudy, P, studies] {
        if (canNextStudy())
            OpenDicomDirSeries(size_t(P()), size_t(studies() - 1), 0);
    });
    map.On(33493, [this, hasStudy, canPreviousSeries, P, S] {
        if (hasStudy() && canPreviousSeries())
            OpenDicomDirSeries(size_t(P()), size_t(S()), 0);
    });
    map.On(33494, [this, hasStudy, canPreviousSeries, P, S, R] {
        if (hasStudy() && canPreviousSeries())
            OpenDicomDirSeries(size_t(P()), size_t(S()), size_t(R() - 1));
    });
    map.On(33495, [this, canNextSeries, P, S, R] {
        if (canNextSeries())
            OpenDicomDirSeries(size_t(P()), size_t(S()), size_t(R() + 1));
    });
    map.On(33496, [this, canNextSeries, P, S, seriesCount] {
        // The last index is count - 1: with five series this opens index 4. canNextSeries has
        // already made sure that the count is above 0.
        if (canNextSeries())
            OpenDicomDirSeries(size_t(P()), size_t(S()), size_t(seriesCount() - 1));
    });

    // The rule is copied into the updater, which is called long after this function and its local
    // rules are gone.
    const auto enable = [&map](int id, std::function<bool()> rule) {
        map.OnUpdate(id, [rule](MCCmdUI& ui) { ui.Enable(rule()); });
    };
    enable(33485, canPreviousPatient);
    enable(33486, canPreviousPatient);
    enable(33487, canNextPatient);
    enable(33488, canNextPatient);
    enable(33489, canPreviousStudy);
    enable(33490, canPreviousStudy);
    enable(33491, canNextStudy);
    enable(33492, canNextStudy);
    enable(33493, canPreviousSeries);
    enable(33494, canPreviousSeries);
    enable(33495, canNextSeries);
    enable(33496, canNextSeries);

    map.On(kCmdOpenScoutFile, [this] { OnOpenScoutFile(); });
    map.OnUpdate(kCmdOpenScoutFile, [this](MCCmdUI& ui) { ui.Enable(IsCT() || IsMR()); });
}

void CVarloDICOMDoc::OnOpenScoutFile()
{
    const bool ct = IsCT();
    // At most one of the two is true, and CT wins. The same test guards the updater, but the
    // command may arrive without it.
    const bool mr = !ct && IsMR();
    if (!ct && !mr)
        return;
    IVLFrameShell* main = VLFrameShell();
    QWidget* owner = main ? main->GetWindow() : nullptr;
    MCFileDialog files(true, QString(), QString(), MCFileDialog::kHideReadOnly | MCFileDialog::kFileMustExist,
                       QStringLiteral("All Files (*.*)|*.*||"), owner);
    if (files.DoModal() != IDOK)
        return;
    int pane = 0;
    // An MR document has several scout places, so the user picks one; a CT document has a single
    // scout and skips the question. Cancelling either dialog leaves the current scout alone.
    if (mr) {
        MCDlgOpenScout choose(owner);
        if (choose.DoModal() != IDOK)
            return;
        pane = choose.m_nPane;
    }
    // With std::nothrow a failed allocation gives null instead of an exception, which is what the
    // next test relies on.
    auto* scout = new (std::nothrow) CDicomFile();
    if (!scout) {
        VLShowMessage(QStringLiteral("Unknown memory error   "), MCMessageIcon::Error);
        return;
    }
    // Until the scout is given to the image set this method owns it, so a file that cannot be
    // decoded is deleted here. After SetScout or SetScoutAt it is no longer freed here.
    if (!scout->OpenAndDecode(files.GetPathName(), true)) {
        delete scout;
        VLShowMessage(QStringLiteral("Unknown file format   "), MCMessageIcon::Error);
        return;
    }
    if (ct)
        m_ImageSet.SetScout(scout);
    else
        m_ImageSet.SetScoutAt(scout, uint32_t(pane));
    // Without a main frame the scout is still set; there are just no localizer views to update.
    if (!main)
        return;
    const int mode = ct ? CVarloDICOMView::kModeLocalizer1 : CVarloDICOMView::kModeLocalizer3;
    auto point = [this](MCView* v) {
        if (!v)
            return;
        // Compared before SetDocument, which would make the two equal. A view that showed another
        // document gets ResetView(true), one already on this document ResetView(false).
        const bool changed = v->GetDocument() != this;
        v->SetDocument(this);
        v->ResetView(changed);
    };
    point(main->GetVisibleLocalizerView());
    // Of the four extra views only those already in the localizer mode for this modality are
    // pointed at the document. The cast gives null for an empty slot or another kind of view, and
    // both are skipped.
    for (int i = 0; i < 4; ++i)
        if (auto* v = dynamic_cast<CVarloDICOMView*>(main->GetVisibleExtraView(i)); v && v->m_nViewMode == mode)
            point(v);
}
