#pragma once
// The DICOMDIR pane of the main frame: the active document's DICOMDIR with its series. A
// selected series opens where the main frame's question says.
#include "app/base/dicomdirpane.h"
#include "media/ui/treedicomdir.h"

#include <QPointer>

#include "app/base/mdidocument.h"

class CMainFrame;
class MCDocument;

class MCTreeDicomDirPane : public MCTreeDicomDir, public IVLDicomDirPane {
    Q_OBJECT
public:
    static constexpr int kControlId = 699;

    MCTreeDicomDirPane(CMainFrame* host, QWidget* parent);

    void SetDocument(MCDocument* document) override;
    MCDocument* GetDocument() const { return m_pDocument; }

    // The selection's handler (queued after the tree's own processing).
    void OnSelectionChanged();

private:
    CMainFrame* m_pHost = nullptr;
    QPointer<MCDocument> m_pDocument;
    QMetaObject::Connection m_documentGone;
    bool m_bHandling = false;
};

// Registers the pane's factory with the main frame (kept when one is set before).
void VLRegisterDicomDirPane();
