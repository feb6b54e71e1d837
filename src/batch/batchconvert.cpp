/*
 * Converts one source image file into pictures, raw files or an HTML page beside it. ConvertFile
 * picks the path by export type: the frame formats share ConvertFrames, while HTML goes through
 * WriteHtmlReport. Both draw through RenderFrame, which applies resize, canvas, window and
 * palette, then the corner texts, in that order. The job is asked before a file is decoded for
 * HTML and before each frame is drawn for the other formats. Drawing replaces the block of the
 * decoded frame when resize or canvas is on, so a frame must be drawn only once per opened file.
 */
#include "batch/batchconvert.h"

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "app/base/useroptions.h"
#include "app/base/appmessages.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "export/frameexport.h"
#include "export/htmlreport.h"
#include "export/rawfiles.h"
#include "frame/cornertext.h"
#include "frame/frameoptions.h"
#include "imaging/mcimage.h"
#include "imaging/palettes.h"
#include "imaging/voiwindow.h"
#include "pixeldata/jpeg2000file.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"

namespace {

// A block's window: the display's own rule, so that a converted frame shows what the screen
// and the document's exports show.
struct MCDisplayRange {
    int32_t centre = 0;
    int32_t width = 0;
    // Decided once from the window; it takes effect only in the colour tables of Table256, never
    // for grey levels.
    bool keepColours = false;

    MCDisplayRange(int32_t c, int32_t w) : centre(c), width(w), keepColours(VoiKeepsColours(c, w)) {}
    uint8_t Map(int64_t v) const { return VoiLinearLevel(v, centre, width); }
};

using MCTable256 = std::array<uint8_t, 256>;

// Over 0..255 of 8-bit grey pixels, or (colour) of palette and colour channels, which the
// full-range window leaves as stored.
MCTable256 Table256(const MCDisplayRange& range, bool invert, bool colour = false)
{
    MCTable256 t;
    for (int k = 0; k < 256; ++k) {
        // Colour entries bypass the window only when it is the one that keeps colours; with
        // another window each channel value is mapped like a grey value.
        const uint8_t m = colour && range.keepColours ? uint8_t(k) : range.Map(k);
        // Inversion comes after the window, so a pixel mapped to level 200 ends as 55.
        t[size_t(k)] = invert ? uint8_t(255 - m) : m;
    }
    return t;
}

// Palette index 0 or below, or a custom index past the custom palettes: the grey ramp.
void DisplayPalette(int32_t paletteIndex, uint8_t* rgb0) { GetDisplayPalette(std::max(paletteIndex, 0), rgb0); }

// Callers join folder and name without adding a separator, so they rely on the folder part ending
// in its slash.
QString FolderOf(const QString& path) { return GetFolderPart(QDir::fromNativeSeparators(path)); }
QString NameOf(const QString& path) { return GetFileNamePart(QDir::fromNativeSeparators(path)); }

uint32_t FrameCountOf(const CDicomFile& file)
{
    // The smaller of the two counts keeps a frame index within both. Without decoded frame images
    // the result is 0, which makes ConvertFrames give up on the file.
    return file.m_ppFrameImages ? std::min(file.m_nFrames, file.m_nFrameCount) : 0;
}

}  // namespace

QImage ImageToGdiplusBitmap(const MCImage* image, bool invert)
{
    const MCImageBlock* block = image ? image->GetBlock() : nullptr;
    if (!block)
        return QImage();
    const MCImageHeader h = MCImageHeader::Read(block);
    const unsigned bits = h.bitsPerPixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QImage();
    // QImage takes signed int sizes, so a larger unsigned value would turn negative in the casts
    // below.
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF)
        return QImage();
    QImage out(int(h.width), int(h.height), QImage::Format_RGB888);
    if (out.isNull())
        return QImage();
    const MCDisplayRange range(h.windowCenter, h.windowWidth);
    const unsigned char* pixels = GetImageBlockPixels(block);
    const unsigned char* own = GetImageBlockPalette(block);
    // A block marked as palette but without palette data is drawn as grey instead.
    const bool colorPalette = MCImage::IsPaletteBlock(block) && own;
    const uint32_t w = h.width;
    // 256 entries of 4 bytes; the fourth byte of an entry is never copied to the picture.
    uint8_t display[1024];
    DisplayPalette(image->GetPaletteIndex(), display);

    if (bits == 8) {
        // 8-bit images are never inverted.
        const MCTable256 t = Table256(range, false, colorPalette);
        uint8_t lut[256][3];
        for (int k = 0; k < 256; ++k) {
            // The order differs by kind. A palette pixel picks its colour first and the window
            // then acts on each channel; a grey pixel goes through the window first and the
            // resulting level picks the display colour, so level 128 reads bytes 512 to 514 of
            // display.
            if (colorPalette) {
                for (int c = 0; c < 3; ++c)
                    lut[k][c] = t[own[4 * k + c]];
            } else {
                for (int c = 0; c < 3; ++c)
                    lut[k][c] = display[4 * t[size_t(k)] + c];
            }
        }
        for (uint32_t y = 0; y < h.height; ++y) {
            // Source rows are packed without padding, while QImage pads its rows to 4 bytes: 3
            // pixels take 9 bytes but a row takes 12. The target row is therefore fetched by
            // scanLine rather than by running on from the last one.
            const unsigned char* src = pixels + uint64_t(y) * w;
            uchar* dst = out.scanLine(int(y));
            for (uint32_t x = 0; x < w; ++x, dst += 3)
                std::memcpy(dst, lut[src[x]], 3);
        }
        return out;
    }

    if (bits == 16) {
        // One colour per stored word: the palette entry (the last one past its end), or the
        // window of the value kept within minimum and maximum.
        std::vector<uint8_t> lut(65536 * 3);
        // A palette with no entries must take the grey path, because paletteEntries - 1 would wrap
        // round below and no longer limit the index.
        if (colorPalette && h.paletteEntries) {
            const MCTable256 t = Table256(range, false, true);
            for (uint32_t word = 0; word < 65536; ++word) {
                // With 4096 entries, word 5000 takes entry 4095.
                const unsigned char* e = own + 4ull * std::min(word, h.paletteEntries - 1);
                for (int c = 0; c < 3; ++c)
                    lut[3 * word + c] = t[e[c]];
            }
        } else {
            // std::clamp needs its lower bound not above the upper one, so a maximum below the
            // minimum is raised to it.
            const int64_t minimum = h.minimum, maximum = std::max(h.maximum, h.minimum);
            const bool isSigned = h.isSigned != 0;
            for (uint32_t word = 0; word < 65536; ++word) {
                // The word 0xFFFF is -1 when signed and 65535 when unsigned; with limits 0 and
                // 4095 it becomes 0 or 4095.
                const int64_t v = std::clamp<int64_t>(isSigned ? int16_t(word) : int64_t(word), minimum, maximum);
                uint8_t m = range.Map(v);
                // The level is flipped before the palette lookup, so level 0 takes the colour of
                // entry 255; the palette's colours themselves are not inverted.
                if (invert)
                    m = uint8_t(255 - m);
                std::memcpy(&lut[3 * word], display + 4 * m, 3);
            }
        }
        for (uint32_t y = 0; y < h.height; ++y) {
            const unsigned char* src = pixels + uint64_t(y) * w * 2;
            uchar* dst = out.scanLine(int(y));
            for (uint32_t x = 0; x < w; ++x, dst += 3) {
                uint16_t word;
                // Copied rather than read through a uint16_t pointer, which would need aligned
                // pixel data.
                std::memcpy(&word, src + 2 * x, 2);
                std::memcpy(dst, &lut[3 * word], 3);
            }
        }
        return out;
    }

    // Unlike the two depths above, colour channels are inverted too when asked. One table serves
    // all three channels, and the fourth byte of a 32-bit pixel is skipped by step.
    const MCTable256 t = Table256(range, invert, true);
    const unsigned step = bits / 8;
    for (uint32_t y = 0; y < h.height; ++y) {
        const unsigned char* src = pixels + uint64_t(y) * w * step;
        uchar* dst = out.scanLine(int(y));
        for (uint32_t x = 0; x < w; ++x, src += step, dst += 3) {
            dst[0] = t[src[0]];
            dst[1] = t[src[1]];
            dst[2] = t[src[2]];
        }
    }
    return out;
}

QImage RenderBatchFrame(const MCBatchConvertSettings& settings, const CDicomHeader* header, MCImage* image,
                        int32_t frameIndex, const CDicomHeader* textHeader)
{
    if (!header || !image || !image->GetBlock())
        return QImage();
    if (settings.enableResize) {
        const uint32_t p = uint32_t(std::max(settings.resize, 0));
        // Multiplying before dividing keeps the percentage, since 50 / 100 alone is 0 in integers.
        // Fractions are cut off: 333 pixels at 50 percent give 166.
        const uint32_t w = image->GetWidth() * p / 100, h = image->GetHeight() * p / 100;
        const MCImageBlock* block = image->GetBlock();
        // Palette pixels are indices, which must not be averaged: the mean of entries 10 and 20 is
        // entry 15, which may be an unrelated colour.
        MCImageBlock* resized = image->HasColorPalette() ? ResizeImageBlockNearest(block, int32_t(w), int32_t(h))
                                                         : MCImage::ResizeBlockBilinear(block, int32_t(w), int32_t(h));
        // A size the workers refuse keeps the frame as it was rather than losing it.
        if (resized)
            image->AdoptBlock(resized);
    }
    if (settings.enableCanvas) {
        const uint32_t p = uint32_t(std::max(settings.canvas, 0));
        // The canvas is a percentage of the size after the resize: a width of 1000 at resize 50
        // and canvas 200 becomes 500 and then a canvas of 1000.
        const uint32_t w = image->GetWidth() * p / 100, h = image->GetHeight() * p / 100;
        const MCImageHeader b = MCImageHeader::Read(image->GetBlock());
        // The border of a 16-bit image has to be a stored value that ends at the lowest level: the
        // minimum normally, the maximum for MONOCHROME1, whose levels are inverted when drawn.
        // Other depths get opaque black.
        const int32_t fill = b.bitsPerPixel == 16 ? (b.monochrome1 ? b.maximum : b.minimum) : int32_t(0xFF000000u);
        if (MCImageBlock* canvas = ResizeImageBlockCanvas(image->GetBlock(), int32_t(w), int32_t(h), 4, fill))
            image->AdoptBlock(canvas);
    }
    QImage bitmap = ImageToGdiplusBitmap(image, header->IsMonochrome1());
    if (bitmap.isNull())
        return QImage();
    if (header->IsUltrasound() && !FrameDisplayOptions().bShowAnnotationsInUS)
        return bitmap;
    if (settings.burnIn) {
        // Read again because resize and canvas may have replaced the block. The window in the
        // texts is thus that of the block just drawn, whichever header supplies the other texts.
        const MCImageHeader b = MCImageHeader::Read(image->GetBlock());
        // The painter ends with this scope, before the finished picture is returned.
        QPainter g(&bitmap);
        DrawOverlayTexts(&g, frameIndex, textHeader ? textHeader : header, b.windowCenter, b.windowWidth, 0, 0,
                         bitmap.width(), bitmap.height(), 1.0);
    }
    return bitmap;
}

QString BatchFrameFileName(const QString& source, const QString& extension, uint32_t frameCount, uint32_t index)
{
    QString base = NameOf(source);
    // Only the name is changed, before the folder is put in front, so dots in folder names
    // survive. Keeping the old extension in the name separates a.dcm from a.img: they give
    // a_dcm.tif and a_img.tif.
    base.replace(QLatin1Char('.'), QLatin1Char('_'));
    base.prepend(FolderOf(source));
    if (frameCount < 2)
        return base + QLatin1Char('.') + extension;
    // Index 0 of several frames of a.dcm gives a_dcm_0001.tif. Four digits are a minimum width, so
    // frame 10000 simply gets five.
    return QStringLiteral("%1_%2.%3").arg(base).arg(index + 1, 4, 10, QLatin1Char('0')).arg(extension);
}

QString BatchExportExtension(int exportType)
{
    switch (exportType) {
    case kBatchExportTiff: return QStringLiteral("tif");
    case kBatchExportJpeg: return QStringLiteral("jpg");
    case kBatchExportJpeg2000: return QStringLiteral("jp2");
    case kBatchExportBmp: return QStringLiteral("bmp");
    case kBatchExportPng: return QStringLiteral("png");
    case kBatchExportRaw: return QStringLiteral("raw");
    default: return QString();
    }
}

// ---- the writers ---------------------------------------------------------------------------

MCBatchJobOptions MCBatchConverter::JobOptions(const QString& folder, bool includeSubFolders) const
{
    MCBatchJobOptions o;
    o.folder = folder;
    o.includeSubFolders = includeSubFolders;
    o.overwritePrompt = m_settings.overwritePrompt;
    o.take = IsBatchImageFile;
    o.progressBeforeFile = true;
    return o;
}

MCBatchJobFileOp MCBatchConverter::FileOp()
{
    // The operation captures this converter by pointer, so the converter must outlive the run that
    // uses it.
    return [this](const QString& source, MCBatchJob& job) { return ConvertFile(source, job); };
}

bool MCBatchConverter::ConvertFile(const QString& path, MCBatchJob& job)
{
    switch (m_settings.exportType) {
    case kBatchExportTiff: return ConvertToTiff(path, job);
    case kBatchExportJpeg: return ConvertToJpeg(path, job);
    case kBatchExportJpeg2000: return ConvertToJpeg2000(path, job);
    case kBatchExportBmp: return ConvertToBmp(path, job);
    case kBatchExportPng: return ConvertToPng(path, job);
    case kBatchExportHtml: return ConvertToHtml(path, job);
    case kBatchExportRaw: return ConvertToRaw(path, job);
    default: return false;
    }
}

bool MCBatchConverter::ConvertToTiff(const QString& p, MCBatchJob& job) { return ConvertFrames(p, kBatchExportTiff, job); }
bool MCBatchConverter::ConvertToJpeg(const QString& p, MCBatchJob& job) { return ConvertFrames(p, kBatchExportJpeg, job); }
bool MCBatchConverter::ConvertToJpeg2000(const QString& p, MCBatchJob& job) { return ConvertFrames(p, kBatchExportJpeg2000, job); }
bool MCBatchConverter::ConvertToBmp(const QString& p, MCBatchJob& job) { return ConvertFrames(p, kBatchExportBmp, job); }
bool MCBatchConverter::ConvertToPng(const QString& p, MCBatchJob& job) { return ConvertFrames(p, kBatchExportPng, job); }
bool MCBatchConverter::ConvertToRaw(const QString& p, MCBatchJob& job) { return ConvertFrames(p, kBatchExportRaw, job); }

QImage MCBatchConverter::RenderFrame(const CDicomHeader* header, MCImage* image, int32_t frameIndex,
                                     const CDicomHeader* textHeader) const
{
    return RenderBatchFrame(m_settings, header, image, frameIndex, textHeader);
}

bool MCBatchConverter::CreateRawFile(const QString& output, const CDicomHeader* header, MCImage* image,
                                     int32_t frameIndex)
{
    const QImage bitmap = RenderFrame(header, image, frameIndex);
    if (bitmap.isNull())
        return false;
    return WriteRawImageFile(output, bitmap);
}

bool MCBatchConverter::ConvertFrames(const QString& path, int exportType, MCBatchJob& job)
{
    auto file = std::make_unique<CDicomFile>();
    if (!file->OpenAndDecode(path, true))
        return false;
    const uint32_t n = FrameCountOf(*file);
    if (n == 0)
        return false;
    const QString extension = BatchExportExtension(exportType);
    // Stays empty for JPEG 2000 and raw, whose writers take no encoder name.
    QByteArray format;
    switch (exportType) {
    case kBatchExportTiff: FindEncoderClsid(QStringLiteral("image/tiff"), format); break;
    case kBatchExportJpeg: FindEncoderClsid(QStringLiteral("image/jpeg"), format); break;
    case kBatchExportBmp: FindEncoderClsid(QStringLiteral("image/bmp"), format); break;
    case kBatchExportPng: FindEncoderClsid(QStringLiteral("image/png"), format); break;
    default: break;
    }
    bool converted = false;
    for (uint32_t i = 0; i < n; ++i) {
        const QString output = BatchFrameFileName(path, extension, n, i);
        // Asked frame by frame: the answers carry over to the next frame and file.
        if (!job.MayWrite(output))
            continue;
        MCImage* image = file->GetDecodedFrame(i);
        if (!image)
            continue;
        // Raw output draws the frame itself inside CreateRawFile. Falling through to the drawing
        // below would apply the resize a second time, turning 50 percent into 25.
        if (exportType == kBatchExportRaw) {
            CreateRawFile(output, file.get(), image, int32_t(i));
            converted = true;
            continue;
        }
        const QImage bitmap = RenderFrame(file.get(), image, int32_t(i));
        if (bitmap.isNull())
            continue;
        // The JPEG 2000 writer takes an MCImage, so the drawn RGB picture is wrapped in one. Of
        // the other formats only JPEG is given the quality setting.
        if (exportType == kBatchExportJpeg2000)
            WriteJpeg2000FromImage(output, MCImage(bitmap), m_settings.quality);
        else
            SavePictureFile(bitmap, output, format, exportType == kBatchExportJpeg ? m_settings.quality : -1);
        converted = true;
    }
    return converted;
}

bool MCBatchConverter::ConvertToHtml(const QString& path, MCBatchJob& job)
{
    const QString folder = FolderOf(path), name = NameOf(path);
    // The name keeps its dots here: a.dcm gives a.dcm.html. This is the only overwrite question
    // for the page and its pictures.
    if (!job.MayWrite(folder + name + QStringLiteral(".html")))
        return false;
    auto file = std::make_unique<CDicomFile>();
    if (!file->OpenAndDecode(path, true))
        return false;
    WriteHtmlReport(*this, job, folder, name, *file, m_settings.anonymize);
    return true;
}

bool WriteHtmlReport(MCBatchConverter& converter, const MCBatchJob& job, const QString& folder, const QString& name,
                     CDicomFile& file, bool anonymize)
{
    const QString base = WithTrailingSlash(QDir::fromNativeSeparators(folder));
    const QString images = name + QStringLiteral("_files");
    const uint32_t n = FrameCountOf(file);
    std::vector<MCHtmlFrameLink> links;
    std::vector<uint32_t> frames;
    for (uint32_t i = 0; i < n; ++i) {
        // Frames that were not decoded get neither link nor picture. The two lists grow together,
        // so links[k] belongs to frames[k]; if the second of three frames is missing, frames holds
        // 0 and 2 and the pictures are numbered 0001 and 0003.
        if (!file.GetDecodedFrame(i))
            continue;
        const QString picture = n == 1 ? name + QStringLiteral(".jpg")
                                       : QStringLiteral("%1_%2.jpg").arg(name).arg(i + 1, 4, 10, QLatin1Char('0'));
        // The link is relative to the page, so page and picture folder can be moved together; the
        // loop below puts base in front to get the path on disk.
        links.push_back({int(i) + 1, images + QLatin1Char('/') + picture});
        frames.push_back(i);
    }
    // The burned-in texts of an anonymized page never come from the plain header.
    std::unique_ptr<CDicomFile> anonymized;
    if (anonymize && converter.Settings().burnIn) {
        anonymized = MakeAnonymizedHeaderCopy(file);
        // Stops before anything is written. Going on with a null copy would make RenderBatchFrame
        // fall back to the plain header and burn its texts into the pictures.
        if (!anonymized)
            return false;
    }
    const QString page = base + name + QStringLiteral(".html");
    QDir().mkpath(base + images);
    // The source check comes first, so the page is not written at all when its path is one of the
    // run's inputs.
    if (job.IsSource(page) || !WriteFileReplacing(page, HtmlReportPage(name, &file, links, 3, anonymize))) {
        VLShowMessage(QStringLiteral("I cannot create file   "), MCMessageIcon::Error);
        return false;
    }
    QByteArray jpeg;
    if (!FindEncoderClsid(QStringLiteral("image/jpeg"), jpeg))
        return true;
    for (size_t k = 0; k < frames.size(); ++k) {
        const QString target = base + links[k].reference;
        if (job.IsSource(target))
            continue;
        // The original file still supplies the pixels and the MONOCHROME1 and ultrasound checks;
        // the anonymized copy serves only the texts. It is null when not needed, and the plain
        // header is then used.
        const QImage bitmap =
            converter.RenderFrame(&file, file.GetDecodedFrame(frames[k]), int32_t(frames[k]), anonymized.get());
        if (!bitmap.isNull())
            SavePictureFile(bitmap, target, jpeg, converter.Settings().quality);
    }
    return true;
}
