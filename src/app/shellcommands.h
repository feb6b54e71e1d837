#pragma once
// Command ids the application shell sends, posts or handles itself. A command id stays
// a number so that every window and the hand-over between copies agree on it.

namespace vlshell {
constexpr int kCmdFileOpenFromRunningCopy = 31118;   // open the file handed over by a second start
constexpr int kCmdOpenSeriesInWorkingFolder = 31120; // Open Series dialog over the working folder
constexpr int kCmdWindowCloseAll = 32980;            // Window > Close All
constexpr int kCmdOpenSeries = 33265;                // File > Open > Open Series...
constexpr int kCmdFileOpen = 57601;                  // File > Open > Open File...
constexpr int kCmdFilePrintSetup = 57606;
constexpr int kCmdRecentFile1 = 57616;               // first entry of the recent-file list
constexpr int kCmdWindowTileVert = 57652;            // Window > Tile Vertically
constexpr int kCmdAppAbout = 57664;                  // Help > About
constexpr int kCmdAppExit = 57665;                   // File > Exit
constexpr int kRecentFileCount = 6;
}  // namespace vlshell
