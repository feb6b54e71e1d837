// Graphics overlay planes (60xx) turned, mirrored, resized, re-canvassed and
// cropped like the frames, so that they stay in register with the pixels.
#include "dicom/dicomheader.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using ImageOp = std::function<bool(MCImage&)>;

constexpr uint64_t kMaxPlanePixels = uint64_t(16384) * 16384;

struct Plane {
    uint16_t group = 0;
    CDicomTag* rows = nullptr;
    CDicomTag* columns = nullptr;
    CDicomTag* data = nullptr;
    uint32_t r = 0, c = 0;
    uint64_t frames = 1;
};

bool SizeField(const CDicomTag* t) { return t && (t->GetLength() == 2 || t->GetLength() == 4); }

// The graphics planes of the data set, in group order; the scan stops at the
// first group without Overlay Type.
std::vector<Plane> GraphicsPlanes(const CDicomHeader& h)
{
    std::vector<Plane> planes;
    for (uint32_t g = 0x6000; g <= 0x6096; g += 2) {
        const uint16_t group = uint16_t(g);
        const CDicomTag* type = h.FindTag(group, 0x0040);
        if (!type)
            break;
        const QString t = type->GetValueText(QString()).toUpper();
        if (t != QLatin1String("G") && t != QLatin1String("G ") && t != QLatin1String(" G"))
            continue;
        Plane p;
        p.group = group;
        p.columns = h.FindTag(group, 0x0011);
        p.rows = h.FindTag(group, 0x0010);
        p.data = h.FindTag(group, 0x3000);
        if (!SizeField(p.columns) || !SizeField(p.rows) || !p.data)
            continue;
        p.c = p.columns->GetUnsignedValue();
        p.r = p.rows->GetUnsignedValue();
        // A plane is unpacked into one byte per pixel: sizes beyond any real
        // image (16384 x 16384) are taken as damage and the group is left alone.
        if (!p.c || !p.r || uint64_t(p.r) * p.c > kMaxPlanePixels)
            continue;
        // Multi-frame planes: their frames follow each other bit by bit. Only
        // frames that begin inside the data are kept; later ones have no bits.
        const CDicomTag* count = h.FindTag(group, 0x0015);
        const int declared = count ? count->GetIntValue() : 1;
        const uint64_t plane = uint64_t(p.r) * p.c;
        const uint32_t len = p.data->GetLength();
        const uint64_t bits = len == CTagData::kUndefinedLength ? 0 : uint64_t(len) * 8;
        const uint64_t present = std::max<uint64_t>(1, (bits + plane - 1) / plane);
        p.frames = declared > 1 ? std::min<uint64_t>(uint64_t(declared), present) : 1;
        planes.push_back(p);
    }
    return planes;
}

// Frame f of the plane as 0/255 bytes; data shorter than the plane leaves zeros.
bool Unpack(const uint8_t* data, uint64_t dataBytes, uint64_t firstBit, uint64_t count, std::vector<uint8_t>& out)
{
    try {
        out.assign(std::size_t(count), 0);
    } catch (...) {
        return false;
    }
    const uint64_t totalBits = dataBytes * 8;
    for (uint64_t i = 0; i < count && firstBit + i < totalBits; ++i) {
        const uint64_t b = firstBit + i;
        if (data[b / 8] & (1u << (b % 8)))
            out[std::size_t(i)] = 255;
    }
    return true;
}

void Pack(const unsigned char* pixels, uint64_t count, uint8_t* data, uint64_t dataBytes, uint64_t firstBit)
{
    const uint64_t totalBits = dataBytes * 8;
    for (uint64_t i = 0; i < count && firstBit + i < totalBits; ++i) {
        const uint64_t b = firstBit + i;
        if (pixels[i])
            data[b / 8] = uint8_t(data[b / 8] | (1u << (b % 8)));
    }
}

// The transformed frames of a plane, each w x h; false when a step fails.
bool TransformFrames(const Plane& p, const ImageOp& op, std::vector<MCImage>& out)
{
    const uint64_t plane = uint64_t(p.r) * p.c;
    const uint8_t* data = p.data->GetData();
    const uint32_t len = p.data->GetLength();
    const uint64_t dataBytes = (data && len != CTagData::kUndefinedLength) ? len : 0;
    std::vector<uint8_t> bytes;
    for (uint64_t f = 0; f < p.frames; ++f) {
        if (!Unpack(data, dataBytes, f * plane, plane, bytes))
            return false;
        MCImage img(bytes.data(), p.c, p.r, 8, false, 0, 0);
        if (!img.GetBlock() || !op(img) || !img.GetBlock())
            return false;
        out.push_back(std::move(img));
    }
    return true;
}

void SwapRowsAndColumns(CDicomHeader& h, const Plane& p)
{
    CDicomTag* rows = h.CloneTag(p.group, 0x0010);
    CDicomTag* cols = h.CloneTag(p.group, 0x0011);
    if (rows && cols) {
        rows->m_nElement = 0x0011;
        cols->m_nElement = 0x0010;
        h.InsertTag(rows);
        h.InsertTag(cols);
    }
    delete rows;
    delete cols;
}

// Same number of pixels: the data keeps its buffer and length.
void InPlace(CDicomHeader& h, const ImageOp& op, bool swapSizes)
{
    for (const Plane& p : GraphicsPlanes(h)) {
        std::vector<MCImage> frames;
        if (!TransformFrames(p, op, frames))
            continue;
        uint8_t* data = p.data->m_Value.m_pData;
        const uint32_t len = p.data->GetLength();
        if (!data || len == CTagData::kUndefinedLength)
            continue;
        const uint64_t plane = uint64_t(p.r) * p.c;
        std::memset(data, 0, len);
        for (uint64_t f = 0; f < frames.size(); ++f)
            Pack(frames[f].GetPixels(), plane, data, len, f * plane);
        if (swapSizes)
            SwapRowsAndColumns(h, p);
    }
}

bool WriteSize(CDicomTag* t, uint32_t v)
{
    uint8_t* d = t->m_Value.m_pData;
    if (!d)
        return false;
    if (t->GetLength() == 4) {
        std::memcpy(d, &v, 4);
        return true;
    }
    if (v > 0xFFFF)
        return false;
    const uint16_t s = uint16_t(v);
    std::memcpy(d, &s, 2);
    return true;
}

// A new size: new data, rows and columns.
void Resized(CDicomHeader& h, const ImageOp& op)
{
    for (const Plane& p : GraphicsPlanes(h)) {
        std::vector<MCImage> frames;
        if (!TransformFrames(p, op, frames) || frames.empty())
            continue;
        const uint32_t w = frames[0].GetWidth(), ht = frames[0].GetHeight();
        const uint64_t plane = uint64_t(w) * ht;
        const uint64_t bytes = (plane * frames.size() + 7) / 8;
        if (bytes >= 0xFFFFFFFEull)
            continue;
        CDicomTag* rows = h.CloneTag(p.group, 0x0010);
        CDicomTag* cols = h.CloneTag(p.group, 0x0011);
        auto* block = static_cast<uint8_t*>(VLAllocZero(std::size_t(bytes ? bytes : 1)));
        if (!rows || !cols || !block || !WriteSize(rows, ht) || !WriteSize(cols, w)) {
            delete rows;
            delete cols;
            VLFree(block);
            continue;
        }
        for (uint64_t f = 0; f < frames.size(); ++f)
            Pack(frames[f].GetPixels(), plane, block, bytes, f * plane);
        CDicomTag fresh(p.group, 0x3000);
        fresh.SetRawValue(0, uint32_t(bytes), block);
        fresh.PadValue();
        if (h.InsertTag(&fresh)) {
            h.InsertTag(rows);
            h.InsertTag(cols);
        }
        delete rows;
        delete cols;
    }
}

}  // namespace

void CDicomHeader::RotateOverlaysLeft()
{
    InPlace(*this, [](MCImage& m) { return m.Rotate90(0); }, true);
}

void CDicomHeader::RotateOverlaysRight()
{
    InPlace(*this, [](MCImage& m) { return m.Rotate90(1); }, true);
}

void CDicomHeader::RotateOverlays180()
{
    InPlace(*this, [](MCImage& m) { return m.Rotate180(); }, false);
}

void CDicomHeader::FlipOverlaysHorizontal()
{
    InPlace(*this, [](MCImage& m) { return m.FlipHorizontal(); }, false);
}

void CDicomHeader::FlipOverlaysVertical()
{
    InPlace(*this, [](MCImage& m) { return m.FlipVertical(); }, false);
}

void CDicomHeader::ApplyImageSize(int32_t width, int32_t height)
{
    Resized(*this, [=](MCImage& m) { return m.Resize(width, height, 0); });
}

void CDicomHeader::ApplyCanvasSize(int32_t width, int32_t height, int32_t anchor)
{
    Resized(*this, [=](MCImage& m) { return m.ResizeCanvas(width, height, anchor, int32_t(0xFF000000u)); });
}

void CDicomHeader::ApplyCrop(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // A rectangle the frames could not be cropped to leaves the planes alone.
    if (left < 0 || top < 0 || right < left || bottom < top)
        return;
    for (const Plane& p : GraphicsPlanes(*this)) {
        if (uint32_t(left) < p.c && uint32_t(top) < p.r)
            continue;
        // A plane smaller than the image that lies wholly outside the rectangle
        // keeps no overlay pixel: its bits are cleared.
        uint8_t* data = p.data->m_Value.m_pData;
        const uint32_t len = p.data->GetLength();
        if (data && len != CTagData::kUndefinedLength)
            std::memset(data, 0, len);
    }
    // The far edges are cut to each plane by the crop itself.
    Resized(*this, [=](MCImage& m) {
        if (uint32_t(left) >= m.GetWidth() || uint32_t(top) >= m.GetHeight())
            return false;
        return m.Crop(left, top, right, bottom);
    });
}
