#pragma once
// View DICOMDIR / Folder Contents: the DICOMDIR the document's series came from. It loads
// another series into the document, opens one in a new document, or copies a patient, study,
// series or image to another folder.
#include "media/ui/dicomdirdialogparts.h"

#include <QPointer>

class CDicomDir;
class CVarloDICOMDoc;
class MCMemoryIndicator;
class MCTreeDicomDir;
class QCheckBox;
class QLabel;
class QPushButton;

class MCDlgViewDicomDir : public MCDicomDirDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 578;

    explicit MCDlgViewDicomDir(CVarloDICOMDoc* document);
    ~MCDlgViewDicomDir() override;

    // IDCANCEL ("Close"); nothing is handed back.
    int DoModal();
    void OnInitDialog();

    void OnSelChanged();
    void OnOpen();
    void OnOpenInNewWindow();
    void OnCopyToFolder();

    MCTreeDicomDir* Tree() const { return m_tree; }
    QPushButton* Button(int id) const;

private:
    void BuildControls();

    QPointer<CVarloDICOMDoc> m_pDocument;
    CDicomDir* m_pDicomDir = nullptr;
    MCTreeDicomDir* m_tree = nullptr;
};

// The document's View DICOMDIR/Folder Contents command (33484), enabled while the document's
// DICOMDIR has a patient; a document left without frames closes itself afterwards.
void BuildViewDicomDirCommand(CVarloDICOMDoc& document);
