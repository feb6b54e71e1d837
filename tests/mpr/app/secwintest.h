#pragma once
// The shown main window with the real document, view and the popup windows made at start-up,
// and the pydicom files the window tests open.
#include <QApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <functional>

#include "app/mainframehosting.h"
#include "app/mainframepanes.h"
#include "app/base/shellcommands.h"
#include "document/dlglevelwindow.h"
#include "support/openfixture.h"
#include "mpr/comparewindow.h"
#include "mpr/extrawindow.h"
#include "mpr/localizerwindow.h"
#include "mpr/secondarywindows.h"
#include "view/viewpanes.h"

namespace secwintest {

// One image plane as pydicom writes it: pixel (x, y) of frame k is 40 + ((x + 7k) mod 64) * 4.
struct Plane {
    const char* modality;
    const char* position;
    const char* orientation;
    const char* spacing;
    int rows;
    int columns;
    int frames = 1;
};

inline bool WritePlane(const QString& path, const Plane& p)
{
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, mod, pos, ori, sp, rows, cols, n = sys.argv[1:9]
rows, cols, n = int(rows), int(cols), int(n)
sop = {'CT': '1.2.840.10008.5.1.4.1.1.2', 'MR': '1.2.840.10008.5.1.4.1.1.4'}.get(mod, '1.2.840.10008.5.1.4.1.1.7')
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = sop
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = sop; ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = mod; ds.PatientName = 'Window^Test'; ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.2.1125.77.1'
if pos != '-':
    ds.ImagePositionPatient = [float(v) for v in pos.split('\\')]
    ds.ImageOrientationPatient = [float(v) for v in ori.split('\\')]
    ds.PixelSpacing = [float(v) for v in sp.split('\\')]
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = rows; ds.Columns = cols; ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11
ds.PixelRepresentation = 0; ds.WindowCenter = '168'; ds.WindowWidth = '256'
if n > 1: ds.NumberOfFrames = n
y, x = np.mgrid[0:rows, 0:cols]
ds.PixelData = np.concatenate([(40 + ((x + 7 * k) % 64) * 4).astype(np.uint16).ravel() for k in range(n)]).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                   {path, QString::fromLatin1(p.modality), QString::fromLatin1(p.position),
                                                    QString::fromLatin1(p.orientation), QString::fromLatin1(p.spacing),
                                                    QString::number(p.rows), QString::number(p.columns),
                                                    QString::number(p.frames)});
    return r.exitCode == 0;
}

// A multi-frame picture without a plane.
inline bool WriteFrames(const QString& path, int frames, int rows = 48, int columns = 64)
{
    return WritePlane(path, Plane{"OT", "-", "-", "-", rows, columns, frames});
}

// Answers every modal dialog that opens while the object lives, in turn, once each; also one
// made where the last one was.
class ModalAnswers {
public:
    explicit ModalAnswers(std::deque<std::function<void(QWidget*)>> answers) : m_answers(std::move(answers))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || m_answers.empty() || w->property("answered").toBool()) return;
            w->setProperty("answered", true);
            auto answer = std::move(m_answers.front());
            m_answers.pop_front();
            // Outside the timer's slot, so that a dialog the answer opens is seen too.
            QTimer::singleShot(0, w, [answer, w] { answer(w); });
        });
        m_timer.start(20);
    }
    bool AllUsed() const { return m_answers.empty(); }

private:
    std::deque<std::function<void(QWidget*)>> m_answers;
    QTimer m_timer;
};

// Counts the activations and the raises (each sends a z-order change) of a window.
class StackingWatch : public QObject {
public:
    explicit StackingWatch(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::ZOrderChange) ++raises;
        if (e->type() == QEvent::WindowActivate) ++activations;
        return false;
    }
    int raises = 0;
    int activations = 0;
};

// A hosted window that runs modal to the main window is the main window's transient (its window
// manager keeps it above), and the main window brought up by a click (the window manager
// activates it; Qt gives it no click) raises and activates the hosted window again.
inline void ExpectStaysAboveTheMainWindow(QWidget& frame, QWidget& main)
{
    ASSERT_TRUE(frame.windowHandle());
    EXPECT_EQ(frame.windowHandle()->transientParent(), main.windowHandle());
    EXPECT_EQ(frame.windowModality(), Qt::WindowModal);
    frame.activateWindow();
    for (int i = 0; i < 20 && QApplication::activeWindow() != &frame; ++i) QApplication::processEvents();
    StackingWatch framed(&frame), blocked(&main);
    main.activateWindow();
    for (int i = 0; i < 20 && blocked.activations == 0; ++i) QApplication::processEvents();
    ASSERT_GT(blocked.activations, 0) << "the main window was not brought up";
    for (int i = 0; i < 20 && QApplication::activeWindow() != &frame; ++i) QApplication::processEvents();
    EXPECT_GT(framed.raises, 0) << "the hosted window stayed behind";
    EXPECT_EQ(QApplication::activeWindow(), &frame);
}

// The window a starter opens over the main window (Frame: the window its m_onShown is given)
// stays above it, and the starter ends as accepted once the window closes.
template <typename Frame, typename Starter>
void ExpectStartedWindowStaysAbove(Starter& starter, QWidget& main)
{
    bool ran = false;
    starter.m_onShown = [&](Frame& frame) {
        ran = true;
        ExpectStaysAboveTheMainWindow(frame, main);
        frame.close();
    };
    EXPECT_EQ(starter.DoModal(main), 1);
    EXPECT_TRUE(ran);
}

class WindowsFixture : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        // The pane dialogs the program links in, as its start-up registers them.
        VLRegisterSmallPanes();
        VLRegisterViewPanes();
        if (!VLPaneFactories().contains(vlshell::kPaneLevelWindow))
            VLPaneFactories()[vlshell::kPaneLevelWindow] = {
                [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgLevelWindow(host, parent); },
                [](QWidget* w, MCDocument* d) {
                    if (auto* pane = dynamic_cast<MCDlgLevelWindow*>(w)) pane->SetDocument(d);
                }};
        VLRegisterSecondaryWindows();
        static_cast<IVLMainFrame&>(*m_frame).SetUpExtraWindows();
    }
    void TearDown() override
    {
        OpenFixture::TearDown();
        VLSecondaryWindowFactories() = MCSecondaryWindowFactories();
    }
    CVarloDICOMDoc* Open(const QString& path) { return apptest::OpenShown(path); }
    MCFrameLocalizer* Localizer() { return dynamic_cast<MCFrameLocalizer*>(m_frame->GetHostedFrame(0)); }
    MCFrameExtra* Extra(int i) { return dynamic_cast<MCFrameExtra*>(m_frame->GetHostedFrame(i)); }
    // Saves a picture under the test's folder, or under $VL_SCREENSHOTS when set, to look at.
    void Keep(const QImage& image, const QString& name)
    {
        const QString dir = qEnvironmentVariable("VL_SCREENSHOTS", m_dir.path());
        image.save(dir + '/' + name);
    }
};

}  // namespace secwintest
