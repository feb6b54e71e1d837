#include "export/jpeg2000file.h"

#include "document/imageset.h"
#include "imaging/mcimage.h"
#include "pixeldata/j2kcodec.h"

#include <QFile>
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
    opj_image_t* j2k = J2KDecodeCodestream(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           uint64_t(bytes.size()), kMaxPixels,
                                           ext == QLatin1String(".j2k") ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!j2k)
        return nullptr;
    MCImage* image = nullptr;
    const opj_image_comp_t* c = j2k->numcomps > 0 ? &j2k->comps[0] : nullptr;
    const uint64_t w = c ? c->w : 0, h = c ? c->h : 0;
    const uint64_t n = w * h;
    bool sameSize = c && c->data && n > 0;
    const uint32_t comps = j2k->numcomps;
    if (sameSize && comps >= 3)
        for (uint32_t k = 1; k < 3; ++k)
            sameSize = sameSize && j2k->comps[k].data && j2k->comps[k].w == c->w && j2k->comps[k].h == c->h;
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
    if (image && !image->GetBlock()) {
        delete image;
        image = nullptr;
    }
    return image;
}
