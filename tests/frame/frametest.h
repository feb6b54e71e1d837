#pragma once
// Shared helpers of the frame tests: a GUI application for fonts and
// painting, images of known pixels and small data sets built in memory.
#include "dicom/dicomfile.h"
#include "frame/frameoptions.h"
#include "imaging/mcimage.h"
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <vector>

namespace frametest {

// Fonts and painters need a GUI application; one for the whole run.
inline void EnsureGuiApp()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_frame";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// Restores the default display options when a test is done with them.
struct OptionsGuard {
    MCFrameDisplayOptions saved = FrameDisplayOptions();
    ~OptionsGuard() { FrameDisplayOptions() = saved; }
};

inline void SetRange(MCImage& image, int32_t mn, int32_t mx)
{
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Minimum, mn);
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Maximum, mx);
}

inline void SetWindow(MCImage& image, int32_t c, int32_t w)
{
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::WindowCenter, c);
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::WindowWidth, w);
}

// A one-row 16-bit grey image of the given values with window and range.
inline std::unique_ptr<MCImage> Row16(const std::vector<uint16_t>& values, int32_t c, int32_t w, int32_t mn,
                                      int32_t mx, bool isSigned = false)
{
    auto image = std::make_unique<MCImage>(values.data(), uint32_t(values.size()), 1u, 16, isSigned, c, w);
    SetRange(*image, mn, mx);
    SetWindow(*image, c, w);
    return image;
}

inline std::unique_ptr<MCImage> Row8(const std::vector<uint8_t>& values, int32_t c, int32_t w)
{
    auto image = std::make_unique<MCImage>(values.data(), uint32_t(values.size()), 1u, 8, false, c, w);
    SetWindow(*image, c, w);
    return image;
}

inline void PutText(CDicomHeader& h, uint16_t g, uint16_t e, const char* text)
{
    CDicomTag t(g, e, text);
    h.InsertTagRaw(&t);
}

inline void PutUS(CDicomHeader& h, uint16_t g, uint16_t e, uint16_t v, const char* vr = "US")
{
    CDicomTag t(g, e, 2, &v);
    t.SetVR(QString::fromLatin1(vr));
    h.InsertTagRaw(&t);
}

inline void PutBytes(CDicomHeader& h, uint16_t g, uint16_t e, const std::vector<uint8_t>& bytes, const char* vr)
{
    CDicomTag t(g, e, uint32_t(bytes.size()), bytes.data());
    t.SetVR(QString::fromLatin1(vr));
    h.InsertTagRaw(&t);
}

// Re-reads the pixel description after elements were put in.
inline void Refresh(CDicomHeader& h) { h.ReadPixelModule(h.GetTagList()); }

}  // namespace frametest
