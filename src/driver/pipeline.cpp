#include "driver/pipeline.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "constants/values.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "driver/output_files.hpp"
#include "driver/path_safety.hpp"
#include "driver/progress_line.hpp"
#include "driver/prompts.hpp"
#include "driver/run_warnings.hpp"
#include "io/file_writer.hpp"
#include "platform/files.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;

void _log_start(const RunContext& ctx) {
  log_info(fmt::format("Starting VORN pipeline (UNITID={}, AY={}, output_folder={})",
                       ctx.params.unitid, ctx.params.academic_year, ctx.params.output_folder));
}

// The UNITID and the academic year enter output file names: refuse any that would move a file.
void _check_name_parts(const RunContext& ctx) {
  const std::pair<std::string_view, const std::string*> parts[] = {
      {"UNITID", &ctx.params.unitid}, {"academic year", &ctx.params.academic_year}};
  for (const auto& [what, value] : parts) {
    if (!is_safe_name_part(*value))
      stop_failed(fmt::format(
          "Invalid {} for output file names: '{}' (it must not contain '/', '\\', ':' or a NUL "
          "character, nor be '.', '..' or a device name such as CON or NUL)",
          what, printable(*value)));
  }
}

void _create_output_folder(const RunContext& ctx) {
  const std::string& folder = ctx.params.output_folder;
  if (folder.empty()) stop_failed("Output folder cannot be created: the path is empty");
  if (folder.find('\0') != std::string::npos)
    stop_failed(fmt::format("Output folder cannot be created: {} (the path holds a NUL character)",
                            printable(folder)));
  std::error_code ec;
  const fs::path native = native_path(folder);
  fs::create_directories(native, ec);
  if (!ec && !fs::is_directory(native, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec)
    stop_failed(fmt::format("Output folder cannot be created: {} ({})", folder, ec.message()));
  if (std::string problem = folder_access_problem(folder); !problem.empty())
    stop_failed(fmt::format("Output folder is not writable: {} ({})", folder, problem));
}

void _check_input_exists(const RunContext& ctx) {
  const std::string& path = ctx.params.input_path;
  std::error_code ec;
  bool found = path.find('\0') == std::string::npos && fs::exists(native_path(path), ec) && !ec;
  if (!found) stop_failed(fmt::format("Input file not found: {}", printable(path)));
}

std::string _last_component(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void _open_workbook(RunContext& ctx) {
  try {
    ctx.workbook = ctx.open_workbook(ctx.params.input_path);
  } catch (const WorkbookError& e) {
    stop_failed(fmt::format("Failed to load workbook: {}", e.what()));
  }
  if (!ctx.workbook) stop_failed("Failed to load workbook: no workbook was opened");
  if (progress_line_wanted(ctx.params.interactive))
    ctx.workbook->set_progress(progress_line(std::cerr));
}

}  // namespace

void stop_failed(std::string_view message) {
  log_error(message);
  throw StopRun{STATUS_FAILED};
}

void continue_or_stop(RunContext& ctx, std::string_view message) {
  if (confirm_continue(message, ctx.params.interactive, *ctx.in, *ctx.out)) return;
  log_info("Process terminated by user.");
  throw StopRun{STATUS_DONE};
}

std::string output_path(const RunContext& ctx, std::string_view file_name) {
  return ctx.params.output_folder + "/" + std::string(file_name);
}

std::string output_file_name(const RunContext& ctx, std::string_view suffix) {
  return fmt::format("VORN_{}_{}_{}", ctx.params.unitid, ctx.params.academic_year, suffix);
}

void write_output(RunContext& ctx, const OutputFile& file, std::string_view content) {
  const std::string name = output_name(ctx, file);
  try {
    write_file(output_path(ctx, name), content);
  } catch (const std::runtime_error& e) {
    stop_failed(e.what());
  }
  ctx.written.push_back(name);
}

namespace {

// The codebook tables, built once per run, built on a thread of their own while the workbook is
// opened; without a thread to be had they are built where the run first reads them. A failure
// here is met again, and reported, there.
std::jthread _build_codebook_tables_aside() {
  try {
    return std::jthread([] {
      try {
        master();
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

int run_pipeline(RunContext& ctx) {
  try {
    _log_start(ctx);
    _check_name_parts(ctx);
    _create_output_folder(ctx);
    // Before anything else: a refused input is the one line said (the files that seem stale
    // then are the input itself).
    refuse_input_as_output(ctx);
    ctx.folder_ready = true;
    _check_input_exists(ctx);
    warn_if_open_elsewhere(ctx);
    ctx.input_file_name = _last_component(ctx.params.input_path);
    {
      std::jthread tables = _build_codebook_tables_aside();
      _open_workbook(ctx);
    }
    if (ctx.stages)
      ctx.stages(ctx);
    else
      run_stages(ctx);
    return STATUS_DONE;
  } catch (const StopRun& stop) {
    // A failed check leaves an earlier run's results in place, looking current.
    if (stop.status == STATUS_FAILED && ctx.folder_ready && !ctx.writing_outputs)
      warn_if_stale_outputs(ctx);
    return stop.status;
  } catch (const std::bad_alloc&) {
    // The memory a run needs grows with the workbook; running out is a limit of the machine,
    // said in one line, not an unexpected failure.
    log_error(OUT_OF_MEMORY_MESSAGE);
    return STATUS_FAILED;
  }
}

}  // namespace vorn
