// The start program: sets up the allocator and the console, then hands the command line to the
// driver.
#include "driver/main.hpp"

#include "driver/allocator_setting.hpp"
#include "driver/console_setup.hpp"

int main(int argc, char** argv) {
  vorn::restart_with_tuned_allocator(argv);
  vorn::prepare_console();
  int status = vorn::main(argc, argv);
  vorn::hold_own_console_window();
  return status;
}
