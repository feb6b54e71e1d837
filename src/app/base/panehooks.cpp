/*
 * Keeps the shared hooks and factories in statics built on first use.
 */
#include "app/base/panehooks.h"

MCPaneHooks& VLPaneHooks()
{
    static MCPaneHooks hooks;
    return hooks;
}

QHash<int, MCPaneFactory>& VLPaneFactories()
{
    static QHash<int, MCPaneFactory> factories;
    return factories;
}
