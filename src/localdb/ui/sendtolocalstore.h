#pragma once
// File > Send > Send To Local Store DB...: the chosen DICOM documents stored in the local store
// (CVarloDICOMDoc::SendToLocalStore and its steps), and what the store's copy asks of the user.
#include "ui/dlgquestion.h"

#include <QString>

class MCCommandMap;
class QWidget;

// The user-facing side of a store run. The default shows message boxes, MCDlgQuestion and the
// progress dialog, and drains the event queue; tests install their own.
class MCLocalStoreHost {
public:
    using Overwrite = MCOverwriteAnswer;
    virtual ~MCLocalStoreHost() = default;
    virtual void ShowError(const QString& text);
    virtual void ShowInformation(const QString& text);
    // The missing SOP Instance UID question: true for OK, false for Cancel.
    virtual bool AskOkCancel(const QString& text);
    // "Overwrite existing file\n%s?\n"; closing the question answers No.
    virtual Overwrite AskOverwrite(const QString& text);
    virtual void Pump();
};

// The installed host; never null. Null restores the default.
MCLocalStoreHost& LocalStoreHost();
void SetLocalStoreHost(MCLocalStoreHost* host);

// Whether some open document holds DICOM data (the command's enabled state).
bool AnyOpenDocumentHoldsDicomData();

// CMainFrame::OnSendToLocalStore: the series picker, then SendToLocalStore for each chosen document.
void OnSendToLocalStore();

// Registers command 33636 with its handler and enabled state.
void VLRegisterLocalStoreCommands(MCCommandMap& commands);
