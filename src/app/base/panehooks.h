#pragma once
// The windows that clicks in the main frame's lists open; the parts that own them set them at
// start-up.
#include <cstdint>
#include <functional>

class CDicomDirSeries;
class CMainFrame;

// The modal windows the list clicks open; they belong to other parts and do nothing unset.
struct MCPaneHooks {
    // The Series Preview of a Transferred Series row.
    std::function<void(CMainFrame* host, CDicomDirSeries& series)> showSeriesPreview;
    // The network log of one connection.
    std::function<void(CMainFrame* host, std::uint32_t connection)> showNetworkLog;
};
MCPaneHooks& VLPaneHooks();
