"""The elements the Anonymizing Options select, with sample values, for the fixture scripts."""

# (tag, VR, value) of the 36 selectable elements; lengths odd and even.
SELECTED = [
    (0x00080050, "SH", "ACC12345"), (0x00101010, "AS", "045Y"), (0x00100030, "DA", "19800102"),
    (0x00101005, "PN", "Birth^Name"), (0x00100032, "TM", "101112"), (0x00081040, "LO", "Radiology Dept"),
    (0x00082111, "ST", "Derived somehow"), (0x00181000, "LO", "SN-0042"), (0x00081080, "LO", "Headache"),
    (0x00102160, "SH", "Ethnic"), (0x00204000, "LT", "Image comment text"), (0x00080081, "ST", "1 Main St"),
    (0x00080080, "LO", "General Hospital"), (0x00101060, "PN", "Mother^Maiden"), (0x00102180, "SH", "Baker"),
    (0x00081070, "PN", "Operator^One"), (0x00101000, "LO", "OTHER-ID"), (0x00101001, "PN", "Other^Names"),
    (0x00104000, "LT", "Patient comment"), (0x001021B0, "LT", "History text"), (0x00100020, "LO", "PID000123"),
    (0x00101040, "LO", "12 Elm Road"), (0x00100010, "PN", "Doe^John"), (0x00102154, "SH", "555-1234"),
    (0x00100040, "CS", "M"), (0x00081050, "PN", "Performer^Doc"), (0x00181030, "LO", "Head routine"),
    (0x00081060, "PN", "Reader^Doc"), (0x00081048, "PN", "Record^Doc"), (0x00080090, "PN", "Referring^Doc"),
    (0x0008103E, "LO", "Axial series"), (0x00101020, "DS", "1.82"), (0x00081010, "SH", "STATION7"),
    (0x00081030, "LO", "Brain study"), (0x00200010, "SH", "STUDY9"), (0x00101030, "DS", "81.5"),
]
