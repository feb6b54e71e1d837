/*
 * Loads the anonymizing switches into a snapshot, stores them back, and decides which elements are
 * selected and when a warning is due. One index runs through two tables, element switches first
 * and flags after them. A snapshot keeps its values while the profile changes, whereas the export
 * query reads the profile at each call.
 */
#include "batch/anonoptions.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "batch/anonprompt.h"
#include "dicom/dicomtag.h"

using namespace vlanon;

namespace {
const QString kSectionName = QString::fromLatin1(kSection);
constexpr size_t kElementCount = kElementSwitches.size();
}  // namespace

QString MCAnonSwitches::Key(int index)
{
    if (index < 0 || index >= kSwitchCount)
        return QString();
    // With 39 keys, 3 of them flags, the element switches take indexes 0 to 35; index 37 is
    // therefore flag 1, "Attention".
    return QString::fromLatin1(size_t(index) < kElementCount ? kElementSwitches[size_t(index)].key
                                                             : kFlagSwitches[size_t(index) - kElementCount].key);
}

MCAnonSwitches MCAnonSwitches::Read(const MCProfile& profile)
{
    MCAnonSwitches s;
    for (int i = 0; i < kSwitchCount; ++i)
        s.values[size_t(i)] = profile.GetProfileInt(kSectionName, Key(i), 1);
    return s;
}

void MCAnonSwitches::Write(MCProfile& profile) const
{
    for (int i = 0; i < kSwitchCount; ++i)
        profile.WriteProfileInt(kSectionName, Key(i), values[size_t(i)] ? 1 : 0);
}

bool MCAnonSwitches::Selects(uint16_t group, uint16_t element) const
{
    // A pair without a switch gives a negative index, which must be ruled out before it is used as
    // a subscript.
    const int i = FindElementSwitch(group, element);
    return i >= 0 && values[size_t(i)] != 0;
}

bool MCAnonSwitches::CriticalSwitchOff() const
{
    for (size_t i = 0; i < kElementCount; ++i)
        if (kElementSwitches[i].critical && values[i] == 0)
            return true;
    return false;
}

bool IsSelectedForExport(uint16_t group, uint16_t element)
{
    const int i = FindElementSwitch(group, element);
    // A missing key counts as on, the same default as in Read.
    return i >= 0 && AppShell().GetProfile().GetProfileInt(kSectionName, MCAnonSwitches::Key(i), 1) != 0;
}

void RunCriticalFieldsWarning(const MCAnonSwitches& switches)
{
    if (switches.Attention() && switches.CriticalSwitchOff())
        AnonPrompt().Attention();
}

bool SaysBurnedIn(const CDicomTag* element)
{
    if (!element || element->m_nGroup != 0x0028 || element->m_nElement != 0x0301)
        return false;
    // DICOM pads text of odd length with a space, hence the second spelling.
    const QString value = element->GetValueText(QString());
    return value == QLatin1String("YES") || value == QLatin1String("YES ");
}

void RunBurnedInWarning(const MCAnonSwitches& switches, const CDicomTag* element, const QString& fileName)
{
    if (switches.AttentionBurnedIn() && SaysBurnedIn(element))
        AnonPrompt().AttentionBurnedIn(fileName);
}
