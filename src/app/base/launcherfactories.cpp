/*
 * Returns one shared table, built on first use, so registration can start at any time.
 */
#include "app/base/launcherfactories.h"

QHash<int, MCDialogFactory>& VLLauncherFactories()
{
    static QHash<int, MCDialogFactory> factories;
    return factories;
}
