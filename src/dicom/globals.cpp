// The data model's global objects. They are defined here, in one file, so
// that they are built in this order before main() and destroyed in reverse:
// the modality rows, the data dictionary, the modality catalogue.
#include "dicom/dictionary.h"
#include "dicom/modality.h"

const CDicomModality::CDicomModalityData theModalityTable[kModalityRowCount] = {
    {0, "", "", ""},  // row 0
    {1, "CR", "Computed Radiography", "1.2.840.10008.5.1.4.1.1.1"},  // row 1
    {2, "CT", "Computed Tomography", "1.2.840.10008.5.1.4.1.1.2"},  // row 2
    {3, "MR", "Magnetic Resonance", "1.2.840.10008.5.1.4.1.1.4"},  // row 3
    {4, "NM", "Nuclear Medicine", "1.2.840.10008.5.1.4.1.1.20"},  // row 4
    {5, "US", "Ultrasound", "1.2.840.10008.5.1.4.1.1.6.1"},  // row 5
    {6, "OT", "Other", "1.2.840.10008.5.1.4.1.1.7"},  // row 6
    {7, "SC", "Secondary Capture", "1.2.840.10008.5.1.4.1.1.7"},  // row 7
    {41, "SR", "Structured Reports", "1.2.840.10008.5.1.4.1.1.88.22"},  // row 8
    {36, "PR", "Presentation State", "1.2.840.10008.5.1.4.1.1.11.1"},  // row 9
    {8, "BI", "Biomagnetic imaging", ""},  // row 10
    {9, "CD", "Color flow Doppler", ""},  // row 11
    {10, "DD", "Duplex Doppler", ""},  // row 12
    {11, "DG", "Diaphanography", ""},  // row 13
    {12, "ES", "Endoscopy", ""},  // row 14
    {13, "LS", "Laser surface scan", ""},  // row 15
    {14, "MA", "Magnetic resonance angiography", ""},  // row 16
    {15, "MS", "Magnetic resonance spectroscopy", ""},  // row 17
    {16, "PT", "Positron emission tomography (PET)", ""},  // row 18
    {17, "RG", "Radiographic imaging (conventional film/screen)", ""},  // row 19
    {18, "ST", "Single-photon emission computed tomography (SPECT)", ""},  // row 20
    {19, "TG", "Thermography", ""},  // row 21
    {20, "XA", "X-Ray Angiography", "1.2.840.10008.5.1.4.1.1.12.1"},  // row 22
    {21, "RF", "Radio Fluoroscopy", ""},  // row 23
    {22, "RT", "Radiotherapy Image", "1.2.840.10008.5.1.4.1.1.481.1"},  // row 24
    {23, "RTIMAGE", "Radiotherapy Image", "1.2.840.10008.5.1.4.1.1.481.1"},  // row 25
    {24, "RTDOSE", "Radiotherapy Dose", "1.2.840.10008.5.1.4.1.1.481.2"},  // row 26
    {25, "RTSTRUCT", "Radiotherapy Structure Set", "1.2.840.10008.5.1.4.1.1.481.3"},  // row 27
    {26, "RTPLAN", "Radiotherapy Plan", "1.2.840.10008.5.1.4.1.1.481.5"},  // row 28
    {27, "RTRECORD", "RT Treatment Record", ""},  // row 29
    {28, "HC", "Hard Copy", ""},  // row 30
    {29, "DX", "Digital Radiography", ""},  // row 31
    {30, "MG", "Mammography", "1.2.840.10008.5.1.4.1.1.1.2.1"},  // row 32
    {31, "IO", "Intra-oral Radiography", ""},  // row 33
    {32, "PX", "Panoramic X-Ray", ""},  // row 34
    {33, "GM", "General Microscopy", ""},  // row 35
    {34, "SM", "Slide Microscopy", ""},  // row 36
    {35, "XC", "External-camera Photography", ""},  // row 37
    {37, "AU", "Audio", ""},  // row 38
    {38, "ECG", "Electrocardiography", ""},  // row 39
    {39, "EPS", "Cardiac Electrophysiology", ""},  // row 40
    {40, "HD", "Hemodynamic Waveform", ""},  // row 41
    {41, "SR", "SR Document", ""},  // row 42
    {42, "IVUS", "Intravascular Ultrasound", ""},  // row 43
    {43, "DS", "Digital Subtraction Angiography (retired)", ""},  // row 44
    {44, "CF", "Cinefluorography (retired)", ""},  // row 45
    {45, "DF", "Digital fluoroscopy (retired)", ""},  // row 46
    {46, "VF", "Videofluorography (retired)", ""},  // row 47
    {47, "AS", "Angioscopy (retired)", ""},  // row 48
    {48, "CS", "Cystoscopy (retired)", ""},  // row 49
    {49, "EC", "Echocardiography (retired)", ""},  // row 50
    {50, "LP", "Laparoscopy (retired)", ""},  // row 51
    {51, "FA", "Fluorescein angiography (retired)", ""},  // row 52
    {52, "CP", "Culposcopy (retired)", ""},  // row 53
    {53, "DM", "Digital microscopy (retired)", ""},  // row 54
    {54, "FS", "Fundoscopy (retired)", ""},  // row 55
};

CDicomDictionary theDicomDictionary;

CDicomModality theDicomModality;
