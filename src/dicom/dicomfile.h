#pragma once
// The object the rest of the program opens, edits and saves: a data set with
// the decoded image of each frame of its pixel data.
#include "dicom/dicomheader.h"
#include <cstdint>

class MCImage;
class CDicomFile;
struct MCDecodedFrame;  // pixeldata/framecodecs.h

// Frame decoding lives in the pixel data library, which installs its entry
// here. Until one is installed nothing is decoded and DecodeAllFrames fails.
using DecodeAllFramesHook = bool (*)(CDicomFile& file);
void SetDecodeAllFramesHook(DecodeAllFramesHook hook);
DecodeAllFramesHook GetDecodeAllFramesHook();

class CDicomFile : public CDicomHeader {
public:
    CDicomFile();
    // A working copy of a data set without its pixel data (group 7FE0 left
    // out); the file fields come along when the source is a CDicomFile. A
    // null source gives a default object.
    explicit CDicomFile(const CDicomHeader* source);
    // Parsed from a block holding a whole file or data set, every frame
    // decoded; the block stays the caller's. Failure leaves no elements.
    CDicomFile(const uint8_t* buffer, uint64_t size);
    CDicomFile(const CDicomFile&) = delete;
    CDicomFile& operator=(const CDicomFile&) = delete;
    ~CDicomFile() override;

    // The data set cleared, the frame images released (deleted when owned).
    void Clear();
    // Builds the image of every frame (only the first in first-frame mode)
    // through the installed decoder; false when none decoded them.
    bool DecodeAllFrames();

    // Frame images and decoding modes (pixeldata/frameimages.cpp).
    bool OpenAndDecode(const QString& path, bool decodeAll);
    bool OpenOnDemand(const QString& path, bool keepPixelData);
    bool OpenFirstFrame(const QString& path);
    void ReleaseFrameImage(uint32_t frame);
    MCImage* GetDecodedFrame(uint32_t frame);
    bool DecodeFrame(uint32_t frame);
    void ResetFrameCache();
    int GetImageBits() const;
    // Native frames in the image layouts (pixeldata/nativedecode.cpp). planar
    // is the layout of the given bytes: codecs deliver their own.
    uint8_t* GetNativeFrame8(uint32_t frame, uint32_t& length) const;
    uint8_t* ConvertColorFrame8(const uint8_t* frame, uint64_t frameLength, int planar,
                                uint32_t& length) const;
    uint16_t* GetNativeFrame16(uint32_t frame, uint32_t& length) const;
    uint16_t* WidenFrame16(const uint8_t* frame, uint64_t frameLength, uint32_t& length) const;
    // Value ranges, default window and modality units (pixeldata/window.cpp).
    bool GetPixelPaddingValue(int32_t& value) const;
    bool GetSmallestPixelValue(int32_t& value) const;
    bool GetLargestPixelValue(int32_t& value) const;
    int32_t FindPixelRange(const uint16_t* samples, uint32_t byteLength, int32_t& highest,
                           int32_t& lowest, bool& isSigned);
    void SetDefaultWindow(int32_t highest, int32_t lowest);
    // The same without setting anything here, for frames built side by side.
    int32_t ScanPixelRange(const uint16_t* samples, uint32_t byteLength, int32_t& highest,
                           int32_t& lowest, bool& isSigned) const;
    MCPixelWindow DefaultWindow(int32_t highest, int32_t lowest) const;
    int32_t ToModalityValue(int32_t stored) const;
    int32_t ToModalityWidth(int32_t width) const;
    // Codecs of encapsulated pixel data (pixeldata/rle*, jpeg*, j2k*): frame n
    // to native bytes in the layout the codec delivers (out.planar); false,
    // and no buffer, when the frame cannot be decoded.
    bool DecodeRLEFrame(uint32_t frame, MCDecodedFrame& out) const;
    bool DecodeJPEGFrame(uint32_t frame, MCDecodedFrame& out) const;
    bool DecodeJ2KFrame(uint32_t frame, MCDecodedFrame& out) const;
    // Every frame (the first alone in first-frame mode) appended to the pixel
    // data element's frame buffers in the data set's own planar configuration;
    // a frame that cannot be decoded gets an empty buffer, so the others keep
    // their positions, and the result is false.
    bool DecodeRLEFrames();
    bool DecodeJPEGFrames();
    bool DecodeJ2KFrames();

    // Frame images back into pixel data, in the data set's own transfer syntax
    // (pixeldata/pixelfromframes.cpp, rleencode.cpp, jpegencode.cpp,
    // j2kencode.cpp, storeframe.cpp). frames holds one image per frame; a
    // failed rebuild leaves the pixel data and the pixel module as they were.
    bool EncodeFramesToPixelData(MCImage** frames);
    bool EncodeFramesToPixelData(MCImage** frames, uint32_t count);
    bool WritePaletteFromImage(const MCImage* image);
    bool StoreFrameInPixelData(uint32_t frame, MCImage* image);
    // False when the store failed; the image stays the caller's in on-demand mode.
    bool SetFrameImage(uint32_t frame, MCImage* image);
    bool SaveAs(const QString& path);
    // Pixel module setters and element comparison (pixeldata/pixelsetters.cpp).
    void SetImageSize(uint32_t columns, uint32_t rows);
    void SetSingleFrame();
    void SetInstanceNumber(int32_t number);
    void SetRGBPixelModule();
    static bool CompareTags(CDicomHeader* a, CDicomTag* tagA, CDicomHeader* b, CDicomTag* tagB);

    MCImage** m_ppFrameImages = nullptr;  // plain heap array (VLAlloc), one slot per frame
    uint32_t m_nFrameCount = 0;           // slots in the array
    bool m_bOwnsImages = true;            // Clear deletes the images
    bool m_bDropPixelData = true;         // (7FE0,0010) goes once every frame is decoded
    bool m_bKeepPixelData = false;        // on-demand mode keeps the pixel data element
    bool m_bOnDemand = false;             // frames decoded on first request
    int32_t m_nDecodedMin = 0;            // smallest decoded stored value
    int32_t m_nDecodedMax = 0;            // largest decoded stored value
};
