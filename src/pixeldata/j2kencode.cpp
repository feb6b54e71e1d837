// JPEG 2000 coding of frame images (raw codestreams, one fragment per frame)
// with OpenJPEG through a memory output stream.
#include "pixeldata/pixelencode.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "pixeldata/j2kcodec.h"
#include "platform/memory.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The codestream as it grows. The library may move back and overwrite, so position can lie before
// the end; after each successful callback the vector reaches at least to position.
struct OutStream {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

// Overwrites what lies under the range and grows only for the rest: with 100 bytes held and the
// position at 90, writing 20 replaces 10 bytes and appends 10.
OPJ_SIZE_T WriteOut(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<OutStream*>(user);
    const uint64_t end = s->position + count;
    if (end > s->bytes.size())
        s->bytes.resize(size_t(end));
    std::memcpy(s->bytes.data() + s->position, buffer, count);
    s->position = end;
    return count;
}

// A skip to before the start is refused with the position unchanged; one past the end fills the
// gap with zeros.
OPJ_OFF_T SkipOut(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<OutStream*>(user);
    if (count < 0 && uint64_t(-count) > s->position)
        return -1;
    s->position = uint64_t(int64_t(s->position) + count);
    if (s->position > s->bytes.size())
        s->bytes.resize(size_t(s->position));
    return count;
}

OPJ_BOOL SeekOut(OPJ_OFF_T to, void* user)
{
    auto* s = static_cast<OutStream*>(user);
    if (to < 0)
        return OPJ_FALSE;
    s->position = uint64_t(to);
    if (s->position > s->bytes.size())
        s->bytes.resize(size_t(s->position));
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

}  // namespace

// Returns a VLAlloc block that the caller owns and releases with VLFree, or null with length 0.
// Takes 8-bit grey, 16-bit grey or 24-bit colour; isSigned matters for 16-bit samples only.
uint8_t* J2KEncodeImage(const MCImage& image, bool isSigned, int quality, uint32_t& length)
{
    length = 0;
    if (!image.GetBlock())
        return nullptr;
    const uint32_t w = image.GetWidth(), hgt = image.GetHeight();
    const int bits = image.GetBitsPerPixel();
    const uint64_t n = uint64_t(w) * hgt;
    if (n == 0 || (bits != 8 && bits != 16 && bits != 24))
        return nullptr;
    const int comps = bits == 24 ? 3 : 1;
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof(parms));
    for (int c = 0; c < comps; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = w;
        parms[c].h = hgt;
        parms[c].prec = bits == 16 ? 16 : 8;
        parms[c].sgnd = bits == 16 && isSigned ? 1 : 0;
    }
    opj_image_t* img = opj_image_create(OPJ_UINT32(comps), parms, comps == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!img)
        return nullptr;
    // The library leaves the image area to the caller, and the encoder takes the picture's size
    // from it.
    img->x0 = img->y0 = 0;
    img->x1 = w;
    img->y1 = hgt;
    const uint8_t* p = image.GetPixels();
    // Pixels are read as one run of w * hgt without padding between rows.
    for (uint64_t i = 0; i < n; ++i) {
        if (comps == 3) {
            img->comps[0].data[i] = p[3 * i];
            img->comps[1].data[i] = p[3 * i + 1];
            img->comps[2].data[i] = p[3 * i + 2];
        } else if (bits == 16) {
            // Samples are joined low byte first. The cast through int16_t extends the sign: 0xFFFE
            // is coded as -2 when signed and as 65534 otherwise.
            const uint16_t v = uint16_t(p[2 * i] | (p[2 * i + 1] << 8));
            img->comps[0].data[i] = isSigned ? OPJ_INT32(int16_t(v)) : OPJ_INT32(v);
        } else {
            img->comps[0].data[i] = p[i];
        }
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    // The rate is a compression ratio, where 0 sets no limit: quality 1 gives 9.8, 50 gives 4.9
    // and 99 gives 0. Quality 99 still takes the irreversible path below; only 100 and up is
    // lossless.
    params.tcp_rates[0] = quality >= 100 ? 0.0f : 10.0f - float(quality + 1) / 10.0f;
    if (params.tcp_rates[0] < 0.0f)
        params.tcp_rates[0] = 0.0f;
    // Lossy coding uses the irreversible wavelet and colour transform, so the
    // stored colour label (YBR_ICT) describes what was coded.
    params.irreversible = quality >= 100 ? 0 : 1;
    params.tcp_mct = comps == 3 ? 1 : 0;
    // Small frames take fewer resolution levels than the default six.
    int levels = 1;
    // Each level beyond the first halves the picture, so the shorter side must be at least 2 to
    // the power of levels - 1: a side of 5 gives 3 levels, and 32 or more gives 6.
    while (levels < 6 && (1u << levels) <= std::min(w, hgt))
        ++levels;
    params.numresolution = levels;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    OutStream out;
    opj_stream_t* stream = nullptr;
    bool ok = codec != nullptr;
    if (ok) {
        opj_set_info_handler(codec, Quiet, nullptr);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_set_error_handler(codec, Quiet, nullptr);
        ok = opj_setup_encoder(codec, &params, img) != 0;
    }
    if (ok) {
        stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
        ok = stream != nullptr;
    }
    if (ok) {
        opj_stream_set_user_data(stream, &out, nullptr);
        opj_stream_set_write_function(stream, WriteOut);
        opj_stream_set_skip_function(stream, SkipOut);
        opj_stream_set_seek_function(stream, SeekOut);
        // The library needs this order: start writes the main header, encode the tiles, and end
        // finishes the codestream and flushes the stream into out.
        ok = opj_start_compress(codec, img, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    }
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(img);
    // The length must fit 32 bits, and 0xFFFFFFFF is left out because DICOM uses it for an
    // undefined length.
    if (!ok || out.bytes.size() < 2 || out.bytes.size() > 0xFFFFFFFEull)
        return nullptr;
    auto* block = static_cast<uint8_t*>(VLAlloc(out.bytes.size()));
    if (!block)
        return nullptr;
    std::memcpy(block, out.bytes.data(), out.bytes.size());
    length = uint32_t(out.bytes.size());
    return block;
}

namespace {

// Changes the image in place, first its size and then its pixel format, to match what the header
// describes.
bool PrepareJ2KFrame(MCImage& image, const MCEncodeHeader& h)
{
    if (!FitFrameImage(image, h.columns, h.rows))
        return false;
    if (h.IsMonochrome())
        return PrepareMonochromeImage(image, h.bitsAllocated);
    return PrepareRGBImage(image);
}

}  // namespace

// Settles the header first, then codes each frame to match it. The caller owns the returned
// element; on null, h may already be changed.
CDicomTag7FE0* EncodeJ2KPixelData(CDicomFile&, MCImage** frames, uint32_t count, int quality, MCEncodeHeader& h)
{
    if (h.rows == 0 || h.columns == 0)
        return nullptr;
    const bool palette = h.IsPhotometric("PALETTE COLOR");
    // Palette frames are coded as RGB, so they take the three-sample branch below.
    if (h.samples <= 1 && palette)
        h.SetSamples(3);
    if (h.samples > 2) {
        if (h.samples != 3)
            h.SetSamples(3);
        h.SetPlanar(0);
        // The label follows the transform the encoder picks at the same quality; the trailing
        // space makes the length even, as DICOM values need.
        h.SetPhotometric(quality >= 100 ? "YBR_RCT " : "YBR_ICT ");
        h.SetBits(8, 8, 7);
    } else if (h.samples == 2 || !h.IsMonochrome()) {
        return nullptr;
    } else if (h.bitsAllocated == 8) {
        if (h.bitsStored != 8 || h.highBit != 7)
            h.SetBits(8, 8, 7);
    } else if (h.bitsAllocated != 16 || h.bitsStored != 16 || h.highBit != 15) {
        // 16-bit components are coded: the header says so.
        h.SetBits(16, 16, 15);
    }
    std::unique_ptr<CDicomTag7FE0> element(NewEncapsulatedElement(count));
    for (uint32_t k = 0; k < count; ++k) {
        // Works on a copy, since the preparation would alter the caller's frame.
        MCImage copy(*frames[k]);
        if (!PrepareJ2KFrame(copy, h))
            return nullptr;
        uint32_t length = 0;
        uint8_t* coded = J2KEncodeImage(copy, h.pixelRepresentation != 0, quality, length);
        // Item 0 holds the Basic Offset Table, so frame k goes into item k + 1.
        if (!coded || !SetItemValue(element->GetItem(k + 1), coded, length))
            return nullptr;
    }
    // Offsets depend on the length of every item before them, so the table is built once all
    // frames are stored.
    if (!RebuildOffsetTable(element.get(), false))
        return nullptr;
    return element.release();
}

namespace {

// Replaces one frame of an existing element. The header is not rewritten here: the image is fitted
// to it, in place, and colour is taken only as three 8-bit samples.
bool StoreFrameJ2K(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image, int quality)
{
    if (!element || !image)
        return false;
    MCEncodeHeader h(f);
    if (!h.IsMonochrome() && (h.samples != 3 || h.bitsAllocated != 8))
        return false;
    if (!PrepareJ2KFrame(*image, h))
        return false;
    uint32_t length = 0;
    uint8_t* coded = J2KEncodeImage(*image, h.pixelRepresentation != 0, quality, length);
    if (!coded || !SetItemValue(element->GetItem(size_t(index) + 1), coded, length))
        return false;
    // A new length for this item shifts the offsets of the frames after it.
    return RebuildOffsetTable(element, false);
}

}  // namespace

// The clamp keeps the setting within 1 to 100; a setting of 100 codes reversibly, just as the
// lossless variant does.
bool StoreFrameJ2KLossy(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image)
{
    return StoreFrameJ2K(f, element, index, image, std::clamp<int>(f.m_nCompressionQuality, 1, 100));
}

bool StoreFrameJ2KLossless(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image)
{
    return StoreFrameJ2K(f, element, index, image, 100);
}
