/*
 * Connects termination-signal handling to the removal of the run's temporary files.
 */
#include "driver/termination.hpp"

#include "io/temp_files.hpp"
#include "platform/signals.hpp"

namespace vorn {

void install_termination_handling() {
  install_termination_handler(remove_temporary_files);
}

}  // namespace vorn
