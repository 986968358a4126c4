#pragma once

// Program-wide state that every layer reads.

namespace ProgramState {

// Set when the program is ending. While it is set the debug log writes nothing, and code that
// yielded to the event loop checks it before it goes on.
bool IsExiting();
void SetExiting(bool bExiting);

} // namespace ProgramState
