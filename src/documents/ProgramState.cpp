#include "ProgramState.h"

namespace {
bool g_bExiting = false;
}

namespace ProgramState {

bool IsExiting()
{
    return g_bExiting;
}

void SetExiting(bool bExiting)
{
    g_bExiting = bExiting;
}

} // namespace ProgramState
