#pragma once
// The ultrasound region commands of a document (the view's region popup): step the current
// region of the header at the current display position, and show its details.
class CVarloDICOMDoc;
class CDicomHeader;
class MCCmdUI;

// The header the region commands act on: the current display position's, on an ultrasound
// document only; null otherwise.
CDicomHeader* USRegionHeader(CVarloDICOMDoc& doc);

void OnEnableFirstRegion(CVarloDICOMDoc& doc);
void OnEnablePreviousRegion(CVarloDICOMDoc& doc);
void OnEnableNextRegion(CVarloDICOMDoc& doc);
void OnEnableLastRegion(CVarloDICOMDoc& doc);
void OnViewUSRegionDetails(CVarloDICOMDoc& doc);

bool CanEnableFirstPreviousRegion(CVarloDICOMDoc& doc);
bool CanEnableNextLastRegion(CVarloDICOMDoc& doc);
bool CanViewUSRegionDetails(CVarloDICOMDoc& doc);

// Adds the five commands and their update handlers to the document's command map.
void BuildUSRegionCommands(CVarloDICOMDoc& doc);
