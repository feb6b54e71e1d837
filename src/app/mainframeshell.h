#pragma once
// The main frame's answers to IVLFrameShell (app/base/frameshell.h): each frame has its own,
// made with the frame and dropped with it.
class CMainFrame;

void VLAddMainFrameShell(CMainFrame* frame);
void VLRemoveMainFrameShell(CMainFrame* frame);
