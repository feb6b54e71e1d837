#pragma once
// Shared fixtures of the view tests: documents of synthetic pictures or of multi-frame
// files written by pydicom, each shown in an image view of a given size.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"

namespace viewtest {

// The view's default background, RGB(80, 80, 80).
inline const QColor kBackground(80, 80, 80);
inline const QColor kCurrentBorder(192, 0, 0);

// An 8-bit grey picture whose pixel (x, y) is value(x, y).
inline MCImage* MakeGrey8(uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, uint32_t)>& value)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = value(x, y);
    return new MCImage(px.data(), w, h, 8, false, 128, 256);
}

// Writes a multi-frame 16-bit MONOCHROME2 file: pixel (x, y) of frame k is ((x + 5k) mod w) * 10 + y,
// so frames differ in pattern (not only in level) whatever window they are shown with.
inline bool WriteMultiFrame(const QString& path, int frames, int w, int h)
{
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'View^Test'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = h; ds.Columns = w; ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 0; ds.NumberOfFrames = n
ds.WindowCenter = str(w * 5); ds.WindowWidth = str(w * 10 + h)
y, x = np.mgrid[0:h, 0:w]
ds.PixelData = np.concatenate([(((x + 5 * k) % w) * 10 + y).astype(np.uint16).ravel() for k in range(n)]).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                   {path, QString::number(frames), QString::number(w),
                                                    QString::number(h)},
                                                   300000);
    return r.exitCode == 0;
}

// A document shown in a view of w x h pixels, reset with fit. The view goes before the document.
class DocView {
public:
    // A document of one picture (ownership passes).
    DocView(MCImage* image, int w, int h) : doc(new CVarloDICOMDoc), view(new CVarloDICOMView)
    {
        doc->m_ImageSet.SetSingleImage(image);
        Attach(w, h);
    }
    // A document opened from a file; Loaded() tells whether it opened.
    DocView(const QString& path, int w, int h) : doc(new CVarloDICOMDoc), view(new CVarloDICOMView)
    {
        m_bLoaded = doc->OnOpenDocument(path);
        Attach(w, h);
    }
    ~DocView()
    {
        delete view;
        delete doc;
    }
    DocView(const DocView&) = delete;
    DocView& operator=(const DocView&) = delete;

    bool Loaded() const { return m_bLoaded; }
    QImage Paint() { return view->RenderToImage(); }
    // The cached display bitmap of a display position, as the view draws it.
    QImage Bitmap(uint32_t position)
    {
        MCEditableFrame* f = doc->GetFrameAt(position);
        QImage* b = f ? f->GetDisplayBitmap() : nullptr;
        return b ? *b : QImage();
    }
    // Shows layout n of the tiles set.
    void TileMode(int layout)
    {
        view->m_nLayoutSet = 1;
        view->m_nLayoutIndex = layout;
        view->ResetView(true);
    }

    CVarloDICOMDoc* doc;
    CVarloDICOMView* view;

private:
    void Attach(int w, int h)
    {
        view->SetDocument(doc);
        doc->SetView(view);
        view->resize(w, h);
        view->ResetView(true);
    }
    bool m_bLoaded = true;
};

// A picture in a view of vw x vh pixels, shown, its tile at a zoom.
inline std::unique_ptr<DocView> ShownPicture(MCImage* image, double zoom, int vw = 500, int vh = 400)
{
    auto dv = std::make_unique<DocView>(image, vw, vh);
    dv->view->show();
    dv->view->SetTileZoom(dv->view->GetCurrentLayoutIndex(), 0, zoom, true);
    return dv;
}

// The client point of an image pixel's top-left corner in the current tile.
inline QPoint Client(CVarloDICOMView* v, int x, int y)
{
    v->ImageToClient(v->GetCurrentTile(), x, y);
    return {x, y};
}

}  // namespace viewtest
