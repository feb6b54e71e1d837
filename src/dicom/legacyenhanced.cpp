// The Legacy Converted Enhanced CT, MR or PET Image of a merged series. Values the files share go
// into the shared functional groups, those that differ into each frame's own; the elements the CT
// class kept at the top (spacing, orientation, rescale) stay there too, for readers of those.
// Other merged series take the multi-frame class of their own kind or of their pixels.
#include "dicom/legacyenhanced.h"

#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <cstring>
#include <memory>

namespace {

struct Conversion {
    const char* from;
    const char* to;
    uint16_t frameType[2];     // the class's frame type macro
    const char* rescaleType;   // what its rescaled values are; null: the images' Units
    const char* qualification; // Content Qualification where the class asks for one
};
constexpr Conversion kConversions[] = {
    {"1.2.840.10008.5.1.4.1.1.2", "1.2.840.10008.5.1.4.1.1.2.2", {0x0018, 0x9329}, "HU", nullptr},
    {"1.2.840.10008.5.1.4.1.1.4", "1.2.840.10008.5.1.4.1.1.4.4", {0x0018, 0x9226}, "US", nullptr},
    {"1.2.840.10008.5.1.4.1.1.128", "1.2.840.10008.5.1.4.1.1.128.1", {0x0018, 0x9751}, nullptr, "PRODUCT"},
};

QByteArray TextOf(const CDicomHeader& h, uint16_t group, uint16_t element)
{
    const CDicomTag* t = h.FindTag(group, element);
    QByteArray text = t ? t->GetValueByteArray() : QByteArray();
    while (text.endsWith('\0'))
        text.chop(1);   // the pad of a UID
    return text.trimmed();
}

CDicomTag* Text(uint16_t group, uint16_t element, const QByteArray& text)
{
    auto* t = new CDicomTag(group, element, text.constData());
    t->PadValue();
    return t;
}

CDicomTag* Container(uint16_t group, uint16_t element)
{
    auto* t = new CDicomTag(group, element);
    t->m_Value.Free();
    t->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    return t;
}

// A sequence of one item holding the elements given (in tag order; null ones left out).
CDicomTag* OneItem(uint16_t group, uint16_t element, std::initializer_list<CDicomTag*> children)
{
    CDicomTag* sequence = Container(group, element);
    CDicomTag* item = Container(0xFFFE, 0xE000);
    for (CDicomTag* child : children)
        if (child)
            item->AddItem(child);
    sequence->AddItem(item);
    return sequence;
}

CDicomTag* Copy(const CDicomHeader& h, uint16_t group, uint16_t element) { return h.CloneTag(group, element); }

void Put(CDicomHeader& h, CDicomTag* element)
{
    std::unique_ptr<CDicomTag> owned(element);
    h.InsertTag(owned.get());
}

// A macro of per-file values: shared when merged holds them (all files alike), else per frame.
struct Macro {
    uint16_t group, element;
    std::vector<std::pair<uint16_t, uint16_t>> members;
    bool shared = true;
};

CDicomTag* MacroOf(const Macro& m, const CDicomHeader& source)
{
    CDicomTag* sequence = Container(m.group, m.element);
    CDicomTag* item = Container(0xFFFE, 0xE000);
    for (const auto& [g, e] : m.members)
        if (CDicomTag* t = Copy(source, g, e))
            item->AddItem(t);
    sequence->AddItem(item);
    return sequence;
}

}  // namespace

bool ToLegacyConvertedEnhanced(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames)
{
    const QByteArray sopClass = TextOf(merged, 0x0008, 0x0016);
    const Conversion* conversion = nullptr;
    for (const Conversion& c : kConversions)
        if (sopClass == c.from)
            conversion = &c;
    if (!conversion || frames.empty())
        return false;
    for (const CDicomHeader* f : frames)
        if (!f || TextOf(*f, 0x0008, 0x0016) != sopClass)
            return false;
    const CDicomHeader& first = *frames.front();

    Put(merged, Text(0x0008, 0x0016, conversion->to));
    if (merged.FindTag(0x0002, 0x0002))
        Put(merged, Text(0x0002, 0x0002, conversion->to));

    // Four values of Image Type (and Frame Type), the missing ones NONE.
    QByteArray type = TextOf(merged, 0x0008, 0x0008);
    if (type.isEmpty())
        type = TextOf(first, 0x0008, 0x0008);
    QList<QByteArray> values = type.split('\\');
    const char* defaults[4] = {"ORIGINAL", "PRIMARY", "NONE", "NONE"};
    for (int i = 0; i < 4; ++i) {
        if (i >= values.size())
            values.append(defaults[i]);
        else if (values[i].trimmed().isEmpty())
            values[i] = defaults[i];
    }
    type = values.mid(0, 4).join('\\');
    Put(merged, Text(0x0008, 0x0008, type));
    // The PET class asks what the images are: product images unless the files say otherwise.
    if (conversion->qualification && TextOf(merged, 0x0018, 0x9004).isEmpty())
        Put(merged, Text(0x0018, 0x9004, conversion->qualification));

    // The content's date and time: the first file's, else the study's, else now.
    for (const auto& [element, study, now] :
         {std::tuple{uint16_t(0x0023), uint16_t(0x0020), QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
          std::tuple{uint16_t(0x0033), uint16_t(0x0030), QTime::currentTime().toString(QStringLiteral("HHmmss"))}}) {
        if (!TextOf(merged, 0x0008, element).isEmpty())
            continue;
        QByteArray value = TextOf(first, 0x0008, element);
        if (value.isEmpty())
            value = TextOf(merged, 0x0008, study);
        if (value.isEmpty())
            value = now.toLatin1();
        Put(merged, Text(0x0008, element, value));
    }

    const QByteArray photometric = TextOf(merged, 0x0028, 0x0004);
    const bool mono = photometric.startsWith("MONOCHROME");
    const QByteArray presentation = mono ? "MONOCHROME" : "COLOR";
    Put(merged, Text(0x0008, 0x9205, presentation));
    Put(merged, Text(0x0008, 0x9206, "VOLUME"));
    Put(merged, Text(0x0008, 0x9207, "NONE"));
    if (mono && !merged.FindTag(0x2050, 0x0020))
        Put(merged, Text(0x2050, 0x0020, photometric == "MONOCHROME1" ? "INVERSE" : "IDENTITY"));
    if (!merged.FindTag(0x0040, 0x0555))
        Put(merged, Container(0x0040, 0x0555));

    // Macros in tag order of their sequences.
    std::vector<Macro> macros = {
        {0x0020, 0x9116, {{0x0020, 0x0037}}},
        {0x0028, 0x9110, {{0x0018, 0x0050}, {0x0028, 0x0030}}},
        {0x0028, 0x9145, {{0x0028, 0x1052}, {0x0028, 0x1053}}},
    };
    for (Macro& m : macros)
        for (const auto& [g, e] : m.members)
            for (const CDicomHeader* f : frames)
                if (f->FindTag(g, e) && !merged.FindTag(g, e))
                    m.shared = false;
    // Values without a rescale (most MR images) need no transformation macro.
    bool rescaled = false;
    for (const CDicomHeader* f : frames)
        rescaled = rescaled || f->FindTag(0x0028, 0x1052) || f->FindTag(0x0028, 0x1053);
    QByteArray rescaleType = conversion->rescaleType;
    if (rescaleType.isEmpty())
        rescaleType = TextOf(merged, 0x0054, 0x1001);
    auto transformation = [&](const CDicomHeader& source) {
        CDicomTag* values = MacroOf(macros[2], source);
        values->GetItem(0)->AddItem(Text(0x0028, 0x1054, rescaleType));
        return values;
    };

    CDicomTag* shared = Container(0xFFFE, 0xE000);
    shared->AddItem(OneItem(conversion->frameType[0], conversion->frameType[1],
                            {Text(0x0008, 0x9007, type), Text(0x0008, 0x9205, presentation),
                             Text(0x0008, 0x9206, "VOLUME"), Text(0x0008, 0x9207, "NONE")}));
    if (macros[0].shared)
        shared->AddItem(MacroOf(macros[0], merged));
    shared->AddItem(OneItem(0x0020, 0x9170, {}));
    if (macros[1].shared)
        shared->AddItem(MacroOf(macros[1], merged));
    if (rescaled && macros[2].shared)
        shared->AddItem(transformation(merged));
    CDicomTag* sharedSequence = Container(0x5200, 0x9229);
    sharedSequence->AddItem(shared);

    CDicomTag* perFrame = Container(0x5200, 0x9230);
    for (const CDicomHeader* f : frames) {
        CDicomTag* item = Container(0xFFFE, 0xE000);
        item->AddItem(OneItem(0x0020, 0x9111, {}));
        item->AddItem(OneItem(0x0020, 0x9113, {Copy(*f, 0x0020, 0x0032)}));
        if (!macros[0].shared)
            item->AddItem(MacroOf(macros[0], *f));
        item->AddItem(OneItem(0x0020, 0x9171, {}));
        if (!macros[1].shared)
            item->AddItem(MacroOf(macros[1], *f));
        if (rescaled && !macros[2].shared)
            item->AddItem(transformation(*f));
        perFrame->AddItem(item);
    }
    merged.AdoptTag(sharedSequence);
    merged.AdoptTag(perFrame);
    return true;
}

// ---- the other classes -------------------------------------------------------------------

namespace {

constexpr const char* kUltrasoundMultiFrame = "1.2.840.10008.5.1.4.1.1.3.1";
constexpr const char* kGrayscaleByteSC = "1.2.840.10008.5.1.4.1.1.7.2";
constexpr const char* kGrayscaleWordSC = "1.2.840.10008.5.1.4.1.1.7.3";
constexpr const char* kTrueColorSC = "1.2.840.10008.5.1.4.1.1.7.4";

// Classes whose images may hold several frames as they stand.
bool IsMultiFrameClass(const QByteArray& sop)
{
    static const char* const kClasses[] = {
        kUltrasoundMultiFrame, "1.2.840.10008.5.1.4.1.1.3",   // the retired one too
        "1.2.840.10008.5.1.4.1.1.7.1", kGrayscaleByteSC, kGrayscaleWordSC, kTrueColorSC,
        "1.2.840.10008.5.1.4.1.1.12.1", "1.2.840.10008.5.1.4.1.1.12.2", "1.2.840.10008.5.1.4.1.1.20",
        "1.2.840.10008.5.1.4.1.1.77.1.1.1", "1.2.840.10008.5.1.4.1.1.77.1.2.1", "1.2.840.10008.5.1.4.1.1.77.1.4.1",
    };
    for (const char* c : kClasses)
        if (sop == c)
            return true;
    return false;
}

bool IsUltrasound(const QByteArray& sop)
{
    return sop == "1.2.840.10008.5.1.4.1.1.6.1" || sop == "1.2.840.10008.5.1.4.1.1.6" || sop == kUltrasoundMultiFrame
           || sop == "1.2.840.10008.5.1.4.1.1.3";
}

bool IsXRayCine(const QByteArray& sop)
{
    return sop == "1.2.840.10008.5.1.4.1.1.12.1" || sop == "1.2.840.10008.5.1.4.1.1.12.2";
}

int IntOf(const CDicomHeader& h, uint16_t group, uint16_t element)
{
    const CDicomTag* t = h.FindTag(group, element);
    return t ? t->GetIntValue() : -1;
}

bool IsReversal(const MCWrittenValues& v) { return v.flip != 0 && v.flip == v.mask; }
bool IsSignOffset(const MCWrittenValues& v) { return v.flip != 0 && v.mask == 2 * v.flip - 1; }
// Offset by the sign bit, then reversed: v + sign as top - (v + sign), which flips every bit but the sign's.
bool IsReversedOffset(const MCWrittenValues& v)
{
    return v.mask >= 3 && (v.mask & (v.mask + 1)) == 0 && v.flip == v.mask >> 1;
}
bool Reverses(const MCWrittenValues& v) { return IsReversal(v) || IsReversedOffset(v); }
// The offset that makes signed values unsigned, or 0.
int SignOf(const MCWrittenValues& v) { return IsSignOffset(v) ? v.flip : IsReversedOffset(v) ? v.flip + 1 : 0; }

// The pixels as written: the multi-frame classes of secondary capture hold unsigned grey values
// of 8 bits or 9 to 16 bits in 16 as MONOCHROME2, or interleaved 8-bit colour. MONOCHROME1 values
// fit once they are reversed into MONOCHROME2, signed ones once offset into unsigned ones.
const char* SecondaryCaptureClassOf(const CDicomHeader& h, const MCWrittenValues& written)
{
    const int samples = IntOf(h, 0x0028, 0x0002), allocated = IntOf(h, 0x0028, 0x0100);
    const int stored = IntOf(h, 0x0028, 0x0101), high = IntOf(h, 0x0028, 0x0102);
    const int representation = IntOf(h, 0x0028, 0x0103);
    if (!(representation == 0 || (representation == 1 && SignOf(written))) || high != stored - 1)
        return nullptr;
    const QByteArray photometric = TextOf(h, 0x0028, 0x0004);
    const bool reversed = Reverses(written);
    if (written.asRGB && samples == 1 && photometric == "PALETTE COLOR" && (allocated == 8 || allocated == 16))
        return kTrueColorSC;   // its colours, as they will be written
    if (samples == 1 && (photometric == "MONOCHROME2" || (photometric == "MONOCHROME1" && reversed))) {
        if (allocated == 8 && stored == 8)
            return written.widen ? kGrayscaleWordSC : kGrayscaleByteSC;
        if (allocated == 16 && stored >= 9 && stored <= 16)
            return kGrayscaleWordSC;
        return nullptr;
    }
    const bool color = photometric == "RGB" || photometric == "YBR_FULL_422" || photometric == "YBR_ICT"
                       || photometric == "YBR_RCT" || photometric == "YBR_PARTIAL_420";
    if (samples == 3 && color && allocated == 8 && stored == 8 && IntOf(h, 0x0028, 0x0006) <= 0)
        return kTrueColorSC;
    return nullptr;
}

// An ultrasound image of several frames holds 8-bit samples.
bool FitsUltrasoundMultiFrame(const CDicomHeader& h)
{
    return IntOf(h, 0x0028, 0x0100) == 8 && IntOf(h, 0x0028, 0x0101) == 8 && IntOf(h, 0x0028, 0x0102) == 7;
}

// The elements a class asks for, gathered before any goes in: a class that cannot hold the
// frames leaves the merged header as it was.
struct Elements {
    std::vector<std::unique_ptr<CDicomTag>> put;
    std::vector<uint32_t> drop;
    MCWrittenValues written;   // how the stored values were written
};

void Add(Elements& out, CDicomTag* element) { out.put.emplace_back(element); }
void Drop(Elements& out, uint32_t key) { out.drop.push_back(key); }

void AddPointer(Elements& out, uint16_t group, uint16_t element)
{
    const uint8_t bytes[4] = {uint8_t(group), uint8_t(group >> 8), uint8_t(element), uint8_t(element >> 8)};
    Add(out, new CDicomTag(0x0028, 0x0009, 4, bytes));
}

// Seconds since midnight of a TM value ("HHMMSS.FFFFFF", or the older "HH:MM:SS.frac").
bool SecondsOf(QByteArray tm, double& seconds)
{
    tm.replace(':', QByteArray());
    const qsizetype dot = tm.indexOf('.');
    const QByteArray whole = dot < 0 ? tm : tm.left(dot);
    if (whole.size() < 2 || whole.size() % 2 || whole.size() > 6)
        return false;
    for (const char c : whole)
        if (c < '0' || c > '9')
            return false;
    bool ok = true;
    const double fraction = dot < 0 || dot + 1 == tm.size() ? 0.0 : ("0" + tm.mid(dot)).toDouble(&ok);
    if (!ok)
        return false;
    seconds = whole.left(2).toInt() * 3600.0 + (whole.size() > 2 ? whole.mid(2, 2).toInt() * 60.0 : 0.0)
              + (whole.size() > 4 ? whole.mid(4, 2).toInt() : 0) + fraction;
    return true;
}

QByteArray DecimalText(double value)
{
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text;
}

// Frame Time when the files agree on one (or the document plays them at one), else each frame's
// increment after the one before from the files' content or acquisition times; false when the
// files tell no time between their frames.
bool FrameTiming(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames, Elements& out)
{
    double frameTime = 0.0;
    if (const CDicomTag* t = merged.FindTag(0x0018, 0x1063))
        frameTime = t->GetDSValue();
    if (frameTime <= 0.0)
        frameTime = merged.m_dFrameTime;
    if (frameTime > 0.0) {
        Add(out, Text(0x0018, 0x1063, DecimalText(frameTime)));
        AddPointer(out, 0x0018, 0x1063);
        return true;
    }
    for (const uint16_t element : {uint16_t(0x0033), uint16_t(0x0032)}) {
        QList<QByteArray> increments;
        double last = 0.0;
        for (const CDicomHeader* f : frames) {
            double seconds = 0.0;
            if (!SecondsOf(TextOf(*f, 0x0008, element), seconds) || (!increments.isEmpty() && seconds < last))
                break;
            increments.append(DecimalText(increments.isEmpty() ? 0.0 : (seconds - last) * 1000.0));
            last = seconds;
        }
        const QByteArray vector = increments.join('\\');
        if (increments.size() == qsizetype(frames.size()) && vector.size() < 0xFFFE) {
            Add(out, Text(0x0018, 0x1065, vector));
            AddPointer(out, 0x0018, 0x1065);
            return true;
        }
    }
    return false;
}

// The frame increments of a class that had them in each file: every vector the pointer names
// gets each file's value, in frame order.
bool JoinedFrameVectors(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames, Elements& out)
{
    const QByteArray pointer = merged.FindTag(0x0028, 0x0009)->GetValueByteArray();
    const auto* b = reinterpret_cast<const uint8_t*>(pointer.constData());
    for (qsizetype i = 0; i + 4 <= pointer.size(); i += 4) {
        const uint16_t group = uint16_t(b[i] | (b[i + 1] << 8)), element = uint16_t(b[i + 2] | (b[i + 3] << 8));
        if (group == 0x0018 && element == 0x1063) {
            if (!merged.FindTag(group, element))
                return false;
            continue;
        }
        const CDicomTag* first = frames.front()->FindTag(group, element);
        if (!first)
            return false;
        const bool text = CDicomVR::IsText(first->GetVR());
        QByteArray joined;
        for (const CDicomHeader* f : frames) {
            const CDicomTag* t = f->FindTag(group, element);
            if (!t || t->GetLength() == 0)
                return false;
            const QByteArray value = text ? TextOf(*f, group, element) : t->GetValueByteArray();
            if (text && value.contains('\\'))
                return false;   // a file of several frames' values
            if (text && !joined.isEmpty())
                joined += '\\';
            joined += value;
        }
        if (joined.size() >= 0xFFFE)
            return false;
        auto* vector = new CDicomTag(*first);
        vector->SetValue(uint32_t(joined.size()), joined.constData());
        if (text)
            vector->PadValue();
        Add(out, vector);
    }
    return true;
}

bool FrameIncrements(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames, Elements& out)
{
    return merged.FindTag(0x0028, 0x0009) ? JoinedFrameVectors(merged, frames, out) : FrameTiming(merged, frames, out);
}

QByteArray WindowText(double value)
{
    QByteArray text = QByteArray::number(value, 'f', 6);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text.size() <= 16 ? text : QByteArray::number(value, 'g', 10);
}

// MONOCHROME1 written as MONOCHROME2 with every stored value v as top - v, a picture unchanged in
// any reader: the windows move with the values (for the linear function the centre c goes to
// top + 1 - c, for the exact and sigmoid ones to top - c: either maps each window's output onto its
// reverse), the value ranges the header tells are reversed and the intensity relationship's sign
// flips. A VOI LUT or real world mapping over the old values goes. Signed values are offset by
// sign first, those of the ranges too.
bool Reversal(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames, const MCWrittenValues& written,
              Elements& out)
{
    const int top = written.mask, sign = SignOf(written);
    for (const CDicomHeader* h : frames)
        if (h->FindTag(0x0028, 0x3000))
            return false;   // a modality LUT over the stored values
    Add(out, Text(0x0028, 0x0004, "MONOCHROME2"));
    if (const CDicomTag* centres = merged.FindTag(0x0028, 0x1050)) {
        const QByteArray function = TextOf(merged, 0x0028, 0x1056);
        const double shift = function == "LINEAR_EXACT" || function == "SIGMOID" ? 0.0 : 1.0;
        QList<QByteArray> values = centres->GetValueByteArray().trimmed().split('\\');
        for (QByteArray& v : values) {
            bool ok = false;
            const double c = v.trimmed().toDouble(&ok);
            if (!ok)
                return false;
            v = WindowText(top + shift - c);
        }
        Add(out, Text(0x0028, 0x1050, values.join('\\')));
    }
    Drop(out, 0x00283010);
    Drop(out, 0x00409096);   // real world values of the old ones too
    // A 16-bit value of the element given under the element number given.
    auto word = [](const CDicomTag& t, uint16_t element, int v) {
        const uint8_t bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
        auto* copy = new CDicomTag(t);
        copy->m_nElement = element;
        copy->SetValue(2, bytes);
        return copy;
    };
    if (const CDicomTag* sign = merged.FindTag(0x0028, 0x1041); sign && sign->GetLength() == 2)
        Add(out, word(*sign, 0x1041, -sign->GetIntValue()));   // higher values now mean the other way round
    // Smallest and largest values trade places; padding values map one by one.
    const std::pair<uint16_t, uint16_t> ranges[] = {{0x0106, 0x0107}, {0x0107, 0x0106}, {0x0108, 0x0109},
                                                    {0x0109, 0x0108}, {0x0120, 0x0120}, {0x0121, 0x0121}};
    for (const auto& [from, to] : ranges) {
        const CDicomTag* t = merged.FindTag(0x0028, from);
        if (!t)
            continue;
        if (t->GetLength() != 2 || !t->GetData())
            return false;
        int v = 0;
        if (sign) {
            const uint8_t* d = t->GetData();
            v = int16_t(uint16_t(d[0] | (d[1] << 8))) + sign;
            if (v < 0 || v > top)
                return false;
        } else {
            const uint32_t u = t->GetUnsignedValue();
            v = int(u > uint32_t(top) ? uint32_t(top) : u);
        }
        CDicomTag* reversed = word(*t, to, top - v);
        if (sign)
            reversed->SetVR(QStringLiteral("US"));
        Add(out, reversed);
        if (from != to && !merged.FindTag(0x0028, to))
            Drop(out, 0x00280000u | from);
    }
    out.written = written;
    return true;
}

// The shortest decimal text (of 16 characters at most) that reads back as value exactly.
bool ExactDecimal(double value, QByteArray& text)
{
    for (int digits = 1; digits <= 16; ++digits) {
        text = QByteArray::number(value, 'g', digits);
        bool ok = false;
        if (text.size() <= 16 && text.toDouble(&ok) == value && ok)
            return true;
    }
    return false;
}

// Signed values written unsigned, each v as v + 2^(bits - 1) (its sign bit flipped), with the
// intercept moved the other way: every rescaled value, and so every window over them, stays as
// it was. The stored values the header tells move with them (unless a reversal moved them
// already); a mapping to real world values over the old ones cannot be kept.
bool SignOffset(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames,
                const MCWrittenValues& written, bool ranges, Elements& out)
{
    for (const CDicomHeader* h : frames)
        if (h->FindTag(0x0040, 0x9096))
            return false;
    const int sign = SignOf(written);
    for (const uint16_t element : {0x0106, 0x0107, 0x0108, 0x0109, 0x0120, 0x0121}) {
        if (!ranges)
            break;
        const CDicomTag* t = merged.FindTag(0x0028, element);
        if (!t)
            continue;
        if (t->GetLength() != 2 || !t->GetData())
            return false;
        const uint8_t* d = t->GetData();
        const int v = int16_t(uint16_t(d[0] | (d[1] << 8))) + sign;
        if (v < 0 || v > written.mask)
            return false;
        const uint8_t bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
        auto* unsignedValue = new CDicomTag(0x0028, element);
        unsignedValue->SetVR(QStringLiteral("US"));
        unsignedValue->SetValue(2, bytes);
        Add(out, unsignedValue);
    }
    const uint8_t zero[2] = {0, 0};
    Add(out, new CDicomTag(0x0028, 0x0103, 2, zero));
    out.written = written;
    return true;
}

// What the secondary capture class of several frames asks that the files' class did not.
bool SecondaryCapture(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames, const char* sc,
                      const MCWrittenValues& written, Elements& out)
{
    if (TextOf(merged, 0x0028, 0x0004).startsWith("MONOCHROME")) {
        // No inverted output; the byte class shows its stored values as they are, the word
        // class may rescale them by one rescale for every frame.
        const CDicomTag* intercept = merged.FindTag(0x0028, 0x1052);
        const CDicomTag* slope = merged.FindTag(0x0028, 0x1053);
        for (const CDicomHeader* f : frames) {
            if ((f->FindTag(0x0028, 0x1052) && !intercept) || (f->FindTag(0x0028, 0x1053) && !slope))
                return false;   // rescales that differ between the files
            if (f->FindTag(0x0028, 0x3000))
                return false;   // a modality LUT, which no such class holds
        }
        const double m = slope ? slope->GetDSValue() : 1.0, given = intercept ? intercept->GetDSValue() : 0.0;
        const int sign = SignOf(written);
        const bool reversed = TextOf(merged, 0x0028, 0x0004) == "MONOCHROME1";
        // Reversed values keep no rescale's meaning, so only values shown as stored reverse: each
        // r as top - r, which signed ones offset first reach through an intercept of the offset.
        if (reversed && !(m == 1.0 && given == 0.0))
            return false;
        const double b = reversed ? double(sign) : given - m * sign;
        const bool identity = m == 1.0 && b == 0.0;
        if (!identity && std::strcmp(sc, kGrayscaleWordSC) != 0)
            return false;
        const QByteArray shape = TextOf(merged, 0x2050, 0x0020);
        if (reversed) {
            if (!Reverses(written) || !Reversal(merged, frames, written, out))
                return false;
        } else if (!shape.isEmpty() && shape != "IDENTITY") {
            return false;
        }
        if (sign && !SignOffset(merged, frames, written, !reversed, out))
            return false;
        if (written.widen)
            out.written = written;   // the word class's samples
        QByteArray rescaleType = TextOf(merged, 0x0028, 0x1054);
        if (identity || rescaleType.isEmpty())
            rescaleType = "US";
        QByteArray interceptText = "0";
        if (!identity && !ExactDecimal(b, interceptText))
            return false;
        Add(out, Text(0x0028, 0x1052, interceptText));
        if (identity || !slope)
            Add(out, Text(0x0028, 0x1053, "1"));
        Add(out, Text(0x0028, 0x1054, rescaleType));
        Add(out, Text(0x2050, 0x0020, "IDENTITY"));
    }
    if (TextOf(merged, 0x0008, 0x0064).isEmpty())
        Add(out, Text(0x0008, 0x0064, "WSD"));   // made on a workstation
    // The class of the files asked for some sequences to be there even when empty: this one
    // wants an item in any that is there.
    for (const CDicomTag* t : merged)
        if (t && t->GetVR() == QLatin1String("SQ") && t->GetItemCount() == 0)
            Drop(out, t->GetTagKey());
    // The class must say whether text is burned into the pixels: no only when every file says so,
    // since a wrong no lets identifying text through.
    bool burnedIn = false;
    for (const CDicomHeader* f : frames)
        burnedIn = burnedIn || TextOf(*f, 0x0028, 0x0301) != "NO";
    Add(out, Text(0x0028, 0x0301, burnedIn ? "YES" : "NO"));
    if (FrameIncrements(merged, frames, out))
        return true;
    if (merged.FindTag(0x0028, 0x0009))
        return false;
    // Stills without a time between them: each frame is labelled with its file's instance number.
    QList<QByteArray> labels;
    for (size_t k = 0; k < frames.size(); ++k) {
        const QByteArray number = TextOf(*frames[k], 0x0020, 0x0013);
        labels.append(number.isEmpty() || number.size() > 16 ? QByteArray::number(qulonglong(k + 1)) : number);
    }
    const QByteArray vector = labels.join('\\');
    if (vector.size() >= 0xFFFE)
        return false;
    Add(out, Text(0x0018, 0x2002, vector));
    AddPointer(out, 0x0018, 0x2002);
    return true;
}

// The class the files' frames become and the elements it asks for, merged left as it is; false
// when none holds the frames as written.
bool Plan(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames, const MCWrittenValues& written,
          Elements& out)
{
    const QByteArray sopClass = TextOf(merged, 0x0008, 0x0016);
    QByteArray target = sopClass;
    bool fits = false;
    if (IsUltrasound(sopClass) && FitsUltrasoundMultiFrame(merged)) {
        target = kUltrasoundMultiFrame;
        fits = FrameIncrements(merged, frames, out);
    } else if (IsXRayCine(sopClass)) {
        fits = FrameIncrements(merged, frames, out);
        if (sopClass == "1.2.840.10008.5.1.4.1.1.12.1" && !merged.FindTag(0x0018, 0x1500))
            Add(out, Text(0x0018, 0x1500, QByteArray()));   // static or dynamic: not known here
    } else if (IsMultiFrameClass(sopClass)) {
        fits = merged.FindTag(0x0028, 0x0009) && JoinedFrameVectors(merged, frames, out);
    }
    if (!fits) {
        // The class's own frame increments cannot be told: the secondary capture class of the pixels.
        out = Elements();
        const char* sc = SecondaryCaptureClassOf(merged, written);
        target = sc ? QByteArray(sc) : sopClass;
        if (!sc || !SecondaryCapture(merged, frames, sc, written, out))
            return false;
    }
    if (target != sopClass) {
        Add(out, Text(0x0008, 0x0016, target));
        if (merged.FindTag(0x0002, 0x0002))
            Add(out, Text(0x0002, 0x0002, target));
    }
    out.written.asRGB = written.asRGB && target == kTrueColorSC;
    // Values changed for a class that shows them so, or none.
    return out.written.mask == written.mask && out.written.flip == written.flip && out.written.asRGB == written.asRGB
           && out.written.widen == written.widen;
}

// Every index of the file's palette has an entry of its own, each an 8-bit colour exactly (8 bits,
// or 16 whose two bytes are alike: v * 257 shows as v), so its RGB colours are the picture.
bool PaletteIsExactRGB(const CDicomHeader& h)
{
    const int stored = IntOf(h, 0x0028, 0x0101);
    if (TextOf(h, 0x0028, 0x0004) != "PALETTE COLOR" || IntOf(h, 0x0028, 0x0002) != 1 || stored < 1 || stored > 16)
        return false;
    for (uint16_t c = 0; c < 3; ++c) {
        const CDicomTag* descriptor = h.FindTag(0x0028, uint16_t(0x1101 + c));
        const CDicomTag* data = h.FindTag(0x0028, uint16_t(0x1201 + c));
        if (!descriptor || descriptor->GetLength() != 6 || !descriptor->GetData() || !data || !data->GetData()
            || h.FindTag(0x0028, uint16_t(0x1221 + c)))
            return false;
        const uint8_t* d = descriptor->GetData();
        const uint32_t entries = uint32_t(d[0] | (d[1] << 8)), first = uint32_t(d[2] | (d[3] << 8));
        const uint32_t bits = uint32_t(d[4] | (d[5] << 8));
        const uint32_t count = entries == 0 ? 65536u : entries;
        if (first != 0 || count < (1u << stored) || (bits != 8 && bits != 16) || data->GetLength() < count * (bits / 8))
            return false;
        const uint8_t* v = data->GetData();
        for (uint32_t i = 0; bits == 16 && i < count; ++i)
            if (v[2 * i] != v[2 * i + 1])
                return false;
    }
    return true;
}

// The class of every file, at least two of them; empty when they differ.
QByteArray ClassOfAll(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames)
{
    const QByteArray sopClass = TextOf(merged, 0x0008, 0x0016);
    if (frames.size() < 2)
        return QByteArray();
    for (const CDicomHeader* f : frames)
        if (!f || TextOf(*f, 0x0008, 0x0016) != sopClass)
            return QByteArray();
    return sopClass;
}

bool IsConvertedToLegacyEnhanced(const QByteArray& sop)
{
    for (const Conversion& c : kConversions)
        if (sop == c.from)
            return true;
    return false;
}

}  // namespace

MCWrittenValues MultiFrameValuesOf(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames)
{
    const QByteArray sopClass = ClassOfAll(merged, frames);
    const int stored = IntOf(merged, 0x0028, 0x0101);
    if (sopClass.isEmpty() || IsConvertedToLegacyEnhanced(sopClass) || stored < 2 || stored > 16)
        return {};
    const auto mask = uint16_t((1u << stored) - 1);
    MCWrittenValues written;
    const QByteArray photometric = TextOf(merged, 0x0028, 0x0004);
    const bool signedValues = IntOf(merged, 0x0028, 0x0103) == 1;
    if (photometric == "MONOCHROME1") {
        written = {mask, uint16_t(signedValues ? mask >> 1 : mask)};
    } else if (signedValues) {
        written = {mask, uint16_t(1u << (stored - 1))};
    } else if (TextOf(merged, 0x0028, 0x0004) == "PALETTE COLOR") {
        // Each frame shows its own file's palette.
        written.asRGB = true;
        for (const CDicomHeader* f : frames)
            written.asRGB = written.asRGB && PaletteIsExactRGB(*f);
    }
    Elements out;
    if (Plan(merged, frames, written, out))
        return written;
    // 8-bit grey the byte class cannot show as written fits the word class's samples.
    if (!written.asRGB && photometric.startsWith("MONOCHROME") && IntOf(merged, 0x0028, 0x0100) == 8 && stored == 8) {
        written.mask = mask;
        written.widen = true;
        Elements wide;
        if (Plan(merged, frames, written, wide))
            return written;
    }
    return {};
}

bool ToMultiFrameObject(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames,
                        const MCWrittenValues& written)
{
    const QByteArray sopClass = ClassOfAll(merged, frames);
    if (sopClass.isEmpty())
        return false;
    if (IsConvertedToLegacyEnhanced(sopClass))
        return !written.flip && !written.asRGB && !written.widen && ToLegacyConvertedEnhanced(merged, frames);
    Elements out;
    if (!Plan(merged, frames, written, out))
        return false;
    for (const uint32_t key : out.drop)
        merged.DeleteTag(uint16_t(key >> 16), uint16_t(key & 0xFFFF));
    for (const std::unique_ptr<CDicomTag>& t : out.put)
        merged.InsertTag(t.get());
    return true;
}
