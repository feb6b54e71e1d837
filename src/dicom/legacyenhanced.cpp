// The Legacy Converted Enhanced CT or MR Image of a merged series. Values the files share go into the
// shared functional groups, those that differ into each frame's own; the elements the CT class
// kept at the top (spacing, orientation, rescale) stay there too, for readers of those.
#include "dicom/legacyenhanced.h"

#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <memory>

namespace {

struct Conversion {
    const char* from;
    const char* to;
    uint16_t frameType[2];     // the class's frame type macro
    const char* rescaleType;   // what its rescaled values are
};
constexpr Conversion kConversions[] = {
    {"1.2.840.10008.5.1.4.1.1.2", "1.2.840.10008.5.1.4.1.1.2.2", {0x0018, 0x9329}, "HU"},
    {"1.2.840.10008.5.1.4.1.1.4", "1.2.840.10008.5.1.4.1.1.4.4", {0x0018, 0x9226}, "US"},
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
    auto transformation = [&](const CDicomHeader& source) {
        CDicomTag* values = MacroOf(macros[2], source);
        values->GetItem(0)->AddItem(Text(0x0028, 0x1054, conversion->rescaleType));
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
