/*
 * One process-wide copy: Current's reference sees each later Set's values.
 */
#include "EngineSettings.h"

namespace {

EngineSettings g_current;

} // namespace

const EngineSettings& EngineSettings::Current()
{
    return g_current;
}

void EngineSettings::Set(const EngineSettings& settings)
{
    g_current = settings;
}
