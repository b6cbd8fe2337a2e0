// One run of the pipeline: its parameters, the results that pass between the stages, the
// orderly stops and the fixed sequence of steps.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "constants/availability_report.hpp"
#include "core/table.hpp"
#include "core/types.hpp"
#include "driver/exit_status.hpp"
#include "driver/run_params.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "post_processing/task_outlines.hpp"
#include "validators/findings.hpp"
#include "validators/values_validator.hpp"

namespace vorn {

// Opens the input workbook; throws WorkbookError with the reason when it cannot.
using WorkbookOpener = std::function<std::unique_ptr<Workbook>(const std::string& path)>;

struct RunContext;
struct OutputFile;
using StageRunner = std::function<void(RunContext&)>;

// Everything one run holds: the parameters, the console of the prompts, and the results that
// pass from stage to stage.
struct RunContext {
  RunParams params;
  std::istream* in = nullptr;   // answers to confirmations
  std::ostream* out = nullptr;  // confirmation prompts
  WorkbookOpener open_workbook = Workbook::open;
  StageRunner stages;  // the steps after the workbook is open; run_stages when empty

  bool folder_ready = false;         // the output folder exists and is writable
  bool writing_outputs = false;      // the aggregation file and review workbook are being written
  std::string input_file_name;       // last component of the input path
  std::vector<std::string> written;  // names of the output files this run has written
  std::unique_ptr<Workbook> workbook;
  Codebook codebook;
  bool ok = false;                    // availability verdict
  std::vector<std::string> tab_list;  // cohort keys marked available, in table order
  AvailabilityReport availability;    // what the availability check read
  TableMap raw_lookup;
  ReviewFile review_file;
  BlankStatus blank_status;
  Table business_summary;
  Findings findings;  // located findings of the value checks and business rules
  TableMap df_lookups;
  BinMap bin_map;
  std::vector<std::string> available_tabs;
  std::vector<CountTaskOutline> count_tasks;  // the count task table's outline, built once
  TableMap agg_file;
  ElidedMap elided;  // the count rows left out of agg_file, dropped anyway
  TableMap quants;
  Table first_look;
};

// The ERROR line of a run that runs out of memory.
inline constexpr std::string_view OUT_OF_MEMORY_MESSAGE =
    "Out of memory: the workbook is too large for the memory available.";

// Runs the whole sequence and returns the exit status. Orderly stops become their status, and
// running out of memory (std::bad_alloc) becomes OUT_OF_MEMORY_MESSAGE and STATUS_FAILED; any
// other failure propagates to the caller.
int run_pipeline(RunContext& ctx);

// The steps after the workbook has been opened (availability check onwards).
void run_stages(RunContext& ctx);

// --- Orderly stops, for the steps to use ---

// Logs `message` as an ERROR line and ends the run with STATUS_FAILED.
[[noreturn]] void stop_failed(std::string_view message);

// Calls `fn`; an `Error` it throws becomes an ERROR line with its message and STATUS_FAILED.
// Used at the single call site of each check whose error kind stops the run.
template <class Error, class Fn>
decltype(auto) stop_on(Fn&& fn) {
  try {
    return std::forward<Fn>(fn)();
  } catch (const Error& e) {
    stop_failed(e.what());
  }
}

// Asks the interactive user whether to continue; on "no" (or end of input) logs
// "Process terminated by user." and ends the run with STATUS_DONE.
void continue_or_stop(RunContext& ctx, std::string_view message);

// "{output_folder}/{file_name}", the folder and name joined as texts.
std::string output_path(const RunContext& ctx, std::string_view file_name);

// "VORN_{unitid}_{academic_year}_{suffix}".
std::string output_file_name(const RunContext& ctx, std::string_view suffix);

// Writes one output file whole and notes it as written; a file that cannot be written ends the
// run with an ERROR line naming it and STATUS_FAILED.
void write_output(RunContext& ctx, const OutputFile& file, std::string_view content);

}  // namespace vorn
