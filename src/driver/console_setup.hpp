// The console the program talks to: prepare_console() and hold_own_console_window(), for the
// start program. The platform sets it up (platform/console.hpp).
#pragma once

#include "platform/console.hpp"
