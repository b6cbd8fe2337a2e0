// The start program: sets up the allocator and the console, then hands the command line to the
// driver.
#include "driver/main.hpp"

#include "driver/allocator_setting.hpp"
#include "platform/console.hpp"

int main(int argc, char** argv) {
#ifndef VORN_LINKED_ALLOCATOR
  // A build with another allocator linked in (cmake/allocator.cmake) has nothing to restart for.
  vorn::restart_with_tuned_allocator(argv);
#endif
  vorn::prepare_console();
  int status = vorn::main(argc, argv);
  vorn::hold_own_console_window();
  return status;
}
