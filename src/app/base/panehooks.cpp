#include "app/base/panehooks.h"

MCPaneHooks& VLPaneHooks()
{
    static MCPaneHooks hooks;
    return hooks;
}
