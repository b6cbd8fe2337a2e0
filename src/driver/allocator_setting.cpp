#include "driver/allocator_setting.hpp"

#include "platform/system.hpp"

namespace vorn {

void restart_with_tuned_allocator(char** argv) {
  // The Windows heap has no start-time settings of this kind: the program runs as it starts.
  if (!CAN_RESTART_IN_PLACE || !set_tuned_allocator_environment(set_environment)) return;
  restart_in_place(argv);
  set_environment("GLIBC_TUNABLES", nullptr);
}

}  // namespace vorn
