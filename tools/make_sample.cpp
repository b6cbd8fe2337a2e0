// make_sample: writes synthetic VORN template workbooks (see --help).
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "make_sample/options.hpp"
#include "make_sample/workbook.hpp"

// Parses the arguments and either prints the usage text or writes the sample, reporting each note
// it returns as a warning on stderr. An std::invalid_argument from parsing or writing exits with
// status 2 and a pointer to --help; any other std::exception exits with status 1.
int main(int argc, char** argv) {
  using namespace vorn::sample;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    bool help = false;
    Options o = parse_options(args, help);
    if (help) {
      std::fputs(usage().c_str(), stdout);
      return 0;
    }
    for (const std::string& note : write_sample(o))
      std::fprintf(stderr, "make_sample: warning: %s\n", note.c_str());
    return 0;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "make_sample: %s\nTry make_sample --help.\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
}
