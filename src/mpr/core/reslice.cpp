#include "mpr/core/reslice.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

// ---- slice ratio ----------------------------------------------------------------------------

double UsableSliceRatio(double ratio)
{
    return std::isfinite(ratio) && ratio >= 0.01 && ratio <= 100.0 ? ratio : 1.0;
}

double MPRSliceRatio(const CDicomHeader* header, const double* sliceSpacing)
{
    if (!header)
        return 1.0;
    double row = 0.0, column = 0.0;
    if (!header->GetPixelSpacing(row, column))
        return 1.0;
    if (row == 0.0)
        row = 1.0;
    if (sliceSpacing)
        return *sliceSpacing / row;
    const CDicomTag* tag = header->FindTag(0x0018, 0x0050);
    if (!tag)
        return 1.0;
    bool ok = false;
    const double thickness = tag->GetValueText().section('\\', 0, 0).trimmed().toDouble(&ok);
    return ok ? thickness / row : 1.0;
}

int32_t PlaneRowsOf(uint32_t positions, double ratio)
{
    const double rows = std::trunc(double(positions) * ratio + 0.5);
    return rows < 1.0 ? 1 : rows > double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(rows);
}

// ---- resampling -----------------------------------------------------------------------------

namespace {

// The plane length of a segment as the planes are sized: the diagonal of its
// bounding pixels, rounded.
int32_t SegmentLength(QPoint a, QPoint b)
{
    const double dx = double(b.x()) - a.x() + 1, dy = double(b.y()) - a.y() + 1;
    return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) + 0.5);
}

template <size_t B>
void Gather(unsigned char* dst, const unsigned char* src, const int64_t* offsets, uint32_t n)
{
    for (uint32_t j = 0; j < n; ++j)
        if (offsets[j] >= 0)
            std::memcpy(dst + size_t(j) * B, src + offsets[j], B);
}

void GatherRow(unsigned char* dst, const unsigned char* src, const std::vector<int64_t>& offsets, size_t bytes,
               bool contiguous)
{
    const uint32_t n = static_cast<uint32_t>(offsets.size());
    if (contiguous) {
        std::memcpy(dst, src + offsets[0], size_t(n) * bytes);
        return;
    }
    switch (bytes) {
    case 1: Gather<1>(dst, src, offsets.data(), n); break;
    case 2: Gather<2>(dst, src, offsets.data(), n); break;
    case 3: Gather<3>(dst, src, offsets.data(), n); break;
    default: Gather<4>(dst, src, offsets.data(), n); break;
    }
}

bool SameShape(const MCImage* a, const MCImage* b)
{
    return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight()
           && a->GetBitsPerPixel() == b->GetBitsPerPixel() && a->GetPixels() && b->GetPixels();
}

}  // namespace

MCImage* ResampleStackAlong(const MCResliceStack& stack, MCCutLine& line, bool raw, bool* outOfMemory)
{
    if (outOfMemory)
        *outOfMemory = false;
    const uint32_t count = static_cast<uint32_t>(stack.positions.size());
    MCEditableFrame* first = count ? stack.positions[0] : nullptr;
    MCImage* model = first ? first->GetImage() : nullptr;
    const uint32_t n = line.GetPathCount();
    if (!model || !model->GetPixels() || n == 0)
        return nullptr;
    const uint32_t w0 = model->GetWidth(), h0 = model->GetHeight();
    const int depth = model->GetBitsPerPixel();
    const size_t bytes = size_t(depth) / 8;

    MCImage* image = NewMCImage(n, count, depth, 0);
    std::vector<int64_t> offsets;
    try {
        offsets.resize(n);
    } catch (const std::bad_alloc&) {
        delete image;
        image = nullptr;
    }
    if (!image || !image->GetPixels()) {
        delete image;
        if (outOfMemory)
            *outOfMemory = true;
        return nullptr;
    }

    // Byte offsets of the path points in a frame of position 0's shape; -1 off the frame.
    bool contiguous = true;
    const std::vector<QPoint>& path = line.GetPath();
    for (uint32_t j = 0; j < n; ++j) {
        const QPoint p = path[j];
        const bool inside = p.x() >= 0 && p.y() >= 0 && uint32_t(p.x()) < w0 && uint32_t(p.y()) < h0;
        offsets[j] = inside ? (int64_t(p.y()) * w0 + p.x()) * int64_t(bytes) : -1;
        contiguous = contiguous && inside && offsets[j] == offsets[0] + int64_t(j) * int64_t(bytes);
    }

    unsigned char* out = image->GetPixels();
    const size_t rowBytes = size_t(n) * bytes;
    for (uint32_t i = 0; i < count; ++i) {
        MCEditableFrame* frame = stack.positions[i];
        const MCImage* source = i == 0 ? model : frame ? frame->GetImage() : nullptr;
        // A frame of another size or depth would be read past its end or misread: its row stays 0.
        if (source && SameShape(source, model))
            GatherRow(out + size_t(i) * rowBytes, source->GetPixels(), offsets, bytes, contiguous);
    }

    MCImageBlock* block = image->GetBlock();
    const MCImageBlock* modelBlock = model->GetBlock();
    if (depth == 8) {
        const unsigned char* from = GetImageBlockPalette(modelBlock);
        unsigned char* to = GetImageBlockPalette(block);
        if (from && to)
            for (int e = 0; e < 256; ++e)
                std::memcpy(to + 4 * e, from + 4 * e, 3);
    } else if (depth == 16) {
        SetBlockField<uint8_t>(block, MCBlockOffset::Signed, model->IsSigned() ? 1 : 0);
    }
    const MCEditableFrame* current =
        stack.current >= 0 && uint32_t(stack.current) < count ? stack.positions[size_t(stack.current)] : nullptr;
    if (current) {
        SetBlockField<int32_t>(block, MCBlockOffset::WindowCenter, current->m_WindowLevel.nCenter);
        SetBlockField<int32_t>(block, MCBlockOffset::WindowWidth, current->m_WindowLevel.nWidth);
    }
    UpdateImageBlockRange(block);

    line.m_nDisplayWidth = SegmentLength(line.GetStart(), line.GetEnd());
    line.m_nDisplayHeight = PlaneRowsOf(count, stack.ratio);
    if (!raw && (int64_t(count) != line.m_nDisplayHeight || int64_t(n) != line.m_nDisplayWidth)) {
        MCImageBlock* resized = MCImage::ResizeBlockBilinear(block, line.m_nDisplayWidth, line.m_nDisplayHeight);
        if (!resized) {
            delete image;
            if (outOfMemory)
                *outOfMemory = true;
            return nullptr;
        }
        image->AdoptBlock(resized);
    }
    return image;
}

// ---- planes ---------------------------------------------------------------------------------

unsigned ResliceThreadProc(MCResliceJob* job)
{
    if (!job || !job->stack || !job->line || !job->plane)
        return 0;
    try {
        bool outOfMemory = false;
        MCImage* image = ResampleStackAlong(*job->stack, *job->line, job->raw, &outOfMemory);
        job->outOfMemory = outOfMemory;
        if (!image)
            return 0;
        auto* frame = new (std::nothrow) MCEditableFrame(image);
        if (!frame) {
            delete image;
            job->outOfMemory = true;
            return 0;
        }
        *job->plane = frame;
        // Built here so that the view paints the plane at once.
        frame->GetDisplayBitmap();
    } catch (const std::bad_alloc&) {
        job->outOfMemory = true;
    }
    return 0;
}

MCResliceResult ResliceStack(const MCResliceStack& stack, int32_t x, int32_t y, bool raw, MCCutLineList& lines,
                             MCReslicePoints& points, MCEditableFrame* planes[2], int workers)
{
    for (int k = 0; k < 2; ++k) {
        delete planes[k];
        planes[k] = nullptr;
    }
    const uint32_t count = static_cast<uint32_t>(stack.positions.size());
    if (count == 0 || stack.current < 0 || uint32_t(stack.current) >= count)
        return MCResliceResult::NotResliced;
    MCEditableFrame* currentFrame = stack.positions[size_t(stack.current)];
    MCImage* current = currentFrame ? currentFrame->GetImage() : nullptr;
    if (!current || current->GetWidth() == 0 || current->GetHeight() == 0)
        return MCResliceResult::NotResliced;

    const int32_t w = static_cast<int32_t>(current->GetWidth()), h = static_cast<int32_t>(current->GetHeight());
    const int32_t rows = PlaneRowsOf(count, stack.ratio);
    const int32_t o = static_cast<int32_t>(std::trunc(double(stack.current) * stack.ratio + 0.5));

    lines.Clear();
    const MCCutSegments cut = ComputeCutLine(w, h, x, y);
    lines.AddLine(cut.a1, cut.a2, 1.0, 1.0);
    lines.AddLine(cut.b1, cut.b2, 1.0, 1.0);
    points.point = QPoint(x, y);

    const int32_t j = SegmentLength(cut.a1, cut.a2);
    const int32_t k = static_cast<int32_t>(int64_t(j) * x / w);
    const MCCutSegments first = ComputeCutLine(j, rows, k, o);
    lines.AddLine(first.a1, first.a2, 1.0, 1.0);
    lines.AddLine(first.b1, first.b2, 1.0, 1.0);
    points.firstCentre = QPoint(k, o);

    const int32_t length = SegmentLength(cut.b1, cut.b2);
    const int32_t p = static_cast<int32_t>(int64_t(length) * y / h);
    const MCCutSegments second = ComputeCutLine(length, rows, p, o);
    lines.AddLine(second.a1, second.a2, 1.0, 1.0);
    lines.AddLine(second.b1, second.b2, 1.0, 1.0);
    points.secondCentre = QPoint(p, o);

    MCResliceJob jobs[2];
    for (int i = 0; i < 2; ++i) {
        jobs[i].stack = &stack;
        jobs[i].line = lines.GetAt(i);
        jobs[i].plane = &planes[i];
        jobs[i].raw = raw;
    }
    std::thread threads[2];
    for (int i = 0; i < 2 && workers > 1; ++i) {
        try {
            threads[i] = std::thread(ResliceThreadProc, &jobs[i]);
        } catch (const std::system_error&) {
            // No thread to be had: this plane is built here after the join.
        }
    }
    for (int i = 0; i < 2; ++i)
        if (threads[i].joinable())
            threads[i].join();
        else
            ResliceThreadProc(&jobs[i]);
    const bool outOfMemory = jobs[0].outOfMemory || jobs[1].outOfMemory;
    return outOfMemory ? MCResliceResult::OutOfMemory : MCResliceResult::Resliced;
}
