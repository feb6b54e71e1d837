/*
 * Builds an AVI movie chunk by chunk in a QSaveFile, so the target appears when Finish commits. A
 * caller goes through Open, CreateStream, WriteFrame per picture and then Finish; Close or the
 * destructor abandons the movie at any point. CreateStream takes size, depth and colour table from
 * the first bitmap, picks the codec and writes provisional headers. Each chunk lands at m_nBytes
 * and adds an entry to m_index, from which Finish writes the index before it rewrites the headers
 * with the true counts. A failed write sets m_bFailed, which blocks further frames and makes
 * Finish discard the movie.
 */
#include "export/aviwriter.h"

#include "export/dlgavicompress.h"
#include "imaging/dib.h"
#include "pixeldata/jpegcodec.h"
#include "platform/memory.h"
#include "ui/uishell.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Payload sizes, which must match what BuildHeaders emits: avih is 14 values of 4 bytes, and strh
// is 12 values of 4 bytes plus 4 of 2 bytes, less the two pairs counted within them, 56 bytes
// each.
constexpr uint32_t kAvihBytes = 56;
constexpr uint32_t kStrhBytes = 56;
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;

// Packs the first character into the lowest byte, so that Put32, which writes low byte first, puts
// the letters into the file in reading order: "00dc" becomes 0x63643030. The uint8_t casts keep
// characters above 127 from sign-extending over their neighbours.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

void Put32(QByteArray& out, uint32_t v)
{
    // Bytes are split out by shifting, so the file is little-endian whatever the byte order of the
    // machine.
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}
void Put16(QByteArray& out, uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    out.append(b, 2);
}

// DIB rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
// = 4 words, hence 16 bytes. The product is taken in 64 bits so a wide row does not overflow
// before the division.
uint32_t RowBytes(int32_t width, int32_t bits) { return uint32_t((int64_t(width) * bits + 31) / 32 * 4); }

// A used count of 0 stands for the full table, 256 entries at 8 bits and 16 at 4 bits. WriteFrame
// finds the pixels behind the table with this count, so it has to agree with the table StartStream
// writes.
uint32_t ColorTableEntries(int32_t bits, uint32_t used)
{
    if (bits == 8)
        return used ? used : 256;
    if (bits == 4)
        return used ? used : 16;
    return 0;
}

// A false return means the space is unknown, which CheckDiskSpace treats as enough.
bool DefaultFreeSpace(const QString& folder, uint64_t& freeBytes)
{
    const QStorageInfo storage(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0)
        return false;
    freeBytes = uint64_t(storage.bytesAvailable());
    return true;
}

void DefaultMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    UiShell().MainWindow());
    box.exec();
}

bool AskCompressor(MCAviCompressOptions& options)
{
    const MCAviWriterHooks& hooks = AviWriterHooks();
    return hooks.askCompressor ? hooks.askCompressor(options) : RunAviCompressDialog(options);
}

void ShowWriterMessage(const QString& text)
{
    const MCAviWriterHooks& hooks = AviWriterHooks();
    if (hooks.message)
        hooks.message(text);
    else
        DefaultMessage(text);
}

const QString kNoSpace = QStringLiteral("There is not enough space on disk!");
const QString kTooLarge = QStringLiteral("The movie would be larger than an AVI file can be (2 GB)!");

// Bytes of the headers before the first chunk: RIFF, hdrl with avih and strl, the movi list head.
uint64_t HeaderBytes(uint32_t formatBytes) { return 12 + 12 + 8 + kAvihBytes + 12 + 8 + kStrhBytes + 8 + formatBytes + 12; }

}  // namespace

MCAviWriterHooks& AviWriterHooks()
{
    // One instance shared by all writers, handed out by reference so that members set by a caller
    // take effect at the next call.
    static MCAviWriterHooks hooks;
    return hooks;
}

int AviFrameRate(double frameTimeMs)
{
    // The negated comparison also catches NaN, which a plain "<= 0" would let through.
    if (!(frameTimeMs > 0) || !std::isfinite(frameTimeMs))
        frameTimeMs = 100;
    // 40 ms gives 25.5 and so 25; 3000 ms gives 0.83, cut to 0 and raised to 1. The limits are
    // applied while the value is still a double, because a tiny frame time gives a rate that does
    // not fit an int.
    const double rate = std::trunc(1000.0 / frameTimeMs + 0.5);
    return rate < 1 ? 1 : rate > 1000000 ? 1000000 : int(rate);
}

// The lower limit of 1 keeps BuildHeaders from dividing by zero when it works out the microseconds
// per frame.
MCAviWriter::MCAviWriter(int frameRate) : m_nFrameRate(std::max(1, frameRate)) {}

MCAviWriter::~MCAviWriter() { Close(); }

// Resets what belongs to one stream. The file name, the frame rate and the open file stay, so
// FileName still answers after Finish or Close and the writer can be opened again.
void MCAviWriter::Forget()
{
    m_bStreamOpen = 0;
    m_nFrames = 0;
    m_nWidth = m_nHeight = 0;
    m_nColorsUsed = 0;
    m_nBitCount = 0;
    m_format.clear();
    m_firstColors.clear();
    m_options = MCAviCompressOptions();
    m_index.clear();
    m_nSamples = 0;
    m_nLargestChunk = 0;
    m_nMoviStart = 0;
    m_nBytes = 0;
    m_bFailed = false;
}

void MCAviWriter::Close()
{
    if (m_pFile) {
        // Cancelled before the object goes, so that the temporary file is dropped and the target
        // keeps its old contents.
        m_pFile->cancelWriting();
        m_pFile.reset();
    }
    m_bFileOpen = 0;
    Forget();
}

bool MCAviWriter::Open(const QString& path)
{
    Close();
    // Cleared before the checks, so a failed Open leaves an empty name rather than that of the
    // previous movie.
    m_strFileName.clear();
    if (path.isEmpty())
        return false;
    // Unbuffered: a buffered save file commits a short write (a full disk) as a success.
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // The member is set after the open succeeded, so m_pFile is non-null exactly while m_bFileOpen
    // is set.
    m_pFile = std::move(file);
    m_bFileOpen = 1;
    m_strFileName = path;
    return true;
}

bool MCAviWriter::CheckDiskSpace()
{
    if (m_strFileName.isEmpty())
        return true;
    const uint64_t colors = 4ull * ColorTableEntries(m_nBitCount, m_nColorsUsed);
    const uint64_t pixels = uint64_t(std::max(0, m_nHeight)) * RowBytes(std::max(0, m_nWidth), m_nBitCount);
    // Estimates each frame as a complete uncompressed DIB, also when Motion JPEG is chosen later.
    // 100 frames of 512 x 512 at 8 bits need (262144 + 1024 + 40) * 100 = 26320800 bytes.
    const uint64_t needed = (pixels + colors + 40) * m_nFrames;
    const qsizetype slash = m_strFileName.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : m_strFileName.left(slash + 1);
    const MCAviWriterHooks& hooks = AviWriterHooks();
    uint64_t available = 0;
    const bool known = hooks.freeSpace ? hooks.freeSpace(folder, available) : DefaultFreeSpace(folder, available);
    return !(known && needed > available);
}

bool MCAviWriter::PrepareStream(uint64_t frames, const unsigned char* bitmap)
{
    // Stored before the bitmap is checked; a count of 0 later means that WriteFrame has no upper
    // limit for the index.
    m_nFrames = frames;
    if (!bitmap)
        return false;
    const BitmapInfoHeader h = BitmapInfoHeader::Read(bitmap);
    const int bits = h.bitCount;
    // Takes plain 40-byte headers with uncompressed rows and a positive height. The limit on
    // clrUsed, 256 at 8 bits, bounds how many colour bytes CreateStreamKeepOptions copies from
    // behind the header.
    if (h.size != kDibInfoHeaderBytes || h.width <= 0 || h.height <= 0 || h.compression != kDibRgb ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        (bits <= 8 && h.clrUsed > (1u << bits)))
        return false;
    m_nWidth = h.width;
    m_nHeight = h.height;
    m_nColorsUsed = h.clrUsed;
    m_nBitCount = bits;
    return true;
}

// Fixes the codec and the strf contents, then writes the first headers. It returns false just when
// the movie is refused for its size; a failed header write returns true with m_bFailed set and no
// open stream, so WriteFrame and Finish report the failure.
bool MCAviWriter::StartStream(const MCAviCompressOptions& options)
{
    m_options = options;
    m_options.quality = std::clamp(m_options.quality, 1, 100);
    const uint32_t pixelBytes = uint32_t(m_nHeight) * RowBytes(m_nWidth, m_nBitCount);
    QByteArray format(int(kDibInfoHeaderBytes), '\0');
    if (m_options.codec == MCAviCompressOptions::kMotionJpeg) {
        // The compressor's own output format: 24-bit pictures, no colour table.
        BitmapInfoHeader h;
        h.width = m_nWidth;
        h.height = m_nHeight;
        h.bitCount = 24;
        h.compression = FourCC("MJPG");
        h.sizeImage = uint32_t(std::min<uint64_t>(uint64_t(m_nWidth) * uint64_t(m_nHeight) * 3, UINT32_MAX));
        h.Write(reinterpret_cast<unsigned char*>(format.data()));
    } else {
        m_options.codec = MCAviCompressOptions::kUncompressed;
        // The first frame's header and colour table, as the samples will be.
        BitmapInfoHeader h;
        h.width = m_nWidth;
        h.height = m_nHeight;
        h.bitCount = uint16_t(m_nBitCount);
        h.sizeImage = pixelBytes;
        h.clrUsed = m_nColorsUsed;
        h.Write(reinterpret_cast<unsigned char*>(format.data()));
        const uint32_t entries = ColorTableEntries(m_nBitCount, m_nColorsUsed);
        // Takes the table saved from the first bitmap; the lines after it fill up with zeros, so
        // strf holds exactly the entries the header promises.
        format.append(m_firstColors.left(int(4 * entries)));
        if (format.size() < int(kDibInfoHeaderBytes + 4 * entries))
            format.append(QByteArray(int(kDibInfoHeaderBytes + 4 * entries) - format.size(), '\0'));
        // Uncompressed samples have a known size, so the whole movie can be measured now.
        const uint64_t chunk = 8 + uint64_t(pixelBytes) + (pixelBytes & 1) + 16;
        // Each frame costs 8 bytes of chunk head, its pixels and 16 bytes of index; the last 8 are
        // the index head. At 512 x 512 and 24 bits a frame takes 786456 bytes, so 2730 frames fit
        // and 2731 are refused.
        if (HeaderBytes(uint32_t(format.size())) + m_nFrames * chunk + 8 > kAviMaxFileBytes) {
            // Closed before the message is shown, so the temporary file is gone while the user
            // reads it.
            Close();
            ShowWriterMessage(kTooLarge);
            return false;
        }
    }
    m_format = format;
    // HeaderBytes ends just behind the "movi" letters, so 4 bytes back is where they start. With a
    // 40-byte format the headers take 224 bytes and this is 220.
    m_nMoviStart = int64_t(HeaderBytes(uint32_t(m_format.size()))) - 4;
    if (!WriteHeaders()) {
        m_bFailed = true;
        return true;
    }
    m_nBytes = HeaderBytes(uint32_t(m_format.size()));
    m_bStreamOpen = 1;
    return true;
}

bool MCAviWriter::CreateStream(uint64_t frames, const unsigned char* bitmap, bool showDialog)
{
    // Starts empty, so without the dialog the movie is uncompressed; a choice made in the dialog
    // is dropped with it on return.
    std::unique_ptr<MCAviCompressOptions> holder;
    return CreateStreamKeepOptions(frames, bitmap, showDialog, holder);
}

bool MCAviWriter::CreateStreamKeepOptions(uint64_t frames, const unsigned char* bitmap, bool ask,
                                          std::unique_ptr<MCAviCompressOptions>& holder)
{
    if (!PrepareStream(frames, bitmap)) {
        if (m_bFileOpen)
            Close();
        return false;
    }
    // Without an open file nothing was refused, so this is no failure; no stream is opened either,
    // and WriteFrame then returns false.
    if (!m_bFileOpen)
        return true;
    m_firstColors = QByteArray(reinterpret_cast<const char*>(bitmap) + kDibInfoHeaderBytes,
                               int(4 * ColorTableEntries(m_nBitCount, m_nColorsUsed)));
    if (!CheckDiskSpace()) {
        Close();
        ShowWriterMessage(kNoSpace);
        return false;
    }
    MCAviCompressOptions chosen;
    if (ask) {
        // The dialog starts from a fresh record, not from the last choice. Cancel empties the
        // holder, so later movies of the batch that do not ask are uncompressed too.
        holder = std::make_unique<MCAviCompressOptions>();
        if (AskCompressor(*holder))
            chosen = *holder;
        else
            holder.reset();
    } else if (holder) {
        chosen = *holder;
    }
    return StartStream(chosen);
}

// Runs once before the first sample and again in Finish. The length depends on the format alone,
// so the second pass overwrites the first exactly and leaves the chunks behind it untouched.
QByteArray MCAviWriter::BuildHeaders() const
{
    const uint32_t formatBytes = uint32_t(m_format.size());
    const uint32_t strlBytes = 4 + 8 + kStrhBytes + 8 + formatBytes;
    const uint32_t hdrlBytes = 4 + 8 + kAvihBytes + 8 + strlBytes;
    // Starts at 4 for the "movi" letters. Chunks count with their padding byte here, although
    // their own size field leaves it out.
    uint64_t moviBytes = 4;
    for (const IndexEntry& e : m_index)
        moviBytes += 8 + uint64_t(e.size) + (e.size & 1);
    // Leaves out the leading "RIFF" and its size field. With a 40-byte format and no samples this
    // is 4 + 8 + 192 + 8 + 4 + 8 = 224, for a file of 232 bytes.
    const uint64_t riffBytes = 4 + 8 + uint64_t(hdrlBytes) + 8 + moviBytes + 8 + 16 * uint64_t(m_index.size());
    const uint32_t rate = uint32_t(m_nFrameRate);
    const uint32_t handler = m_options.codec == MCAviCompressOptions::kMotionJpeg ? FourCC("MJPG") : 0;

    QByteArray out;
    out.reserve(int(HeaderBytes(formatBytes)));
    Put32(out, FourCC("RIFF"));
    Put32(out, uint32_t(std::min<uint64_t>(riffBytes, UINT32_MAX)));
    Put32(out, FourCC("AVI "));
    Put32(out, FourCC("LIST"));
    Put32(out, hdrlBytes);
    Put32(out, FourCC("hdrl"));
    Put32(out, FourCC("avih"));
    Put32(out, kAvihBytes);
    // Whole microseconds, so 30 frames per second are stored as 33333; the exact rate stands in
    // strh as rate over a scale of 1.
    Put32(out, 1000000u / rate);                                                              // µs per frame
    Put32(out, uint32_t(std::min<uint64_t>(uint64_t(m_nLargestChunk) * rate, UINT32_MAX)));  // max bytes/s
    Put32(out, 0);                                                                            // padding granularity
    Put32(out, kAvifHasIndex);
    Put32(out, m_nSamples);  // total frames: the samples written
    Put32(out, 0);           // initial frames
    Put32(out, 1);           // streams
    Put32(out, m_nLargestChunk);
    Put32(out, uint32_t(m_nWidth));
    Put32(out, uint32_t(m_nHeight));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    Put32(out, FourCC("LIST"));
    Put32(out, strlBytes);
    Put32(out, FourCC("strl"));
    Put32(out, FourCC("strh"));
    Put32(out, kStrhBytes);
    Put32(out, FourCC("vids"));
    Put32(out, handler);
    Put32(out, 0);   // flags
    Put16(out, 0);   // priority
    Put16(out, 0);   // language
    Put32(out, 0);   // initial frames
    Put32(out, 1);   // scale
    Put32(out, rate);
    Put32(out, 0);   // start
    Put32(out, m_nSamples);
    Put32(out, m_nLargestChunk);
    Put32(out, 0);   // quality
    Put32(out, 0);   // sample size: varies
    Put16(out, 0);
    Put16(out, 0);
    // The frame rectangle has 16-bit fields, so larger sizes are capped at 32767 here; avih and
    // strf carry the full values.
    Put16(out, uint16_t(std::min<int32_t>(m_nWidth, 0x7FFF)));
    Put16(out, uint16_t(std::min<int32_t>(m_nHeight, 0x7FFF)));
    Put32(out, FourCC("strf"));
    Put32(out, formatBytes);
    out.append(m_format);
    Put32(out, FourCC("LIST"));
    Put32(out, uint32_t(std::min<uint64_t>(moviBytes, UINT32_MAX)));
    Put32(out, FourCC("movi"));
    return out;
}

bool MCAviWriter::WriteHeaders()
{
    const QByteArray headers = BuildHeaders();
    return m_pFile && m_pFile->seek(0) && m_pFile->write(headers) == headers.size();
}

// Appends one sample at m_nBytes. The index entry and counters change after the write succeeded,
// so they describe complete chunks; either failure sets m_bFailed and ends the movie.
bool MCAviWriter::WriteChunk(const QByteArray& data, bool keyFrame)
{
    const uint32_t size = uint32_t(data.size());
    // Chunks start on even offsets: 5 bytes of data take 8 + 5 + 1 = 14.
    const uint64_t grown = 8 + uint64_t(size) + (size & 1);
    // The chunk, its index entry and the index head must all stay within the RIFF sizes.
    if (m_nBytes + grown + 8 + 16 * (uint64_t(m_index.size()) + 1) > kAviMaxFileBytes) {
        m_bFailed = true;
        ShowWriterMessage(kTooLarge);
        return false;
    }
    const bool compressed = m_options.codec == MCAviCompressOptions::kMotionJpeg;
    QByteArray chunk;
    chunk.reserve(int(grown));
    Put32(chunk, compressed ? FourCC("00dc") : FourCC("00db"));
    Put32(chunk, size);
    chunk.append(data);
    if (size & 1)
        chunk.append('\0');
    if (!m_pFile->seek(qint64(m_nBytes)) || m_pFile->write(chunk) != chunk.size()) {
        m_bFailed = true;
        return false;
    }
    // Offsets count from the "movi" letters: the first chunk, at 224 with movi at 220, gets 4, and
    // after a 14-byte chunk the next gets 18.
    m_index.push_back({compressed ? FourCC("00dc") : FourCC("00db"), keyFrame ? kAviifKeyFrame : 0u,
                       uint32_t(uint64_t(m_nBytes) - uint64_t(m_nMoviStart)), size});
    m_nBytes += grown;
    ++m_nSamples;
    m_nLargestChunk = std::max(m_nLargestChunk, size);
    return true;
}

bool MCAviWriter::WriteFrame(const unsigned char* bitmap, int64_t index)
{
    // Indexes must rise, since samples can just be appended. Rejections here and in the header
    // check below leave the movie intact, so the caller can go on with another frame.
    if (!m_bStreamOpen || m_bFailed || !bitmap || index < int64_t(m_nSamples) ||
        (m_nFrames && uint64_t(index) >= m_nFrames))
        return false;
    const BitmapInfoHeader h = BitmapInfoHeader::Read(bitmap);
    if (h.size != kDibInfoHeaderBytes || h.width != m_nWidth || h.height != m_nHeight ||
        h.clrUsed != m_nColorsUsed || h.bitCount != m_nBitCount || h.compression != kDibRgb)
        return false;
    const uint32_t colorBytes = 4 * ColorTableEntries(m_nBitCount, m_nColorsUsed);
    const uint32_t pixelBytes = uint32_t(m_nHeight) * RowBytes(m_nWidth, m_nBitCount);
    // The sample is made before any gap is filled, so a picture that cannot be encoded leaves no
    // empty samples behind.
    QByteArray sample;
    if (m_options.codec == MCAviCompressOptions::kMotionJpeg) {
        unsigned char* pixels = DibToPixels(bitmap);  // top-down, red first
        if (!pixels)
            return false;
        const int step = m_nBitCount == 24 ? 3 : 4;
        const uint64_t count = uint64_t(m_nWidth) * uint64_t(m_nHeight);
        // Packs four bytes per pixel down to three within the same buffer. Running forwards never
        // overwrites a pixel not yet read, but source and destination overlap (pixel 1 moves from
        // bytes 4-6 to 3-5), hence memmove.
        if (step == 4)
            for (uint64_t i = 0; i < count; ++i)
                std::memmove(pixels + 3 * i, pixels + 4 * i, 3);
        MCJPEGEncodeJob job;
        job.pixels = pixels;
        job.width = uint32_t(m_nWidth);
        job.height = uint32_t(m_nHeight);
        job.components = 3;
        job.quality = m_options.quality;
        const bool encoded = EncodeJPEGImage8(job);
        // Freed before the result is checked, so the failure return does not leak it.
        VLFree(pixels);
        if (!encoded || !job.stream)
            return false;
        sample = QByteArray(reinterpret_cast<const char*>(job.stream), qsizetype(job.length));
        VLFree(job.stream);
    } else {
        // Refers to the caller's memory without copying; that is enough because WriteChunk copies
        // the bytes into its own chunk before this method returns.
        sample = QByteArray::fromRawData(reinterpret_cast<const char*>(bitmap) + kDibInfoHeaderBytes + colorBytes,
                                         qsizetype(pixelBytes));
    }
    // Indexes that were skipped keep their place in time as empty samples.
    while (int64_t(m_nSamples) < index)
        if (!WriteChunk(QByteArray(), false))
            return false;
    return WriteChunk(sample, true);
}

bool MCAviWriter::Finish()
{
    if (!m_bFileOpen) {
        Forget();
        return false;
    }
    // A stream without samples still counts as complete and gets an empty index.
    bool ok = m_bStreamOpen && !m_bFailed;
    if (ok) {
        QByteArray index;
        Put32(index, FourCC("idx1"));
        Put32(index, uint32_t(16 * m_index.size()));
        for (const IndexEntry& e : m_index) {
            Put32(index, e.chunkId);
            Put32(index, e.flags);
            Put32(index, e.offset);
            Put32(index, e.size);
        }
        // The index goes behind the last chunk, and the headers come last because they need the
        // final counts and sizes.
        ok = m_pFile->seek(qint64(m_nBytes)) && m_pFile->write(index) == index.size() && WriteHeaders();
    }
    if (ok)
        ok = m_pFile->commit();
    else
        m_pFile->cancelWriting();
    m_pFile.reset();
    m_bFileOpen = 0;
    Forget();
    return ok;
}
