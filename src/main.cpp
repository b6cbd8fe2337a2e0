// The start program: sets up the allocator, then hands the command line to the driver.
#include "driver/main.hpp"

#include "driver/allocator_setting.hpp"

int main(int argc, char** argv) {
  vorn::restart_with_tuned_allocator(argv);
  return vorn::main(argc, argv);
}
