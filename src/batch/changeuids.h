#pragma once
// The document command Change UIDs (33726). Called once at start-up.
void VLRegisterChangeUIDsCommand();
