#include "driver/console_setup.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorn {

void prepare_console() {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
#endif
}

}  // namespace vorn
