/*
 * Ties a data set's lifetime to that of its decoded frame images. Decoding goes through one
 * process-wide function pointer, so a swapped hook applies to every object decoded afterwards.
 * Construction from a buffer parses first, decodes next and classifies the content last, while
 * construction from another data set takes over elements and settings but no frame images.
 */
#include "dicom/dicomfile.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"
#include <new>

// The pixel data library's decoder; referencing it here links it into every
// program that uses file objects. Tests may swap it.
bool DecodeAllFramesOfFile(CDicomFile& file);

namespace {
DecodeAllFramesHook g_DecodeAllFrames = &DecodeAllFramesOfFile;
}

void SetDecodeAllFramesHook(DecodeAllFramesHook hook) { g_DecodeAllFrames = hook; }
DecodeAllFramesHook GetDecodeAllFramesHook() { return g_DecodeAllFrames; }

CDicomFile::CDicomFile() = default;

CDicomFile::CDicomFile(const CDicomHeader* source)
{
    if (!source)
        return;
    for (const CDicomTag* tag : *source) {
        if (!tag || tag->m_nGroup == 0x7FE0)
            continue;
        if (CDicomTag* copy = new (std::nothrow) CDicomTag(*tag))
            AppendTag(copy);
    }
    // Works from the elements just appended, so it has to follow the loop.
    ReadPixelModule(*this);
    m_bHasMeta = source->m_bHasMeta;
    m_bExplicitVR = source->m_bExplicitVR;
    m_bLittleEndian = source->m_bLittleEndian;
    m_bKeepGroupLengths = source->m_bKeepGroupLengths;
    // Comes after the flags are copied, so an encoding named by a copied (0002,0010) has the last
    // word.
    ApplyTransferSyntax();
    // The window may have been changed since the source was read.
    m_bWindowPresent = source->m_bWindowPresent;
    m_Window = source->m_Window;
    if (const auto* file = dynamic_cast<const CDicomFile*>(source)) {
        m_bDropPixelData = file->m_bDropPixelData;
        m_bOnDemand = file->m_bOnDemand;
        m_nDecodedMin = file->m_nDecodedMin;
        m_nDecodedMax = file->m_nDecodedMax;
    }
}

CDicomFile::CDicomFile(const uint8_t* buffer, uint64_t size)
{
    Clear();
    if (!ReadFromMemory(buffer, size) || !DecodeAllFrames()) {
        Clear();
        return;
    }
    DetectContentKind();
    if (IsUltrasound())
        m_USRegions.Load(this);
    m_nDecodedMin = 0;
    m_nDecodedMax = 0;
}

CDicomFile::~CDicomFile()
{
    Clear();
}

void CDicomFile::Clear()
{
    CDicomHeader::Clear();
    if (m_ppFrameImages) {
        // Images that are not owned stay alive and only the slot array goes. The base Clear leaves
        // the frame count alone, so it still bounds this loop.
        if (m_bOwnsImages)
            for (uint32_t i = 0; i < m_nFrameCount; ++i)
                delete m_ppFrameImages[i];
        VLFree(m_ppFrameImages);
    }
    m_ppFrameImages = nullptr;
    m_nFrameCount = 0;
}

bool CDicomFile::DecodeAllFrames()
{
    return g_DecodeAllFrames ? g_DecodeAllFrames(*this) : false;
}
