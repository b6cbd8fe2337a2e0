// The console the program talks to, where Linux terminals and Windows consoles differ.
// posix.cpp and windows.cpp implement it, one of the two for each platform.
#pragma once

namespace vorn {

// On Windows, switches the console to UTF-8 both ways, so that the trace's arrows and warning
// signs show as such and typed answers (paths with any characters) arrive as UTF-8 text. Nothing
// to do elsewhere.
void prepare_console();

// On Windows, when the program is the only process of its console (it was started from the
// file manager, which opened a console window for it alone and closes it when the program ends)
// and that console is its input, asks "Press Enter to close this window." and waits for a line,
// so that the run's outcome can be read. Started from PowerShell or cmd (they share the
// console) or with input from a pipe or a file, it returns at once; nothing to do elsewhere.
void hold_own_console_window();

// Whether the standard error stream is a terminal (a console on Windows), where a line that
// rewrites itself can be shown.
bool stderr_is_terminal();

}  // namespace vorn
