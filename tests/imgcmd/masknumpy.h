/*
 * Recomputes a mask result outside the engine and compares the two. Noise makes repeatable grey
 * test images, and Mismatch writes the pixels of the starting and the resulting image to a
 * temporary folder, passes the masks as arguments and lets a Python script count the differing
 * pixels. Both images must be 8- or 16-bit grey of the same size, with more than 6 pixels each way
 * for any to be compared.
 */
#pragma once
// Mask results checked against numpy: each mask a correlation of the starting image with its
// weights, rounded as sum / divisor + 0.5 truncated, plus the offset; the masks' results
// combined per pixel by the mode, limited to the image's recorded range. Compared away from
// the border (3 pixels).
#include "imaging/mcimage.h"
#include "imgcmd/maskgrid.h"
#include "support/testsupport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

namespace masknumpy {

inline MCImage* Noise(int bits, uint32_t w, uint32_t h, unsigned seed)
{
    // The C++ standard fixes the sequence of mt19937, so a seed gives the same pixels on every run
    // and platform.
    std::mt19937 gen(seed);
    if (bits == 8) {
        std::vector<uint8_t> px(size_t(w) * h);
        for (auto& p : px)
            p = uint8_t(gen() % 256);
        return new MCImage(px.data(), w, h, 8, false, 128, 256);
    }
    std::vector<uint16_t> px(size_t(w) * h);
    for (auto& p : px)
        p = uint16_t(gen() % 4000);
    return new MCImage(px.data(), w, h, 16, false, 2000, 4000);
}

inline QByteArray RawPixels(const MCImage* image)
{
    const MCImageHeader h = MCImageHeader::Read(image->GetBlock());
    return QByteArray(reinterpret_cast<const char*>(GetImageBlockPixels(image->GetBlock())), qsizetype(h.pixelBytes));
}

// Empty when every compared pixel agrees, else what numpy found (or why it did not run).
inline std::string Mismatch(const MCImage* start, const MCImage* result, const vlimgcmd::MCMaskList& list)
{
    QTemporaryDir dir;
    const MCImageHeader h = MCImageHeader::Read(start->GetBlock());
    vltest::WriteFileBytes(dir.filePath("src"), RawPixels(start));
    vltest::WriteFileBytes(dir.filePath("out"), RawPixels(result));
    QStringList args{dir.path(),
                     QString::number(h.bitsPerPixel),
                     QString::number(h.width),
                     QString::number(h.height),
                     QString::number(list.mode),
                     QString::number(h.minimum),
                     QString::number(h.maximum)};
    for (int n = 0; n < list.Count(); ++n) {
        const vlimgcmd::MCMaskGrid g = list.Mask(n);
        QStringList cells{QString::number(g.divisor), QString::number(g.offset)};
        // Only enabled cells with a weight are sent, as index and weight after the divisor and
        // offset. A centre weight of 8 with divisor 16 and offset 0 becomes "16,0,24,8".
        for (int i = 0; i < kMaskGridCells; ++i)
            if (g.weights[size_t(i)] && vlimgcmd::MaskCellEnabled(list.sizeIndex, i))
                cells << QString::number(i) << QString::number(g.weights[size_t(i)]);
        args << cells.join(QLatin1Char(','));
    }
    // Cell 16 lies at row 16 // 7 - 3 = -1 and column 16 % 7 - 3 = -1, so rolling by (1, 1) brings
    // the upper left neighbour onto each pixel. The roll wraps round at the edges, hence the 3
    // pixels left out. A single mask ignores the mode; several masks need mode 1, 4, 6 or 7.
    const vltest::ToolResult r = vltest::RunPython(QStringLiteral(R"(
import sys, numpy as np
d, bits, w, h, mode, lo, hi = sys.argv[1], *map(int, sys.argv[2:8])
dt = np.uint8 if bits == 8 else np.uint16
src = np.fromfile(d + '/src', dtype=dt).reshape(h, w).astype(np.int64)
out = np.fromfile(d + '/out', dtype=dt).reshape(h, w).astype(np.int64)
res = []
for m in sys.argv[8:]:
    v = list(map(int, m.split(',')))
    div, off = v[0], v[1]
    acc = np.zeros((h, w), dtype=np.int64)
    for k in range(2, len(v), 2):
        dy, dx = v[k] // 7 - 3, v[k] % 7 - 3
        acc += v[k + 1] * np.roll(src, (-dy, -dx), axis=(0, 1))
    res.append((np.trunc(acc / div + 0.5) + off).astype(np.float64))
r = np.array(res)
comb = {1: lambda: r.mean(0), 4: lambda: r.min(0), 6: lambda: r.max(0),
        7: lambda: np.sqrt((r * r).sum(0))}
exp = np.clip(np.trunc(comb[mode]()), lo, hi) if len(res) > 1 else np.clip(r[0], lo, hi)
inner = (slice(3, h - 3), slice(3, w - 3))
print(int((exp[inner] != out[inner]).sum()), exp[inner].size)
)"),
                                                     args);
    // A Python exception, such as a mode the table lacks, also ends here with its traceback.
    if (r.exitCode != 0)
        return "numpy failed: " + r.err.toStdString();
    const QList<QByteArray> f = r.out.trimmed().split(' ');
    if (f.size() != 2 || f[0] != "0")
        return r.out.toStdString() + " (mismatches, compared)";
    return {};
}

}  // namespace masknumpy
