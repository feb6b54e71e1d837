#pragma once
// Frames of DICOM files opened for decoding on demand, as a large series opens,
// handed to the reslicing in file order; and the numpy fixtures they are checked against.
#include "dicom/dicomfile.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "mpr/core/reslice.h"
#include "support/testsupport.h"
#include <QByteArray>
#include <QStringList>
#include <memory>
#include <vector>

namespace mprtest {

class LazySeries {
public:
    // False when a file does not open or has no first frame.
    bool Open(const QStringList& paths)
    {
        for (const QString& path : paths) {
            auto file = std::make_unique<CDicomFile>();
            if (!file->OpenOnDemand(path, true) || !file->DecodeFrame(0))
                return false;
            MCImage* first = file->GetDecodedFrame(0);
            if (!first)
                return false;
            // The frames only take size and window from the first image; each decodes its own.
            file->m_bOwnsImages = false;
            for (uint32_t k = 0; k < file->m_nFrames; ++k)
                frames.push_back(std::make_unique<MCEditableFrame>(file.get(), first, int32_t(k), true));
            file->m_bOwnsImages = true;
            file->ReleaseFrameImage(0);
            file->m_bOwnsImages = false;
            files.push_back(std::move(file));
        }
        for (auto& f : frames)
            stack.positions.push_back(f.get());
        return !frames.empty();
    }
    std::vector<std::unique_ptr<CDicomFile>> files;
    std::vector<std::unique_ptr<MCEditableFrame>> frames;   // declared after: they go before their files
    MCResliceStack stack;
};

inline QByteArray PixelBytes(const MCImage* image)
{
    if (!image || !image->GetPixels())
        return {};
    return QByteArray(reinterpret_cast<const char*>(image->GetPixels()),
                      qsizetype(image->GetWidth()) * image->GetHeight() * (image->GetBitsPerPixel() / 8));
}

inline QByteArray PlaneBytes(const MCEditableFrame* plane)
{
    return plane && plane->m_pLayer ? PixelBytes(plane->m_pLayer->PeekImage()) : QByteArray();
}

// Deletes the planes a reslicing left.
struct Planes {
    MCEditableFrame* frames[2] = {};
    ~Planes()
    {
        delete frames[0];
        delete frames[1];
    }
};

}  // namespace mprtest
