#pragma once
// Registers the factories of the view subsystem's docking panes, Tool Properties (650) and
// Tiles Layout (656), in VLPaneFactories(); factories set before are kept.
void VLRegisterViewPanes();
