#pragma once
// One DICOM data set in memory: its elements in (group, element) order and
// what is remembered of the file it came from.
#include "dicom/photometric.h"
#include "dicom/tagarray.h"
#include "pixeldata/usregion.h"
#include <QString>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

struct MCCustomPalette;  // imaging/palettes.h

struct MCOrientationMarkers;  // dicom/geometry.h

// Content kinds of a data set.
enum : uint32_t {
    kContentUnknown = 0,
    kContentImage = 1,
    kContentWaveform = 2,
    kContentDicomDir = 3,
    kContentBareDataset = 5,
};

class CDicomHeader : public CTagArray {
public:
    static constexpr uint16_t kDefaultCompressionQuality = 96;

    CDicomHeader();
    ~CDicomHeader() override;

    // Back to the constructed state; the ultrasound regions stay.
    void Clear();

    // Element access (exact 16-bit compares, list order).
    CDicomTag* FindTag(uint16_t group, uint16_t element) const;
    // The caller's element becomes a deep copy; false when absent.
    bool CopyTag(uint16_t group, uint16_t element, CDicomTag& target) const;
    // New deep copies owned by the caller; null when absent.
    CDicomTag* CloneTagAt(size_t index) const;
    CDicomTag* CloneTag(uint16_t group, uint16_t element) const;
    // The element getter of anonymized exports: a deep copy of the element at index (the
    // caller owns it); false, and none, past the end. With anonymize, a copy whose pair the
    // export selection names and whose VR is a text VR holds a single blank instead of its
    // value. The data set itself never changes.
    bool GetTagForExport(size_t index, CDicomTag*& element, bool anonymize) const;
    // Which top-level pairs an anonymized export blanks: set by the anonymization layer,
    // which reads its switches on every call. Without one nothing is blanked.
    using ExportSelection = bool (*)(uint16_t group, uint16_t element);
    static void SetExportSelection(ExportSelection selection);
    // Appends without sorting or group-length upkeep (the reader); ownership
    // passes. True also when no element is given (nothing appended).
    bool AppendTag(CDicomTag* element);
    // A copy of element replaces the one with its tag (in place) or goes to
    // its sorted position; (7FE0,0010) becomes a pixel data element with its
    // fragments. No group-length upkeep. The caller keeps its element.
    bool InsertTagRaw(const CDicomTag* element);
    // Index where an element (group, element) belongs in the sorted list.
    size_t SortedPosition(uint16_t group, uint16_t element) const;

    // File facts.
    void SetFilePath(const QString& path);
    QString GetFilePath() const { return m_strFilePath; }
    QString GetFileName() const { return m_strFileName; }
    QString GetFolder() const { return m_strFolder; }
    void DetectContentKind();
    // The region at the current index, or null.
    MCUSRegion* GetCurrentUSRegion() const { return m_USRegions.GetCurrent(); }

    // Text getters: the first top-level element of the tag as trimmed display
    // text under the data set's specific character set; empty when absent.
    QString GetSpecificCharacterSet() const;   // default code page, not trimmed
    QString GetPatientName() const;
    QString GetPatientID() const;
    QString GetPatientSex() const;             // a text longer than two characters gives "O"
    QString GetPatientBirthDate() const;
    QString GetPatientAge() const;
    QString GetPatientWeight() const;
    QString GetPatientPosition() const;
    QString GetReferringPhysicianName() const;
    QString GetInstitutionalDepartmentName() const;
    QString GetAccessionNumber() const;
    QString GetProtocolName() const;
    QString GetContrastBolusAgent() const;
    QString GetBodyPartExamined() const;
    QString GetModality() const;
    QString GetModalitiesInStudy() const;
    QString GetManufacturer() const;
    QString GetManufacturerModelName() const;
    QString GetStationName() const;
    QString GetStudyDate() const;
    QString GetStudyTime() const;
    QString GetStudyID() const;
    QString GetStudyName() const;              // the study description
    QString GetStudyInstanceUID() const;
    QString GetStudyDescription() const;
    QString GetSeriesName() const;             // the series description
    QString GetSeriesInstanceUID() const;
    QString GetSeriesDescription() const;
    QString GetSeriesDate() const;
    QString GetSeriesTime() const;
    QString GetSeriesNumber() const;
    QString GetSOPInstanceUID() const;
    QString GetFrameOfReferenceUID() const;
    QString GetImageType() const;
    QString GetAcquisitionDate() const;        // the series date when (0008,0022) is absent
    QString GetAcquisitionTime() const;        // the series time when (0008,0032) is absent
    QString GetPhotometricInterpretation() const;  // default code page

    // Transfer syntax (0002,0010) families; UIDs compared trimmed, ignoring case.
    bool IsRLE() const;
    bool IsJPEGLossy() const;
    bool IsJPEGLossless() const;
    bool IsJPEGLSLossy() const;
    bool IsJPEGLSLossless() const;
    bool IsJPEG2000Lossy() const;
    bool IsJPEG2000Lossless() const;
    // No (0002,0010), big endian, or none of the compressed families.
    bool IsNativeTransferSyntax() const;
    // Photometric interpretation (0028,0004), compared trimmed and exactly;
    // without the element some answer from the pixel description.
    bool IsRGB() const;
    bool IsHSV() const;
    bool IsCMYK() const;
    bool IsARGB() const;
    bool IsRGBA() const;
    bool IsYBRFull() const;
    bool IsYBRFull422() const;
    bool IsYBRPartial422() const;
    bool IsYBRICT() const;
    bool IsYBRRCT() const;
    bool IsPaletteColor() const;
    // The same for the kind PhotometricKind() gave (a read asks once for all its derivations).
    bool IsPaletteColor(MCPhotometric kind) const;
    bool IsMonochrome1() const;
    bool IsMonochrome2() const;
    bool IsMonochrome() const;
    // (0028,0004) as the Is*() calls read it (its display text, trimmed,
    // compared exactly). Decoded once per value: the value seen last is kept
    // with its result, so a changed element is decoded again.
    MCPhotometric PhotometricKind() const;
    // Modality, ignoring case.
    bool IsUltrasound() const;
    bool IsCT() const;
    bool IsMR() const;
    // Fills the record from the palette tables when the data set is PALETTE
    // COLOR; entries beyond a table (or of a missing one) are 0.
    bool ExtractPalette(MCCustomPalette& palette) const;
    // Stores the decoded-size estimate (m_nDecodedSizeEstimate) and returns
    // the number of frames.
    uint32_t EstimateDecodedSize();
    uint32_t EstimateDecodedSize(MCPhotometric kind);

    // Sequence item editing (itemedit.cpp). Item n of the sequence; lengths from
    // the item up to the top-level sequence and the group lengths concerned are
    // kept right. charset is the enclosing data set's (0008,0005) text.
    bool InsertTagInItem(CDicomTag* sequence, size_t item, CDicomTag* element, const QString& charset);  // ownership passes
    bool InsertTagCopyInItem(CDicomTag* sequence, size_t item, const CDicomTag* element, const QString& charset);
    bool DeleteTagInItem(CDicomTag* sequence, size_t item, uint16_t group, uint16_t element, const QString& charset);
    // One text value (SH, LO, ST, LT, PN, UT) decoded with one set and stored
    // encoded with another; LT, ST and UT lose trailing blanks only, the others
    // surrounding blanks. False when the element was left as it was.
    static bool ReencodeTextValue(CDicomTag* element, const QString& oldCharset, const QString& newCharset);
    // The text values of one item and of the items nested in it, except nested
    // items with a (0008,0005) of their own, whose bytes stay under their own
    // set; lengths kept up.
    void ReencodeItem(CDicomTag* item, const QString& oldCharset, const QString& newCharset);

    // DICOMDIR: stores the offsets of the first and last root records and, in
    // every record of (0004,1220), those of its next record at the same level
    // and of its first lower-level record, for the file as it will be written
    // with the current flags and elements (dirrecords.cpp). False, with nothing
    // changed, when the sequence is missing or a record lacks one of
    // (0004,1400), (0004,1420), (0004,1430) or holds one twice.
    bool UpdateDirectoryRecordOffsets();

    // Spatial calibration of the top-level elements (geometry.cpp). Outputs are
    // written only when their source element exists.
    bool GetPixelSpacing(double& rowSpacing, double& columnSpacing) const;
    bool GetSliceThickness(double& thickness) const;
    bool GetImageOrientation(double& rowX, double& rowY, double& rowZ,
                             double& columnX, double& columnY, double& columnZ) const;
    bool GetOrientationMarkers(MCOrientationMarkers& markers) const;
    bool SetPlanarConfiguration(int16_t value);
    void SetPixelSpacing(double rowSpacing, double columnSpacing);
    void SetSliceThickness(double thickness);

    // Copy of a data set: fields, elements (pixel data without its frames),
    // then pixel module, palette and ultrasound regions derived anew.
    CDicomHeader(const CDicomHeader& source);

    // Editing with group-length upkeep (tagedit.cpp).
    bool InsertTag(const CDicomTag* element);       // the caller keeps element
    bool InsertTagCopy(const CDicomTag* element);
    bool AdoptTag(CDicomTag* element);              // ownership passes
    bool DeleteTagAt(size_t index);
    bool DeleteTag(uint16_t group, uint16_t element);
    void UpdateGroupLength(uint16_t group);
    bool DeleteGroupLength(uint16_t group);
    void UpdateItemGroupLengths(CDicomTag* sequence, uint16_t group);
    void AddItemGroupLengths(CDicomTag* sequence);
    void ReencodeTexts(const QString& oldCharset, const QString& newCharset);
    void ReencodeItemTexts(CDicomTag* sequence, const QString& oldCharset, const QString& newCharset);

    // Encoded lengths in the current encoding, headers included (encodedlength.cpp).
    uint32_t GetEncodedLength(CDicomTag* element);
    uint32_t MeasureElement(CDicomTag* element);
    uint32_t GetItemLength(CDicomTag* item);        // stores a defined item length
    uint32_t MeasureItem(CDicomTag* item);
    uint32_t GetItemsLength(CDicomTag* sequence);
    void UpdateItemLengths(CDicomTag* element);

    // Reading (reader.cpp). The path forms store the path whatever the outcome.
    bool ReadHeaderOnly(const QString& path);
    bool ReadWholeFile(const QString& path);
    bool Read(const QString& path);
    bool ReadFirstFrame(const QString& path);
    bool ReadRawDataset(const QString& path);
    bool ReadHeaderOnly(std::FILE* file);
    bool ReadWholeFile(std::FILE* file);
    bool Read(std::FILE* file);
    bool ReadFirstFrame(std::FILE* file);
    bool ReadRawDataset(std::FILE* file);
    bool ReadFromMemory(const uint8_t* block, uint64_t size);
    // The elements of the bytes that followed the pixel data (m_pTrailingBytes), parsed in
    // this data set's encoding into tail, whose value offsets count from the first trailing
    // byte. What parses before a fault is kept; false when nothing follows or it is not data.
    bool ParseTrailingElements(CDicomHeader& tail) const;
    bool DetectAndParse();
    bool IsPapyrus();
    bool TestLittleEndian();
    bool TestBigEndian();
    bool ParseFileMetaGroup();
    bool ParseMetaDataset();
    bool ReadAsBareDataset();
    bool StartBareDataset();
    bool ParseBareDataset();

    // Parsing (parser.cpp).
    // The encoding of the first (0002,0010) with a value. A read looks only before the first
    // element of a later group (a label inside the data set says nothing of the bytes before
    // it); anywhere for a write, which puts group 0002 first, where the next read finds it.
    bool ApplyTransferSyntax(bool anywhere = false);
    bool ParseDataset();
    bool ReadTagNumber(uint16_t& group, uint16_t& element);
    bool ReadItemTag(uint16_t& group, uint16_t& element);
    bool ReadVRAndLength(CDicomTag* element);
    bool ReadUInt32(uint32_t& value);
    bool PeekDelimiter(uint16_t element);
    bool SkipDelimiter();
    bool ReadValue(CDicomTag* element, uint32_t length);
    bool ParseSequence(CDicomTag* sequence, int depth = 0);
    bool ParseItem(CDicomTag* item, int depth = 0);
    bool ParseEncapsulatedPixelData(CDicomTag* pixels);
    bool ParseOffsetTable(CDicomTag* pixels);
    bool ParseFragments(CDicomTag* pixels);
    // Whether count bytes from the cursor can be read; in read-ahead mode a
    // short run not in the window moves the window to the cursor.
    bool EnsureBuffered(uint64_t count);
    // Read-ahead mode: a window over the open file, its first bytes read.
    bool StartReadAhead();
    // The window moves to offset and holds up to wanted bytes from there.
    bool RefillReadBuffer(uint64_t offset, uint64_t wanted);

    // VOI LUT of (0028,3010) (voilut.cpp).
    bool HasVOILUT() const;
    size_t GetVOILUTCount() const;
    bool GetVOILUT(uint64_t item, std::vector<int32_t>& entries, int32_t& firstMapped) const;

    // Orientation after the frames were turned or mirrored (transformheader.cpp):
    // (0020,0037) rewritten, (0020,0020) changed in place; both handed out (null
    // when absent, the first also when it does not hold six values). Nothing is added.
    void RotateGeometryLeft(CDicomTag*& orientation, CDicomTag*& patientOrientation);
    void RotateGeometryRight(CDicomTag*& orientation, CDicomTag*& patientOrientation);
    void RotateGeometry180(CDicomTag*& orientation, CDicomTag*& patientOrientation);
    void FlipGeometryHorizontal(CDicomTag*& orientation, CDicomTag*& patientOrientation);
    void FlipGeometryVertical(CDicomTag*& orientation, CDicomTag*& patientOrientation);

    // Graphics overlay planes (60xx) transformed like the frames (overlaytransform.cpp).
    void RotateOverlaysLeft();
    void RotateOverlaysRight();
    void RotateOverlays180();
    void FlipOverlaysHorizontal();
    void FlipOverlaysVertical();
    void ApplyImageSize(int32_t width, int32_t height);
    void ApplyCanvasSize(int32_t width, int32_t height, int32_t anchor);
    void ApplyCrop(int32_t left, int32_t top, int32_t right, int32_t bottom);   // inclusive

    // Writing (writer.cpp). The path form writes a temporary file in the
    // target's folder and renames it over the target only when complete. In an
    // open MCReplaceBatch scope it is true once the temporary file is complete, and the
    // batch's Flush reports a target whose commit then failed.
    bool Write(const QString& path);
    bool Write(std::FILE* stream);                 // closes the stream on every path
    bool WriteContents(std::FILE* stream);         // the file's bytes; leaves the stream open
    bool WriteElement(std::FILE* stream, CDicomTag* element);
    bool WriteFileMetaGroup(std::FILE* stream);
    bool WriteValue(std::FILE* stream, CDicomTag* element);
    bool WriteEncapsulatedPixelData(std::FILE* stream, CDicomTag* element);
    bool WriteSequence(std::FILE* stream, CDicomTag* element);
    bool WriteTagNumber(std::FILE* stream, uint16_t group, uint16_t element);
    bool IsMetaElement(const CDicomTag* element) const;
    bool WriteVR(std::FILE* stream, CDicomTag* element);
    bool WriteVRAndLength(std::FILE* stream, CDicomTag* element);
    bool WriteSequenceDelimiter(std::FILE* stream);
    bool WriteItemDelimiter(std::FILE* stream);
    bool WriteUInt16(std::FILE* stream, uint16_t value);
    bool WriteUInt32(std::FILE* stream, uint32_t value);

    // Lengths for the encoding about to be written, group lengths and file
    // meta information (grouplengths.cpp, filemeta.cpp).
    void ComputeGroupLengthsExplicit(CDicomTagList& list);
    void ComputeGroupLengthsImplicit(CDicomTagList& list);
    void AddGroupLengths(bool alreadyKept);
    void RemoveFileMeta();
    // With the has-meta flag set and no group 0002 element in the list besides
    // (0002,0000), builds the file meta group; true when it did.
    bool AddMissingFileMeta();

    // Read buffer and trailing bytes (plain heap blocks).
    void FreeReadBuffer();
    // Takes the block (ownership passes) as the bytes that followed the pixel data.
    void SetTrailingBytes(uint8_t* block, uint64_t length);
    void FreeTrailingBytes();

    bool m_bHasMeta = false;            // preamble and "DICM" are written first
    bool m_bExplicitVR = true;
    bool m_bLittleEndian = true;
    bool m_bKeepGroupLengths = true;    // group lengths outside 0002 are kept and written
    QString m_strFileName;              // last path component
    QString m_strFolder;                // ends with '/'
    QString m_strFilePath;              // full path
    uint8_t* m_pReadBuffer = nullptr;   // bytes being parsed; none outside a read
    bool m_bOwnsReadBuffer = false;     // false in memory mode (the caller's block)
    bool m_bReadAhead = false;          // the buffer is a window over the open file, not all the data
    uint64_t m_nFileSize = 0;           // bytes of the file or memory block being read
    uint64_t m_nBufferStart = 0;        // file offset of the buffer's first byte
    uint64_t m_nBufferFill = 0;         // file offset just past the buffer's last byte
    uint64_t m_nBufferCapacity = 0;     // bytes the read-ahead window holds
    uint64_t m_nReadCursor = 0;         // offset of the next byte to parse
    int m_nReadFd = -1;                 // the open file of a read from a file, read by position
    std::FILE* m_pReadFile = nullptr;   // a stream without a descriptor being read (in memory)
    uint32_t m_nContentKind = kContentUnknown;
    uint8_t m_Preamble[128] = {};       // of a file with the "DICM" prefix; zeros otherwise
    char m_szPrefix[5] = {};            // the 4 bytes after the preamble and a NUL
    uint8_t* m_pTrailingBytes = nullptr;  // bytes after the pixel data element in the file
    uint64_t m_nTrailingLength = 0;
    // Parse state: enclosing sequences and items of defined length that run
    // past the end of the data; while one is open, running out of data ends
    // them all there (m_bDataEnded) instead of failing the read.
    uint32_t m_nOpenPastEnd = 0;
    bool m_bDataEnded = false;
    uint64_t m_nElementsRead = 0;       // elements, items and fragments made by this parse
    bool m_bHeaderOnly = false;         // the read stopped at (7FE0,0010)
    uint64_t m_nPixelTagOffset = 0;     // where it stopped: the offset of that element's tag
    uint8_t m_PixelElementHead[8] = {}; // and the bytes after the tag, as far as the read had them
    uint8_t m_nPixelElementHeadBytes = 0;
    bool m_bFirstFrameOnly = false;     // the read took only the first native frame
    uint16_t m_nCompressionQuality = kDefaultCompressionQuality;
    uint64_t m_nDecodedSizeEstimate = 0;
    MCUSRegionList m_USRegions;         // with the current region index
    bool m_bShowAllRegions = true;      // outline every region, not only the current one

private:
    // The last (0028,0004) value decoded and its result; a lock, since frames
    // of one data set may be decoded on several threads.
    struct PhotometricMemo {
        bool valid = false;
        uint16_t vrKey = 0;
        uint32_t length = 0;
        uint8_t bytes[32] = {};
        MCPhotometric kind = MCPhotometric::Missing;
    };
    mutable std::mutex m_PhotometricLock;
    mutable PhotometricMemo m_PhotometricMemo;
};

// Element (group, element) of item n of a sequence; an item without elements
// answers for itself. Null when absent.
CDicomTag* FindTagInItem(const CDicomTag* sequence, size_t item, uint16_t group, uint16_t element);

// Whether the attribute editors offer editing or deletion of an element.
bool CanEditTag(uint16_t group, uint16_t element);
bool CanDeleteTag(uint16_t group, uint16_t element);
// True when the VR text differs from "SQ" (exact).
bool IsNotSequenceVR(const QString& vr);
