// The driver: reads the command line, gathers the run parameters and runs the pipeline.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Runs the tool and returns the process exit status. An unexpected failure ends the run with
// its message on standard error and STATUS_UNEXPECTED. Installs the process's handling of
// termination signals and file-size limits first (termination.hpp).
int main(int argc, char** argv);

// The run behind main(): options, run parameters (prompts on `in`/`out` when interactive) and
// the pipeline. Returns the exit status of every orderly end; unexpected failures propagate.
int run_main(const std::vector<std::string>& args, std::string_view prog, std::istream& in,
             std::ostream& out, std::ostream& err);

}  // namespace vorn
