#pragma once
// AVI movies: one video stream of packed DIB frames in a RIFF file of our own making (avih,
// one "vids" stream list with the frames' bitmap header, movi, idx1 with every sample a key
// frame). Frames go uncompressed or as Motion JPEG through our JPEG encoder; which one is a
// compression-options record that a batch keeps for all its movies.
//
// The movie is written to a temporary file beside the target and renamed over it at Finish, so
// a refused, failed or abandoned movie leaves no file and keeps an older one of that name. The
// headers count the samples actually written and the suggested buffer size is the largest
// chunk. RIFF sizes are 32-bit: a movie that could pass 2^31 bytes is refused before its
// stream is made.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSaveFile;

// The compressor choice of one movie or of a whole batch.
struct MCAviCompressOptions {
    enum Codec { kUncompressed = 0, kMotionJpeg = 1 };
    int codec = kUncompressed;
    int quality = 90;  // 1 to 100, Motion JPEG only
};

// What the writer asks of the world, replaceable by tests. Null members fall back to the
// defaults: the compressor dialog, the volume's free bytes, a plain message box.
struct MCAviWriterHooks {
    // Shows the compressor choice over a cleared record; false when the user cancels.
    std::function<bool(MCAviCompressOptions& options)> askCompressor;
    // Free bytes available to us on the volume of folder ("" = current folder); false when the
    // question fails (the movie is then not refused).
    std::function<bool(const QString& folder, uint64_t& freeBytes)> freeSpace;
    // The writer's own messages (disk space, size limit): plain, OK button only.
    std::function<void(const QString& text)> message;
};
// The hooks every writer uses; tests set members and restore them.
MCAviWriterHooks& AviWriterHooks();

// Frames per second of a frame time in milliseconds: truncate(1000 / ms + 0.5), 0 (or less)
// counting as 100 ms, at least 1 (frame times past 2 s would round to 0).
int AviFrameRate(double frameTimeMs);

// The most a RIFF chunk size can say safely (sizes are read as signed by many readers).
constexpr uint64_t kAviMaxFileBytes = uint64_t(1) << 31;

class MCAviWriter {
public:
    // rate: frames per second (values below 1 become 1).
    explicit MCAviWriter(int frameRate);
    ~MCAviWriter();  // discards an unfinished movie
    MCAviWriter(const MCAviWriter&) = delete;
    MCAviWriter& operator=(const MCAviWriter&) = delete;

    // Starts a movie for path (a temporary file beside it; the path itself is untouched until
    // Finish). Closes whatever the writer held. Returns m_bFileOpen.
    bool Open(const QString& path);
    // The stream for frames frames like the packed DIB bitmap (its 40-byte header and colour
    // table are read; the pixels need not follow). showDialog: ask for the compressor (Cancel
    // writes uncompressed). False only when the movie is refused (not enough disk space, or
    // too large for an AVI file): the message is shown and the temporary file is gone.
    bool CreateStream(uint64_t frames, const unsigned char* bitmap, bool showDialog);
    // The batch variant: ask set asks anew into holder (Cancel empties it: uncompressed); ask
    // not set compresses with holder's record when there is one, else uncompressed.
    bool CreateStreamKeepOptions(uint64_t frames, const unsigned char* bitmap, bool ask,
                                 std::unique_ptr<MCAviCompressOptions>& holder);
    // Writes the pixel rows of the packed DIB as sample index (indexes run 0, 1, 2, ...; a
    // skipped index becomes an empty sample). False when its size or depth differ from the
    // stream's, the index was already written, or the write fails (the movie then fails).
    bool WriteFrame(const unsigned char* bitmap, int64_t index);
    // Completes the headers and index and renames the movie over the target. True when the
    // movie is complete on disk; false leaves no movie (and any older file of that name).
    bool Finish();
    // Abandons the movie: the temporary file is removed, the target untouched.
    void Close();
    // True when frame count x (frame bytes + colour table + 40) fits the free space of the
    // target's volume, or when that cannot be told (no file name, the question failed).
    bool CheckDiskSpace();

    bool IsFileOpen() const { return m_bFileOpen != 0; }
    bool IsStreamOpen() const { return m_bStreamOpen != 0; }
    const QString& FileName() const { return m_strFileName; }
    // The options the stream writes with (uncompressed when none was chosen).
    const MCAviCompressOptions& StreamOptions() const { return m_options; }
    // Samples written so far (empty gap samples included).
    uint32_t SamplesWritten() const { return m_nSamples; }

private:
    struct IndexEntry {
        uint32_t chunkId, flags, offset, size;
    };
    bool PrepareStream(uint64_t frames, const unsigned char* bitmap);
    bool StartStream(const MCAviCompressOptions& options);
    bool WriteChunk(const QByteArray& data, bool keyFrame);
    QByteArray BuildHeaders() const;
    bool WriteHeaders();
    void Forget();

    int m_bFileOpen = 0;
    int m_bStreamOpen = 0;
    uint64_t m_nFrames = 0;
    int32_t m_nWidth = 0, m_nHeight = 0;
    uint32_t m_nColorsUsed = 0;
    int32_t m_nBitCount = 0;
    int32_t m_nFrameRate = 1;
    QString m_strFileName;

    std::unique_ptr<QSaveFile> m_pFile;
    QByteArray m_format;       // the stream's bitmap header and colour table as written to strf
    QByteArray m_firstColors;  // the first frame's colour table
    MCAviCompressOptions m_options;
    std::vector<IndexEntry> m_index;
    uint32_t m_nSamples = 0;
    uint32_t m_nLargestChunk = 0;
    int64_t m_nMoviStart = 0;  // file offset of the "movi" list's fourcc
    uint64_t m_nBytes = 0;     // bytes the file holds so far
    bool m_bFailed = false;
};
