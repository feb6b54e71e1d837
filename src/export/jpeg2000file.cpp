/*
 * Converts between JPEG 2000 files and the program's own image type. Reading decodes the whole
 * file and copies the samples into a pixel buffer of 8, 16 or 24 bits. Writing goes through a
 * 24-bit copy and stores either the bare codestream or one wrapped in JP2 boxes. The extension,
 * not the content, selects the kind in both directions.
 */
#include "export/jpeg2000file.h"

#include "document/imageset.h"
#include "imaging/mcimage.h"
#include "pixeldata/j2kcodec.h"
#include "pixeldata/pixelencode.h"
#include "platform/memory.h"
#include "platform/replacefile.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {
// Decoded pictures larger than this are refused before decoding (about 1 GB of 24-bit pixels).
constexpr uint64_t kMaxPixels = 1ull << 28;
}  // namespace

MCImage* ReadJpeg2000File(const QString& path)
{
    const QString ext = FileExtensionOf(path);
    if (ext != QLatin1String(".jp2") && ext != QLatin1String(".j2k"))
        return nullptr;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return nullptr;
    const QByteArray bytes = f.readAll();
    f.close();
    if (bytes.isEmpty())
        return nullptr;
    // The extension decides which decoder is used, so a bare codestream named .jp2 is given to the
    // JP2 decoder.
    opj_image_t* j2k = J2KDecodeCodestream(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           uint64_t(bytes.size()), kMaxPixels,
                                           ext == QLatin1String(".j2k") ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!j2k)
        return nullptr;
    MCImage* image = nullptr;
    const opj_image_comp_t* c = j2k->numcomps > 0 ? &j2k->comps[0] : nullptr;
    // Without a component both sizes stay 0, so n fails the test below. The 64-bit type keeps the
    // product of two 32-bit sizes from overflowing.
    const uint64_t w = c ? c->w : 0, h = c ? c->h : 0;
    const uint64_t n = w * h;
    bool sameSize = c && c->data && n > 0;
    const uint32_t comps = j2k->numcomps;
    // The copy loop below reads three components with one index, so a picture with subsampled
    // colour planes is refused.
    if (sameSize && comps >= 3)
        for (uint32_t k = 1; k < 3; ++k)
            sameSize = sameSize && j2k->comps[k].data && j2k->comps[k].w == c->w && j2k->comps[k].h == c->h;
    try {
        // Combinations not listed, such as two components or colour deeper than 8 bits, match no
        // branch and give null.
        if (sameSize && comps == 1 && c->prec == 8) {
            std::vector<uint8_t> px(n);
            for (uint64_t i = 0; i < n; ++i)
                px[i] = uint8_t(c->data[i]);
            image = new (std::nothrow) MCImage(px.data(), uint32_t(w), uint32_t(h), 8, false, 0, 0);
        } else if (sameSize && comps == 1 && c->prec <= 16) {
            // Takes single components of 12 bits, but also those below 8. Negative samples keep
            // their bit pattern, -5 becoming 65531, and the signed flag passed on tells how to
            // read it.
            std::vector<uint16_t> px(n);
            for (uint64_t i = 0; i < n; ++i)
                px[i] = uint16_t(c->data[i]);
            image = new (std::nothrow) MCImage(px.data(), uint32_t(w), uint32_t(h), 16, c->sgnd != 0, 0, 0);
        } else if (sameSize && comps >= 3 && c->prec == 8 && j2k->comps[1].prec == 8 && j2k->comps[2].prec == 8) {
            std::vector<uint8_t> px(n * 3);
            for (uint64_t i = 0; i < n; ++i) {
                px[3 * i] = uint8_t(j2k->comps[0].data[i]);
                px[3 * i + 1] = uint8_t(j2k->comps[1].data[i]);
                px[3 * i + 2] = uint8_t(j2k->comps[2].data[i]);
            }
            image = new (std::nothrow) MCImage(px.data(), uint32_t(w), uint32_t(h), 24, false, 0, 0);
        }
    } catch (const std::bad_alloc&) {
        // Caught here so that the decoded image is still destroyed below when a buffer cannot be
        // allocated.
        image = nullptr;
    }
    opj_image_destroy(j2k);
    // An image object without a pixel block is unusable, so callers get null instead.
    if (image && !image->GetBlock()) {
        delete image;
        image = nullptr;
    }
    return image;
}

namespace {

// Box fields are big-endian on any host: 0x0D0A870A is stored as 0D 0A 87 0A.
void PutBE32(QByteArray& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((v >> shift) & 0xFF));
}
void PutBE16(QByteArray& b, uint16_t v)
{
    b.append(char(v >> 8)).append(char(v & 0xFF));
}

// The JP2 boxes around a codestream: signature, file type, header (image header and an
// enumerated colour space) and the contiguous codestream box.
QByteArray WrapJp2(const uint8_t* codestream, uint32_t length, uint32_t width, uint32_t height, uint16_t comps)
{
    QByteArray b;
    PutBE32(b, 12);
    b.append("jP  ", 4);
    PutBE32(b, 0x0D0A870A);
    PutBE32(b, 20);
    b.append("ftyp", 4);
    b.append("jp2 ", 4);
    PutBE32(b, 0);
    b.append("jp2 ", 4);
    // A box length counts its own 8 bytes of length and type. The two inner boxes take 8 + 14 = 22
    // and 8 + 7 = 15, so this one is 45; a field added to either changes both lengths.
    PutBE32(b, 8 + 22 + 15);
    b.append("jp2h", 4);
    PutBE32(b, 22);
    b.append("ihdr", 4);
    PutBE32(b, height);
    PutBE32(b, width);
    PutBE16(b, comps);
    b.append(char(7));   // 8 bits per component, unsigned
    b.append(char(7));   // wavelet compression
    b.append(char(0));   // colour space known
    b.append(char(0));   // no intellectual property box
    PutBE32(b, 15);
    b.append("colr", 4);
    b.append(char(1)).append(char(0)).append(char(0));
    PutBE32(b, comps == 3 ? 16 : 17);   // sRGB / greyscale
    PutBE32(b, 8 + length);
    b.append("jp2c", 4);
    b.append(reinterpret_cast<const char*>(codestream), int(length));
    return b;
}

}  // namespace

bool WriteJpeg2000FromImage(const QString& path, const MCImage& source, int quality, const QString& typeExtension)
{
    // A given typeExtension overrides the one in path, so the file may bear another name.
    const QString ext = typeExtension.isEmpty() ? FileExtensionOf(path) : typeExtension.toLower();
    if ((ext != QLatin1String(".jp2") && ext != QLatin1String(".j2k")) || !source.GetBlock())
        return false;
    // The conversion changes the image it is called on, so it works on a copy. It also ensures the
    // three components that the JP2 header declares.
    MCImage image(source);
    if (image.GetBitsPerPixel() != 24 && image.ConvertTo24Bit() == 0)
        return false;
    uint32_t length = 0;
    // Out-of-range qualities are pulled in: -1 becomes 1 and 150 becomes 100.
    uint8_t* codestream = J2KEncodeImage(image, false, std::clamp(quality, 1, 100), length);
    if (!codestream)
        return false;
    QByteArray bytes;
    if (ext == QLatin1String(".j2k"))
        bytes = QByteArray(reinterpret_cast<const char*>(codestream), int(length));
    else
        bytes = WrapJp2(codestream, length, image.GetWidth(), image.GetHeight(), 3);
    // bytes holds its own copy by now, so the encoder's buffer can go before the file is written.
    VLFree(codestream);
    return WriteFileReplacing(path, bytes);
}
