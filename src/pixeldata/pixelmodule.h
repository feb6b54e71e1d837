#pragma once
// The pixel description of a data set: frame count, image size, sample and bit
// layout, aspect ratio, window, rescale, palette tables, frame time and the
// compression name from the transfer syntax. Base of every data set.
#include "dicom/dicomtag.h"
#include <cstdint>

// One colour's palette descriptor.
struct MCPaletteDescriptor {
    uint32_t nEntries = 0;   // first descriptor value (zero-extended)
    uint16_t nBits = 0;      // third descriptor value, recomputed from the data length
};

// The window record in stored units (the same eight values as the frame's
// window/level state).
struct MCPixelWindow {
    int32_t nCenter = 0;
    int32_t nDefaultCenter = 0;
    int32_t nLowestCenter = 0;
    int32_t nHighestCenter = 0;
    int32_t nWidth = 0;
    int32_t nDefaultWidth = 0;
    int32_t nLowestWidth = 0;
    int32_t nHighestWidth = 0;
};

class CPixelModule {
public:
    CPixelModule();
    CPixelModule(const CPixelModule& other);             // deep copy (tables included)
    CPixelModule& operator=(const CPixelModule& other);
    virtual ~CPixelModule();

    // Every field 0, tables freed.
    void Clear();
    // Compression name "NONE", then every element up to group 0028 through
    // ReadPixelElement; a frame count of 0 becomes 1 when rows is non-zero.
    void ReadPixelModule(const CDicomTagList& elements);
    // Applies one element (null and unknown elements are ignored). May change
    // the VR of the pixel value range elements (0028,0104)-(0028,0111) to
    // agree with the pixel representation.
    void ReadPixelElement(CDicomTag* element);
    // Palette descriptors and table data; true when the three entry counts agree.
    bool ReadPalette(const CDicomTagList& elements);
    // New tables of one byte per entry (VLAlloc; the caller frees them with
    // VLFree); null when the colour has no table data. Entries beyond the
    // table data are 0.
    uint8_t* GetRedTable() const;
    uint8_t* GetGreenTable() const;
    uint8_t* GetBlueTable() const;

    // Samples per pixel, 1 when it is 0.
    int GetSamplesPerPixel() const { return m_nSamplesPerPixel ? m_nSamplesPerPixel : 1; }
    bool IsCompressionName(const char* name) const;

    // Compression name from a transfer syntax UID (surrounding white space ignored).
    static const char* CompressionNameOf(const QString& transferSyntaxUid);

    uint32_t m_nFrames = 0;              // (0028,0008)
    uint32_t m_nInstanceNumber = 0;      // (0020,0013)
    uint32_t m_nRows = 0;                // (0028,0010)
    uint32_t m_nColumns = 0;             // (0028,0011)
    double m_dFrameTime = 0.0;           // (0018,1063), milliseconds
    int16_t m_nBitsAllocated = 0;        // (0028,0100)
    int16_t m_nBitsStored = 0;           // (0028,0101)
    int16_t m_nHighBit = 0;              // (0028,0102)
    int16_t m_nSamplesPerPixel = 0;      // (0028,0002); 0 when absent
    double m_dPixelAspectRatio = 0.0;    // (0028,0034) first / second; 0 = not given
    char m_szCompression[48] = {};       // "NONE", "UNKNOWN", "JPEG", ...
    int8_t m_nPlanarConfiguration = 0;   // (0028,0006)
    int8_t m_nPixelRepresentation = 0;   // (0028,0103): 0 unsigned, 1 signed
    MCPaletteDescriptor m_RedDescriptor;     // (0028,1101)
    MCPaletteDescriptor m_GreenDescriptor;   // (0028,1102)
    MCPaletteDescriptor m_BlueDescriptor;    // (0028,1103)
    uint8_t* m_pRedData = nullptr;       // raw table data as stored (VLAlloc block)
    uint32_t m_nRedDataLength = 0;
    uint8_t* m_pGreenData = nullptr;
    uint32_t m_nGreenDataLength = 0;
    uint8_t* m_pBlueData = nullptr;
    uint32_t m_nBlueDataLength = 0;
    bool m_bWindowPresent = false;       // (0028,1050) or (0028,1051) was seen
    MCPixelWindow m_Window;
    bool m_bRescalePresent = false;      // intercept not 0 or slope not 1
    double m_dRescaleIntercept = 0.0;    // (0028,1052)
    double m_dRescaleSlope = 0.0;        // (0028,1053); 1 when the element holds 0
    int16_t m_nRescaleType = 0;          // (0028,1054) parsed as a number

private:
    void CopyFields(const CPixelModule& other);
};

// First value of (0028,1050) / (0028,1051) in the list, truncated; 0 when absent.
int FindWindowTagCenter(const CDicomTagList& elements);
int FindWindowTagWidth(const CDicomTagList& elements);
