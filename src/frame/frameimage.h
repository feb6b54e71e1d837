#pragma once
// The pixels of one frame as one layer named "Background": an image that
// already exists, or a frame of a data set decoded on first use (the layer
// then owns the decoded image); with what the display needs besides the
// pixels and the cached display bitmap.
#include <QImage>
#include <QString>
#include <cstdint>
#include <mutex>

class CDicomFile;
class MCBitmap;
class MCImage;

// Window/level of a frame in stored pixel values.
struct MCWindowLevelState {
    int32_t nCenter = 128;
    int32_t nDefaultCenter = 128;
    int32_t nLowestCenter = 0;
    int32_t nHighestCenter = 255;
    int32_t nWidth = 256;
    int32_t nDefaultWidth = 256;
    int32_t nLowestWidth = 0;
    int32_t nHighestWidth = 256;
};

// Held around every decode of a frame and the hand-over of its image, so that
// frames may be decoded on demand from worker threads (the reslicing): the
// JPEG codings keep process-wide state and run one at a time.
std::mutex& FrameDecodeMutex();

class MCFrameImage {
public:
    // Wraps an existing image (not owned).
    MCFrameImage(CDicomFile* header, MCImage* image, bool invert);
    // On-demand layer of frame frameIndex of the data set (which must exist).
    MCFrameImage(CDicomFile* header, uint32_t frameIndex);
    ~MCFrameImage();
    MCFrameImage(const MCFrameImage&) = delete;
    MCFrameImage& operator=(const MCFrameImage&) = delete;

    // The pixels, decoded when needed; null when there are none. Callers never delete it.
    MCImage* GetFrameImage();
    bool BuildDisplayBitmap();
    // A new 32-bit DIB of the image (the caller's), or null.
    MCBitmap* CreateDIB();
    void SetWindowLevelState(const MCWindowLevelState& state);

    // The cached display bitmap; null (isNull) when it must be rebuilt.
    QImage* GetDisplayBitmap() { return m_DisplayBitmap.isNull() ? nullptr : &m_DisplayBitmap; }
    void DropDisplayBitmap() { m_DisplayBitmap = QImage(); }
    // Replaces the image the layer shows (the owning frame's edits). An
    // owning layer deletes the one it held.
    void ReplaceImage(MCImage* image);
    // Deletes a decoded image of an on-demand layer; decoded again when next
    // needed. An edited image is kept (it cannot be decoded again).
    void ReleaseImage();
    // The image was edited: the data set no longer holds its pixels.
    void KeepImage() { m_bKeepImage = true; }
    MCImage* PeekImage() const { return m_pImage; }

    QString m_strName;
    MCImage* m_pImage = nullptr;
    bool m_bInvert = false;
    CDicomFile* m_pHeader = nullptr;   // not owned
    uint32_t m_nFrameIndex = 0;
    int32_t m_nPaletteIndex = 0;
    MCWindowLevelState m_WindowLevel;
    bool m_bOwnsImage = false;
    bool m_bUseVOILUT = false;
    uint32_t m_nVOILUTIndex = 0;

private:
    QImage m_DisplayBitmap;
    bool m_bKeepImage = false;
};
