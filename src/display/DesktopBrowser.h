#pragma once

// The desktop's web browser, through which modHttp::OpenInBrowser opens addresses in the program.

namespace DesktopBrowser {

// Makes the desktop's browser (QDesktopServices) modHttp's default opener. Without a GUI
// application there is no desktop to ask, and addresses open nowhere.
void Install();

} // namespace DesktopBrowser
