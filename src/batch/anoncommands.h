#pragma once
// The anonymizing commands: Options > Anonymizing Options... of the application, and the
// document's File > Anonymize..., Edit > Anonymize Header and Edit > Anonymize All Headers.
// Registered once from the start-up parts; the document commands into every new document.
class CVarloDICOMDoc;

void VLRegisterAnonymizeCommands();

// The handlers (33315, 33314, 33529), callable from tests.
void OnFileAnonymize(CVarloDICOMDoc& doc);
void OnAnonymizeHeader(CVarloDICOMDoc& doc);
void OnAnonymizeAllHeaders(CVarloDICOMDoc& doc);
