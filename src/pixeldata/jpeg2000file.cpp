/*
 * Converts between JPEG 2000 files on disk and images in memory. Reading decodes the whole file
 * through the OpenJPEG adapter and repacks its 32-bit samples as 8-bit grey, 16-bit grey or 24-bit
 * colour. The writers check the extension and bring the picture to 24-bit colour or 16-bit grey; a
 * shared step then encodes it, adds the JP2 boxes for ".jp2" and replaces the target file. The
 * extension, not the contents, decides between a bare codestream and a JP2 file in both
 * directions.
 */
#include "pixeldata/jpeg2000file.h"

#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "pixeldata/j2kcodec.h"
#include "pixeldata/pixelencode.h"
#include "platform/memory.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {
// Decoded pictures larger than this are refused before decoding (about 1 GB of 24-bit pixels).
constexpr uint64_t kMaxPixels = 1ull << 28;
}  // namespace

// The caller owns the returned image. Null covers another extension, an unreadable or empty file,
// a failed decoding and a sample layout that is not supported.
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
    opj_image_t* j2k = J2KDecodeCodestream(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           uint64_t(bytes.size()), kMaxPixels,
                                           ext == QLatin1String(".j2k") ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!j2k)
        return nullptr;
    MCImage* image = nullptr;
    const uint32_t comps = j2k->numcomps;
    const opj_image_comp_t* c = comps > 0 ? &j2k->comps[0] : nullptr;
    const uint64_t w = c ? c->w : 0, h = c ? c->h : 0;
    const uint64_t n = w * h;
    // Only full-size components of component 0's size are taken; two components (grey and
    // alpha), subsampled chroma or wider samples have no picture of ours.
    const auto usable = [&](uint32_t k, uint32_t maxPrecision) {
        const opj_image_comp_t& x = j2k->comps[k];
        return x.data && x.w == c->w && x.h == c->h && x.dx == 1 && x.dy == 1 && x.prec >= 1 &&
               x.prec <= maxPrecision;
    };
    // Tested before usable runs, because the lambda reads through c, which is null for an image
    // without components.
    bool sameSize = c && n > 0 && comps != 2;
    // Colour allows 8 bits a sample and grey 16. Only the first three components are looked at, so
    // a fourth is ignored.
    if (sameSize)
        for (uint32_t k = 0; k < std::min<uint32_t>(comps, 3); ++k)
            sameSize = sameSize && usable(k, comps >= 3 ? 8 : 16);
    try {
        if (sameSize && comps == 1 && c->prec == 8) {
            std::vector<uint8_t> px(n);
            for (uint64_t i = 0; i < n; ++i)
                px[i] = uint8_t(c->data[i]);
            image = new (std::nothrow) MCImage(px.data(), uint32_t(w), uint32_t(h), 8, false, 0, 0);
        } else if (sameSize && comps == 1 && c->prec <= 16) {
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
        image = nullptr;
    }
    opj_image_destroy(j2k);
    // An image that ended up without its pixel block counts as a failure, so callers need only
    // test for null.
    if (image && !image->GetBlock()) {
        delete image;
        image = nullptr;
    }
    return image;
}

namespace {

// JP2 stores its numbers high byte first: 20 is appended as 00 00 00 14.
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
QByteArray WrapJp2(const uint8_t* codestream, uint32_t length, uint32_t width, uint32_t height, uint16_t comps,
                   uint8_t bitsMinusOne)
{
    QByteArray b;
    // Each box starts with its full length, these 8 header bytes included: 12 is the header and a
    // 4-byte signature.
    PutBE32(b, 12);
    b.append("jP  ", 4);
    PutBE32(b, 0x0D0A870A);
    // 8 for the header, then 4 each for the brand, the minor version and one compatible brand.
    PutBE32(b, 20);
    b.append("ftyp", 4);
    b.append("jp2 ", 4);
    PutBE32(b, 0);
    b.append("jp2 ", 4);
    // The header box encloses the next two, so its length is its own 8 bytes plus 22 and 15, 45 in
    // all. A field added to either inner box must be counted here too.
    PutBE32(b, 8 + 22 + 15);
    b.append("jp2h", 4);
    PutBE32(b, 22);
    b.append("ihdr", 4);
    // The format puts the height before the width.
    PutBE32(b, height);
    PutBE32(b, width);
    PutBE16(b, comps);
    b.append(char(bitsMinusOne));   // bits per component - 1, the top bit for signed samples
    b.append(char(7));              // wavelet compression
    b.append(char(0));   // colour space known
    b.append(char(0));   // no intellectual property box
    // 8 for the header, 3 for the method, precedence and approximation bytes, and 4 for the colour
    // space number.
    PutBE32(b, 15);
    b.append("colr", 4);
    b.append(char(1)).append(char(0)).append(char(0));
    PutBE32(b, comps == 3 ? 16 : 17);   // sRGB / greyscale
    PutBE32(b, 8 + length);
    b.append("jp2c", 4);
    b.append(reinterpret_cast<const char*>(codestream), int(length));
    return b;
}

// The codestream of a prepared image (24-bit RGB or 16-bit grey), wrapped in JP2 boxes for
// ".jp2", written whole or not at all.
bool EncodeToFile(const QString& path, const QString& ext, const MCImage& image, bool isSigned, int quality)
{
    uint32_t length = 0;
    uint8_t* codestream = J2KEncodeImage(image, isSigned, std::clamp(quality, 1, 100), length);
    if (!codestream)
        return false;
    QByteArray bytes;
    // The codestream is a raw block, so an allocation failure is caught here to let the release
    // below run; the emptied bytes then make the function return false.
    try {
        if (ext == QLatin1String(".j2k")) {
            bytes = QByteArray(reinterpret_cast<const char*>(codestream), qsizetype(length));
        } else {
            const bool grey = image.GetBitsPerPixel() == 16;
            // Signed 16-bit grey gives 0x8F, unsigned gives 15, and 8-bit colour gives 7.
            const uint8_t bpc = grey ? uint8_t(15 | (isSigned ? 0x80 : 0)) : uint8_t(7);
            bytes = WrapJp2(codestream, length, image.GetWidth(), image.GetHeight(), grey ? 1 : 3, bpc);
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    VLFree(codestream);
    return !bytes.isEmpty() && WriteFileReplacing(path, bytes);
}

// A given type extension wins over the path's own, so a path ending in ".tmp" with type ".JP2"
// yields ".jp2". An empty result means that neither format was asked for.
QString Jpeg2000Extension(const QString& path, const QString& typeExtension)
{
    const QString ext = typeExtension.isEmpty() ? FileExtensionOf(path) : typeExtension.toLower();
    return ext == QLatin1String(".jp2") || ext == QLatin1String(".j2k") ? ext : QString();
}

}  // namespace

bool WriteJpeg2000FromImage(const QString& path, const MCImage& source, int quality, const QString& typeExtension)
{
    const QString ext = Jpeg2000Extension(path, typeExtension);
    if (ext.isEmpty() || !source.GetBlock())
        return false;
    // The conversion works in place, so it runs on a copy and the source stays as it was. Grey
    // pictures are written as colour here too; WriteJpeg2000Gray16 keeps their depth.
    MCImage image(source);
    if (image.GetBitsPerPixel() != 24 && image.ConvertTo24Bit() == 0)
        return false;
    return EncodeToFile(path, ext, image, false, quality);
}

bool WriteJpeg2000FromBitmap(const QString& path, const MCBitmap* bitmap, int quality)
{
    // The extension is checked before the bitmap is converted, so an unsupported path costs no
    // conversion.
    if (!bitmap || !bitmap->GetDib() || Jpeg2000Extension(path, QString()).isEmpty())
        return false;
    std::unique_ptr<MCImage> image(DibToMCImage(bitmap->GetDib()));
    return image && WriteJpeg2000FromImage(path, *image, quality);
}

// Codes the samples as they are, with their signedness and without conversion, and so refuses
// images that are not 16-bit.
bool WriteJpeg2000Gray16(const QString& path, const MCImage& image, int quality)
{
    const QString ext = Jpeg2000Extension(path, QString());
    if (ext.isEmpty() || !image.GetBlock() || image.GetBitsPerPixel() != 16)
        return false;
    return EncodeToFile(path, ext, image, image.IsSigned(), quality);
}
