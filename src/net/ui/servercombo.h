#pragma once
// The remote nodes in an AE title combo, as the query dialog and the destination picker show them:
// the used entries of the server table, and "Network"/"Current SCP" as the node chosen last.
class QComboBox;

// Fills the combo with the AE titles of the used entries; the index to select: "Current SCP",
// or 0 when it names no listed node.
int FillServerCombo(QComboBox* combo);
// Stores the chosen node's index as "Current SCP".
void StoreCurrentServer(int index);
