#include "net/ui/servercombo.h"

#include "app/profile.h"
#include "app/varlodicomapp.h"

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
        for (int i = 0; i < kServers && !theApp.RemoteServerTable[i].m_strAETitle.isEmpty(); ++i)
            combo->addItem(theApp.RemoteServerTable[i].m_strAETitle);
    }
    int index = theApp.GetProfile().GetProfileInt(kSection, kCurrentScp, 0);
    if (index < 0 || index > kServers - 1) index = 0;
    if (index > combo->count() - 1) index = 0;
    return index;
}

void StoreCurrentServer(int index)
{
    theApp.GetProfile().WriteProfileInt(kSection, kCurrentScp, index);
}
