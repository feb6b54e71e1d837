#pragma once
// A main frame with the application's network node around it: the shell fixture's profile and
// data folder, a transfer vault in the scratch folder, and the listener closed and the network
// callbacks reset at the end.
#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "net/netcallbacks.h"
#include "net/netrecords.h"
#include "support/shellfixture.h"

namespace apptest {

class NetAppFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        m_vault = m_dir.path() + "/vault/";
        theApp.m_strTransferVaultFolder = m_vault;
        m_frame = std::make_unique<CMainFrame>();
    }
    void TearDown() override
    {
        theApp.CloseListener();
        ResetNetCallbacks();
        m_frame.reset();
        theApp.m_strTransferVaultFolder.clear();
        ShellFixture::TearDown();
    }
    static void SetLocal(const QString& aeTitle, int port)
    {
        theApp.GetProfile().WriteProfileString("Network", "Client AE Title", aeTitle);
        theApp.GetProfile().WriteProfileInt("Network", "Client Port", port);
    }
    // The first status row of that role (and service).
    const MCSocketData* Row(const QString& role, const QString& service = QString()) const
    {
        for (const MCSocketData& r : m_frame->m_networkRows)
            if (r.m_strRole == role && (service.isEmpty() || r.m_strService == service)) return &r;
        return nullptr;
    }
    // The filed objects, sorted: every file of the vault but DICOMDIRs and the ones still arriving.
    QStringList VaultFiles() const
    {
        const QString incoming = theApp.TransferVault().IncomingFolder();
        QStringList files;
        QDirIterator it(m_vault, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (!f.endsWith("/DICOMDIR") && (incoming.isEmpty() || !f.startsWith(incoming))) files << f;
        }
        files.sort();
        return files;
    }

    QString m_vault;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace apptest
