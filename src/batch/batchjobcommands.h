#pragma once
// The application's File > Batch commands of the jobs that write beside each file: Convert
// DICOM To Movie (AVI)... (33731), Export DICOM Headers... (33311) and the frame splitter
// (33400). Registered once from the start-up parts.
void VLRegisterBatchJobCommands();
