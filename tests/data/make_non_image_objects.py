# Valid DICOM files that hold no image, an image that shows, and files that are no DICOM.
#
# usage: make_non_image_objects.py OUTDIR
# Writes, with pydicom and numpy:
#   sr.dcm       Basic Text SR: a content tree, no pixel module
#   rtplan.dcm   RT Plan: one fraction group and one beam, no pixel module
#   norows.dcm   Secondary Capture image whose pixel module lacks Rows (pixel data present)
#   nopixel.dcm  Secondary Capture image whose pixel module lacks Pixel Data
#   image.dcm    the same image complete, 8 x 8 MONOCHROME2 (it shows)
#   junk.bin     100 bytes of text, no DICOM
#   noise.dcm    1000 bytes of a fixed pseudo-random noise named like a DICOM file
#   bare.dcm     a bare implicit-VR data set of patient and study texts: no file meta, no
#                SOP class, no pixels (it reads as a data set but is no object)
# and cases.json: [{"file", "patient", "sop"}] for the four without an image, their
# Patient's Name and SOP Class UID as pydicom reads them back.
import json
import random
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

out = sys.argv[1]

BASIC_TEXT_SR = "1.2.840.10008.5.1.4.1.1.88.11"
RT_PLAN = "1.2.840.10008.5.1.4.1.1.481.5"
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"


def base(sop_class, modality, patient):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = modality
    ds.PatientName = patient
    ds.PatientID = "NI1"
    ds.StudyDate = "20240102"
    ds.StudyTime = "101010"
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.SeriesNumber = 1
    ds.InstanceNumber = 1
    # Type 2: present, empty allowed.
    ds.PatientBirthDate = ""
    ds.PatientSex = ""
    ds.ReferringPhysicianName = ""
    ds.StudyID = "1"
    ds.AccessionNumber = ""
    ds.Manufacturer = ""
    return ds


def code(value, scheme, meaning):
    item = Dataset()
    item.CodeValue = value
    item.CodingSchemeDesignator = scheme
    item.CodeMeaning = meaning
    return Sequence([item])


def sr():
    ds = base(BASIC_TEXT_SR, "SR", "Report^Text")
    ds.ValueType = "CONTAINER"
    ds.ConceptNameCodeSequence = code("11528-7", "LN", "Radiology Report")
    ds.ContinuityOfContent = "SEPARATE"
    ds.CompletionFlag = "COMPLETE"
    ds.VerificationFlag = "UNVERIFIED"
    ds.ContentDate = "20240102"
    ds.ContentTime = "101500"
    ds.PerformedProcedureCodeSequence = Sequence([])
    ds.ReferencedPerformedProcedureStepSequence = Sequence([])
    text = Dataset()
    text.RelationshipType = "CONTAINS"
    text.ValueType = "TEXT"
    text.ConceptNameCodeSequence = code("121071", "DCM", "Finding")
    text.TextValue = "No acute findings."
    ds.ContentSequence = Sequence([text])
    return ds


def rtplan():
    ds = base(RT_PLAN, "RTPLAN", "Plan^Rt")
    ds.RTPlanLabel = "PLAN1"
    ds.RTPlanDate = "20240102"
    ds.RTPlanTime = "101500"
    ds.RTPlanGeometry = "TREATMENT_DEVICE"
    ds.OperatorsName = ""
    group = Dataset()
    group.FractionGroupNumber = 1
    group.NumberOfFractionsPlanned = 30
    group.NumberOfBeams = 1
    group.NumberOfBrachyApplicationSetups = 0
    referenced = Dataset()
    referenced.ReferencedBeamNumber = 1
    group.ReferencedBeamSequence = Sequence([referenced])
    ds.FractionGroupSequence = Sequence([group])
    beam = Dataset()
    beam.BeamNumber = 1
    beam.BeamName = "AP"
    beam.BeamType = "STATIC"
    beam.RadiationType = "PHOTON"
    beam.TreatmentDeliveryType = "TREATMENT"
    beam.NumberOfWedges = 0
    beam.NumberOfCompensators = 0
    beam.NumberOfBoli = 0
    beam.NumberOfBlocks = 0
    beam.TreatmentMachineName = "LINAC"
    jaws = Dataset()
    jaws.RTBeamLimitingDeviceType = "ASYMX"
    jaws.NumberOfLeafJawPairs = 1
    beam.BeamLimitingDeviceSequence = Sequence([jaws])
    points = []
    for index, weight in ((0, "0"), (1, "1")):
        point = Dataset()
        point.ControlPointIndex = index
        point.CumulativeMetersetWeight = weight
        points.append(point)
    points[0].NominalBeamEnergy = "6"
    points[0].GantryAngle = "0"
    points[0].GantryRotationDirection = "NONE"
    points[0].BeamLimitingDeviceAngle = "0"
    points[0].BeamLimitingDeviceRotationDirection = "NONE"
    points[0].PatientSupportAngle = "0"
    points[0].PatientSupportRotationDirection = "NONE"
    points[0].TableTopEccentricAngle = "0"
    points[0].TableTopEccentricRotationDirection = "NONE"
    points[0].TableTopVerticalPosition = ""
    points[0].TableTopLongitudinalPosition = ""
    points[0].TableTopLateralPosition = ""
    points[0].IsocenterPosition = ["0", "0", "0"]
    beam.NumberOfControlPoints = 2
    beam.ControlPointSequence = Sequence(points)
    ds.BeamSequence = Sequence([beam])
    return ds


def image(patient):
    ds = base(SECONDARY_CAPTURE, "OT", patient)
    ds.ConversionType = "WSD"
    ds.PatientOrientation = ""
    ds.Laterality = ""
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = 8
    ds.Columns = 8
    ds.BitsAllocated = 8
    ds.BitsStored = 8
    ds.HighBit = 7
    ds.PixelRepresentation = 0
    ds.PixelData = (np.arange(64, dtype=np.uint8) * 3).tobytes()
    return ds


norows = image("No^Rows")
del norows.Rows
nopixel = image("No^Pixel")
del nopixel.PixelData

cases = []
for name, ds in (("sr.dcm", sr()), ("rtplan.dcm", rtplan()), ("norows.dcm", norows), ("nopixel.dcm", nopixel)):
    ds.save_as(out + "/" + name, write_like_original=False)
    back = pydicom.dcmread(out + "/" + name)
    cases.append({"file": name, "patient": str(back.PatientName), "sop": str(back.SOPClassUID)})
image("Shown^Image").save_as(out + "/image.dcm", write_like_original=False)

with open(out + "/junk.bin", "wb") as f:
    f.write(b"j" * 100)
noise = random.Random(71)
with open(out + "/noise.dcm", "wb") as f:
    f.write(bytes(noise.randrange(256) for _ in range(1000)))
bare = Dataset()
bare.is_little_endian = True
bare.is_implicit_VR = True
bare.SpecificCharacterSet = "ISO_IR 100"
bare.StudyDate = "20240102"
bare.StudyTime = "101010"
bare.AccessionNumber = "A1"
bare.Modality = "OT"
bare.InstitutionName = "A data set without an object"
bare.StudyDescription = "Long enough to be read as one"
bare.PatientName = "Bare^Set"
bare.PatientID = "B1"
bare.save_as(out + "/bare.dcm", write_like_original=True)
with open(out + "/cases.json", "w") as f:
    json.dump(cases, f)
