/*
 * Moves the tile layout choice between the profile and a plain struct. Read fills all four numbers
 * in one go, while each writer stores a single key, so changing one number leaves the other stored
 * keys alone.
 */
#include "app/base/tileslayoutsettings.h"

#include "app/base/profile.h"

MCTilesLayoutSettings MCTilesLayoutSettings::Read(const MCProfile& profile)
{
    // The new object's member initialisers double as the fallbacks: an empty section gives layout
    // 3, 4 columns, 4 rows, size 3.
    MCTilesLayoutSettings s;
    s.layout = profile.GetProfileInt(Section(), QStringLiteral("Layout"), s.layout);
    s.columns = profile.GetProfileInt(Section(), QStringLiteral("Columns"), s.columns);
    s.rows = profile.GetProfileInt(Section(), QStringLiteral("Rows"), s.rows);
    s.size = profile.GetProfileInt(Section(), QStringLiteral("Size"), s.size);
    return s;
}

void MCTilesLayoutSettings::WriteLayout(MCProfile& profile) const
{
    profile.WriteProfileInt(Section(), QStringLiteral("Layout"), layout);
}
void MCTilesLayoutSettings::WriteColumns(MCProfile& profile) const
{
    profile.WriteProfileInt(Section(), QStringLiteral("Columns"), columns);
}
void MCTilesLayoutSettings::WriteRows(MCProfile& profile) const
{
    profile.WriteProfileInt(Section(), QStringLiteral("Rows"), rows);
}
void MCTilesLayoutSettings::WriteSize(MCProfile& profile) const
{
    profile.WriteProfileInt(Section(), QStringLiteral("Size"), size);
}
