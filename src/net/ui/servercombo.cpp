/*
 * Fills a combo from the leading used entries of the application's server table and keeps the
 * chosen index in the profile, so that the next fill can propose the same node.
 */
#include "net/ui/servercombo.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {
constexpr int kServers = 8;
const QString kSection = QStringLiteral("Network");
const QString kCurrentScp = QStringLiteral("Current SCP");
}  // namespace

int FillServerCombo(QComboBox* combo)
{
    {
        QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; i < kServers && !AppShell().RemoteServerTable[i].m_strAETitle.isEmpty(); ++i)
            combo->addItem(AppShell().RemoteServerTable[i].m_strAETitle);
    }
    int index = AppShell().GetProfile().GetProfileInt(kSection, kCurrentScp, 0);
    if (index < 0 || index > kServers - 1) index = 0;
    // With three nodes listed, a stored 5 passes the check above but exceeds 2 and becomes 0; an
    // empty combo gives 0 as well.
    if (index > combo->count() - 1) index = 0;
    return index;
}

void StoreCurrentServer(int index)
{
    AppShell().GetProfile().WriteProfileInt(kSection, kCurrentScp, index);
}
