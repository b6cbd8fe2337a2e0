// The console the program talks to.
#pragma once

namespace vorn {

// On Windows, switches the console to UTF-8 both ways, so that the trace's arrows and warning
// signs show as such and typed answers (paths with any characters) arrive as UTF-8 text. Nothing
// to do elsewhere.
void prepare_console();

}  // namespace vorn
