#pragma once
// The running network send jobs as the main frame sees them when it closes. The network layer
// owns the list and hands it to the main frame (CMainFrame::SetNetJobs).
class IVLNetJobs {
public:
    virtual ~IVLNetJobs() = default;
    virtual bool IsEmpty() const = 0;
    // Closes every job's connection; the jobs then end and leave the list as their completion
    // (command 1713) is delivered.
    virtual void CloseAll() = 0;
};
