/*
 * Converts the application's preset list to and from the bytes of custwin.dat. Loading goes from
 * the path through a QFile to the stream reader, which checks a 24-byte header and then decodes
 * fixed 264-byte records. Saving builds all bytes in memory before handing them to the replacing
 * writer. Both directions rely on the same offsets, so a change to the layout has to be made in
 * the encoder and the decoder together.
 */
#include "app/windowpresets.h"

#include <QFile>
#include <QIODevice>
#include <cstring>

#include "app/varlodicomapp.h"
#include "platform/codepage.h"
#include "platform/replacefile.h"

namespace {

void PutInt32(QByteArray& out, int32_t v)
{
    // Shifting the unsigned value keeps a negative number's two's complement bits: -500 is
    // 0xFFFFFE0C and goes out as 0C FE FF FF on any host.
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out.append(char((u >> (8 * i)) & 0xFF));
}

int32_t GetInt32(const char* p)
{
    uint32_t u = 0;
    // The step through uint8_t keeps a byte of 0x80 or more from sign-extending over the higher
    // bytes where char is signed.
    for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(p[i])) << (8 * i);
    return int32_t(u);
}

bool ReadExactly(QIODevice& device, char* buffer, qint64 size)
{
    // A short read fails just as a device error (-1) does, so a record cut off by the end of the
    // file is not decoded.
    return device.read(buffer, size) == size;
}

MCWindowPreset DecodeRecord(const char* p)
{
    // A name without its terminator ends at byte 255.
    const char* end = static_cast<const char*>(std::memchr(p, 0, kWindowPresetNameBytes - 1));
    const qsizetype length = end ? end - p : kWindowPresetNameBytes - 1;
    // Ten bytes are compared, nine characters and the NUL, so a longer name with the same
    // beginning is kept.
    MCWindowPreset preset;
    // An early release wrote this misspelling.
    preset.m_strName = std::memcmp(p, "CT - Lang", 10) == 0
        ? QStringLiteral("CT - Lung")
        : BytesToText(kAnsiCodePage, QByteArrayView(p, length));
    preset.m_nCenter = GetInt32(p + kWindowPresetNameBytes);
    preset.m_nWidth = GetInt32(p + kWindowPresetNameBytes + 4);
    return preset;
}

}  // namespace

std::vector<MCWindowPreset> BuiltinWindowPresets()
{
    return {{QStringLiteral("CT - Abdomen"), 40, 400},        {QStringLiteral("CT - Lung"), -500, 1500},
            {QStringLiteral("CT - Bone"), 750, 3500},          {QStringLiteral("CT - Brain"), 40, 80},
            {QStringLiteral("CT - Pelvis"), 50, 250},          {QStringLiteral("CT - Mediastinum"), 50, 300},
            {QStringLiteral("CT - Posterior fossa"), 80, 250}, {QStringLiteral("CT - Cerebrum"), 40, 120},
            {QStringLiteral("US - Low Contrast"), 80, 190}};
}

QString WindowPresetsFilePath(const QString& dataFolder)
{
    // Plain concatenation: dataFolder must already end in '/'.
    return dataFolder + QStringLiteral("custwin.dat");
}

std::vector<MCWindowPreset> ReadWindowPresets(QIODevice& device)
{
    char header[24];
    // The order of the tests matters: the bytes are looked at only once all 24 have been read. The
    // two marks fill bytes 0 to 15 without a NUL, the version follows at 16 and the count at 20.
    if (!ReadExactly(device, header, sizeof header) || std::memcmp(header, "HALVENRUD", 9) != 0
        || std::memcmp(header + 9, "CUSTWIN", 7) != 0 || GetInt32(header + 16) != kWindowPresetsVersion)
        return BuiltinWindowPresets();
    const int32_t count = GetInt32(header + 20);
    if (count == 0) return BuiltinWindowPresets();
    std::vector<MCWindowPreset> presets;
    char record[kWindowPresetRecordBytes];
    // A count of 3 followed by 600 bytes gives two presets (528 bytes), and the remaining 72 bytes
    // are dropped.
    for (int32_t i = 0; i < count && ReadExactly(device, record, sizeof record); ++i)
        presets.push_back(DecodeRecord(record));
    return presets;
}

std::vector<MCWindowPreset> LoadWindowPresetsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return BuiltinWindowPresets();
    return ReadWindowPresets(file);
}

QByteArray WindowPresetsFileBytes(const std::vector<MCWindowPreset>& presets)
{
    QByteArray out("HALVENRUDCUSTWIN");
    PutInt32(out, kWindowPresetsVersion);
    PutInt32(out, int32_t(presets.size()));
    for (const MCWindowPreset& p : presets) {
        QByteArray name;
        TextToBytes(kAnsiCodePage, p.m_strName, name, nullptr, TextToBytesOptions{true});
        // Cut at the first NUL too, so the name reads back as it is kept.
        name = name.left(std::min<qsizetype>(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'),
                                             kWindowPresetNameBytes - 1));
        // The cut left at most 255 bytes, so at least one NUL is added: a 9-byte name gets 247.
        name.append(QByteArray(kWindowPresetNameBytes - name.size(), '\0'));
        out.append(name);
        PutInt32(out, p.m_nCenter);
        PutInt32(out, p.m_nWidth);
    }
    return out;
}

bool SaveWindowPresetsFile(const QString& path, const std::vector<MCWindowPreset>& presets)
{
    return WriteFileReplacing(path, WindowPresetsFileBytes(presets));
}

void LoadWindowPresets()
{
    theApp.WindowPresets = LoadWindowPresetsFile(WindowPresetsFilePath(theApp.GetDataFolder()));
}

bool SaveWindowPresets()
{
    return SaveWindowPresetsFile(WindowPresetsFilePath(theApp.GetDataFolder()), theApp.WindowPresets);
}
