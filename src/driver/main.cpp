#include "driver/main.hpp"

#include <iostream>

namespace vorn {

int main(int, char**) {
  std::cerr << "run_vorn: the driver is not built yet\n";
  return 1;
}

}  // namespace vorn
