#include "batch/batchconvert.h"

QImage ImageToGdiplusBitmap(const MCImage*, bool) { return QImage(); }
QImage RenderBatchFrame(const MCBatchConvertSettings&, const CDicomHeader*, MCImage*, int32_t, const CDicomHeader*)
{
    return QImage();
}
QString BatchFrameFileName(const QString&, const QString&, uint32_t, uint32_t) { return QString(); }
QString BatchExportExtension(int) { return QString(); }
MCBatchConverter::MCBatchConverter(const MCBatchConvertSettings& settings, QWidget* parent)
    : m_prompt(settings.overwritePrompt, QStringLiteral("File %s exists! \nOverwrite existing file?"), parent),
      m_settings(settings)
{
}
void MCBatchConverter::SetSources(const QStringList&) {}
void MCBatchConverter::ResetAnswers() {}
bool MCBatchConverter::ConvertFile(const QString&) { return false; }
bool MCBatchConverter::ConvertToTiff(const QString&) { return false; }
bool MCBatchConverter::ConvertToJpeg(const QString&) { return false; }
bool MCBatchConverter::ConvertToJpeg2000(const QString&) { return false; }
bool MCBatchConverter::ConvertToBmp(const QString&) { return false; }
bool MCBatchConverter::ConvertToPng(const QString&) { return false; }
bool MCBatchConverter::ConvertToHtml(const QString&) { return false; }
bool MCBatchConverter::ConvertToRaw(const QString&) { return false; }
QImage MCBatchConverter::RenderFrame(const CDicomHeader*, MCImage*, int32_t, const CDicomHeader*) const { return QImage(); }
bool MCBatchConverter::CreateRawFile(const QString&, const CDicomHeader*, MCImage*, int32_t) { return false; }
bool MCBatchConverter::MayWrite(const QString&) { return false; }
bool MCBatchConverter::ConvertFrames(const QString&, int) { return false; }
bool WriteHtmlReport(MCBatchConverter&, const QString&, const QString&, CDicomFile&, bool) { return false; }
MCBatchConvertRunResult RunBatchConversion(const QString&, bool, MCBatchConverter&, MCBatchConvertHost&) { return {}; }
