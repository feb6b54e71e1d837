/*
 * Decides which elements a header list shows under a topic and turns an element into the texts of
 * its row. The filter applies its hide switches first and then asks HeaderTopicShows, which
 * matches the tag against fixed keys or a whole group. A row's value is tried as hex first and
 * decoded as text when that does not apply; both ways end in the same cut to the cell limit. The
 * results depend only on the element and the arguments.
 */
#include "dicom/headertopics.h"

#include "dicom/dicomtag.h"

#include <algorithm>
#include <iterator>

// Indexed by MCHeaderTopic, so the order must match it: kTopicStudy is 2 and finds "Study".
const char* const kHeaderTopicNames[kHeaderTopicCount] = {"All", "Patient", "Study", "Physician", "Image"};

namespace {

// Group length and (gggg,0001) belong to no topic.
bool IsGroupBookkeeping(const CDicomTag& element) { return element.GetElement() <= 0x0001; }

bool IsOneOf(uint32_t key, std::initializer_list<uint32_t> keys)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// OB and UN values as their bytes in hex, "01 A2 FF": decoded as text they showed boxes, and
// OB printed 0. A value held as frames shows its first frames' bytes. The bytes beyond what
// the cell shows are not converted.
bool HexValueText(const CDicomTag& element, QString* text)
{
    const QString vr = element.GetVR();
    const uint32_t length = element.GetLength();
    if ((vr != QLatin1String("OB") && vr != QLatin1String("UN")) || length == 0 ||
        length == CTagData::kUndefinedLength)
        return false;
    // n bytes print as 3n - 1 characters. 2730 bytes give 8189 and fit; the limit here is 8192 / 3
    // + 1 = 2731 bytes, which give 8192, one over the cell limit, so a longer value still gets its
    // dots.
    constexpr qsizetype kShownBytes = (kListValueLimit + 1) / 3 + 1;
    QByteArray bytes;
    auto take = [&bytes](const uint8_t* data, uint32_t size) {
        if (data)
            bytes.append(reinterpret_cast<const char*>(data), qMin<qsizetype>(size, kShownBytes - bytes.size()));
    };
    if (const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(&element); pixels && pixels->HasNativeValue()) {
        for (size_t i = 0; i < pixels->GetFragmentCount() && bytes.size() < kShownBytes; ++i)
            take(pixels->GetFragment(i), pixels->GetFragmentLength(i));
        if (bytes.size() < kShownBytes)
            take(pixels->GetExcess(), pixels->GetExcessLength());
    } else {
        take(element.GetData(), length);
    }
    // A length without bytes in memory, such as a value left on disk, is handed back to the text
    // path.
    if (bytes.isEmpty())
        return false;
    *text = CutListValueText(QString::fromLatin1(bytes.toHex(' ').toUpper()));
    return true;
}

}  // namespace

bool CDicomTag::IsStudyTag() const
{
    if (IsGroupBookkeeping(*this))
        return false;
    const uint32_t key = GetTagKey();
    // (0032,1032) is in neither this range nor the list below; the physician topic shows it.
    if (key >= 0x00320032 && key <= 0x00320035)
        return true;
    return IsOneOf(key, {0x00080020, 0x00080021, 0x00080030, 0x00081030, 0x0008103E, 0x0020000D, 0x0020000E,
                         0x00200010, 0x00201070, 0x0032000A, 0x0032000C, 0x00320012, 0x00321000, 0x00321001,
                         0x00321010, 0x00321011, 0x00321020, 0x00321021, 0x00321030, 0x00321040, 0x00321041,
                         0x00321050, 0x00321051, 0x00321055, 0x00324000});
}

bool HeaderTopicShows(const CDicomTag& element, int topic)
{
    const uint32_t key = element.GetTagKey();
    switch (topic) {
    case kTopicPatient:
        // (0008,0050) is the one key listed here from outside group 0010.
        return key == 0x00080050 || (element.GetGroup() == 0x0010 && !IsGroupBookkeeping(element));
    case kTopicStudy:
        return element.IsStudyTag();
    case kTopicPhysician:
        return IsOneOf(key, {0x00080090, 0x00080092, 0x00080094, 0x00081048, 0x00081050, 0x00081060, 0x00081070,
                             0x00321032});
    case kTopicImage:
        return IsOneOf(key, {0x00080008, 0x00080023, 0x00080033, 0x00200013}) ||
               (element.GetGroup() == 0x0028 && !IsGroupBookkeeping(element));
    default:
        return true;
    }
}

bool MCHeaderListFilter::Shows(const CDicomTag& element) const
{
    // An undefined length is not 0, so sequences of that form stay listed even when they have no
    // items.
    if (hideZeroLength && element.GetLength() == 0)
        return false;
    if (hidePrivate && (element.GetGroup() & 1))
        return false;
    return HeaderTopicShows(element, topic);
}

QString CutListValueText(const QString& text)
{
    if (text.size() <= kListValueLimit)
        return text;
    // 8188 characters and three dots make 8191, exactly the limit.
    return text.left(kListValueKept) + QStringLiteral("...");
}

QStringList HeaderListRowTexts(const CDicomTag& element, const QString& charset)
{
    const uint32_t length = element.GetLength();
    QString value;
    if (!HexValueText(element, &value))
        value = CutListValueText(element.GetValueText(charset));
    return {QString::asprintf("%04X", element.GetGroup()),
            QString::asprintf("%04X", element.GetElement()),
            element.GetName(),
            element.GetVR(),
            length == CTagData::kUndefinedLength ? QStringLiteral("FFFFFFFF") : QString::number(length),
            value};
}
