/*
 * main() turns argv into strings and hands them to run_main(), which parses the options, resolves
 * the run parameters and runs the pipeline. Orderly stops (StopRun, InputEnded) become exit
 * statuses inside run_main(). Any other exception that reaches main() is printed on standard error
 * and gives STATUS_UNEXPECTED.
 */
#include "driver/main.hpp"

#include <exception>
#include <iostream>

#include "core/log.hpp"
#include "driver/exit_status.hpp"
#include "driver/options.hpp"
#include "driver/pipeline.hpp"
#include "driver/prompts.hpp"
#include "driver/run_params.hpp"
#include "driver/termination.hpp"
#include "platform/system.hpp"
#include "utils/handling.hpp"

namespace vorn {
namespace {

constexpr std::string_view PROGRAM_NAME = "run_vorn";

std::string _program_name(int argc, char** argv) {
  // An absent or empty argv[0] falls back to the fixed name, so every message still carries a
  // program name.
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return std::string(PROGRAM_NAME);
  return program_name(argv[0]);
}

void _report_unexpected(std::string_view prog, std::string_view message) {
  // Flushing standard output first keeps earlier output ahead of the error line when both streams
  // go to one terminal.
  std::cout.flush();
  std::cerr << prog << ": error: " << message << "\n" << std::flush;
}

}  // namespace

int run_main(const std::vector<std::string>& args, std::string_view prog, std::istream& in,
             std::ostream& out, std::ostream& err) {
  try {
    CliOptions options = parse_args(args, prog, out, err);
    bool interactive = !options.non_interactive && !running_in_lambda();
    RunContext ctx;
    ctx.params = resolve_run_params(options, interactive, in, out);
    ctx.in = &in;
    ctx.out = &out;
    return run_pipeline(ctx);
  } catch (const StopRun& stop) {
    return stop.status;
  } catch (const InputEnded&) {
    log_info("Process terminated by user.");
    return STATUS_DONE;
  }
}

int main(int argc, char** argv) {
  std::string prog = _program_name(argc, argv);
  install_termination_handling();
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run_main(args, prog, std::cin, std::cout, std::cerr);
  } catch (const std::exception& e) {
    _report_unexpected(prog, e.what());
  } catch (...) {
    _report_unexpected(prog, "unknown failure");
  }
  return STATUS_UNEXPECTED;
}

}  // namespace vorn
