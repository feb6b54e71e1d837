#pragma once
// The values of the Anonymizing Options switches as one operation reads them from the
// profile when it starts, and the two warnings they govern.
#include "batch/anonswitches.h"

#include <QString>
#include <array>
#include <cstdint>

class CDicomTag;
class MCProfile;

struct MCAnonSwitches {
    // In table order: the element switches, then "PrivateTags", "Attention", "Attention2".
    std::array<int, vlanon::kSwitchCount> values{};

    // Every key of section "Anonymizing Options", 1 when missing.
    static MCAnonSwitches Read(const MCProfile& profile);
    // The 39 keys in table order, each 0 or 1.
    void Write(MCProfile& profile) const;
    // The key of switch i in table order.
    static QString Key(int index);

    bool PrivateTags() const { return values[vlanon::kElementSwitches.size()] != 0; }
    bool Attention() const { return values[vlanon::kElementSwitches.size() + 1] != 0; }
    bool AttentionBurnedIn() const { return values[vlanon::kElementSwitches.size() + 2] != 0; }
    // Whether the pair has an element switch and that switch is on.
    bool Selects(uint16_t group, uint16_t element) const;
    bool CriticalSwitchOff() const;
};

// Whether one pair's element switch is on in the profile now (the export getter's question).
bool IsSelectedForExport(uint16_t group, uint16_t element);

// The critical-fields warning: MCDlgAttention through the prompt when "Attention" is on and a
// critical switch is off.
void RunCriticalFieldsWarning(const MCAnonSwitches& switches);
// Whether a top-level element is a Burned In Annotation that says so ("YES" or "YES ").
bool SaysBurnedIn(const CDicomTag* element);
// The burned-in warning for one top-level element, naming fileName.
void RunBurnedInWarning(const MCAnonSwitches& switches, const CDicomTag* element, const QString& fileName);
