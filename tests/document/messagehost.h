#pragma once
// An image-set host for the loader tests: it records the messages the loader shows and
// answers a memory size; installed for the life of a HostScope.
#include "document/imageset.h"
#include <QStringList>

namespace doctest {

class MessageHost : public MCImageSetHost {
public:
    void ShowError(const QString& text) override { messages << text; }
    double AvailableMemoryMB() override { return memoryMB; }
    QStringList messages;
    double memoryMB = 1.0e9;
};

struct HostScope {
    explicit HostScope(MCImageSetHost* h) { SetImageSetHost(h); }
    ~HostScope() { SetImageSetHost(nullptr); }
};

}  // namespace doctest
