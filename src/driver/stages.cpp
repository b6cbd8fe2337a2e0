// The pipeline steps after the workbook has been opened, in run order. Each step group is one
// function; the stops go through stop_failed / stop_on / continue_or_stop (pipeline.hpp).
#include "driver/stages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <variant>

#include "aggregator/aggregation_step.hpp"
#include "constants/cip_map.hpp"
#include "constants/values.hpp"
#include "core/log.hpp"
#include "core/parallel.hpp"
#include "core/stage_error.hpp"
#include "driver/annotate_step.hpp"
#include "driver/findings_step.hpp"
#include "driver/output_files.hpp"
#include "driver/pipeline.hpp"
#include "driver/progress_line.hpp"
#include "driver/run_warnings.hpp"
#include "io/csv_writer.hpp"
#include "io/file_writer.hpp"
#include "io/json_writer.hpp"
#include "io/temp_files.hpp"
#include "post_processing/assemble_output.hpp"
#include "post_processing/finishing_touches.hpp"
#include "post_processing/ir_report/review_workbook.hpp"
#include "post_processing/pruning.hpp"
#include "post_processing/task_outlines.hpp"
#include "pre_processing/compute_cols.hpp"
#include "pre_processing/load_transform.hpp"
#include "pre_processing/transform_datasets.hpp"
#include "validators/logic_validator.hpp"
#include "validators/schema_validator.hpp"
#include "validators/values_validator.hpp"

namespace vorn {

// Availability check; a failed check writes workbook.json and stops the run.
void check_availability(RunContext& ctx) {
  warn_if_other_year(ctx);
  WorkbookCheck check = check_workbook(*ctx.workbook, ctx.params.academic_year);
  ctx.ok = check.ok;
  if (!check.ok) {
    const std::string report = report_json(check);
    log_error("Workbook validation failed.");
    log_error(report);
    write_output(ctx, AVAILABILITY_REPORT, report);
    throw StopRun{STATUS_FAILED};
  }
  ctx.availability = std::get<AvailabilityReport>(std::move(check.report));
  ctx.tab_list = check.tab_list.value_or(std::vector<std::string>{});
  warn_unmarked_cohorts(ctx, check.other_answers);
}

// Loads and checks every available cohort sheet, writes review_file.json and applies the review
// decision.
void load_and_review(RunContext& ctx) {
  log_info("Loading datasets...");
  LoadedDatasets loaded = stop_on<StageError>([&] {
    try {
      return load_datasets(*ctx.workbook, ctx.tab_list, ctx.codebook, ctx.params.academic_year,
                           col_types(), ctx.params.threads);
    } catch (const WorkbookError& e) {
      // Sheets are parsed when first read, so a damaged cohort sheet shows up here.
      stop_failed(std::string("Failed to load workbook: ") + e.what());
    }
  });
  ctx.raw_lookup = std::move(loaded.raw_lookup);
  ctx.review_file = std::move(loaded.review_file);
  ctx.blank_status = std::move(loaded.blank_status);
  ctx.findings.sheets = std::move(loaded.findings);
  ctx.findings.checked = true;
  log_info("Datasets loaded successfully.");

  log_info("Generating review summary...");
  log_info(fmt::format("Writing review summary to {}/review_file.json", ctx.params.output_folder));
  write_output(ctx, REVIEW_SUMMARY, review_file_json(ctx.review_file));
  log_info("Review summary written successfully.");

  ReviewDecision decision =
      stop_on<ValidationError>([&] { return review_summary(ctx.review_file); });
  continue_or_stop(ctx, decision.message);
}

// Runs the business rules, writes business.json and applies the rule decision.
void check_business_rules(RunContext& ctx) {
  log_info("Running business rules...");
  log_info(
      fmt::format("Writing business rules summary to {}/business.json", ctx.params.output_folder));
  BusinessRuleResults results =
      run_business_rules(ctx.raw_lookup, true, logic_rules(), ctx.params.threads);
  ctx.business_summary = std::move(results.summary);
  ctx.findings.rules = locate_violations(results.violations, logic_rules());
  write_output(ctx, RULES_SUMMARY, records_json(ctx.business_summary));
  log_info("Business rules summary written successfully.");

  auto decision = stop_on<LogicError>([&] { return review_business_rules(results.violations); });
  continue_or_stop(ctx, decision.second);
}

// Derives the analysis datasets and the quintile bin labels. Nothing reads the validated tables
// after this step, so they are handed over rather than copied.
void derive_datasets(RunContext& ctx) {
  DerivedDatasets derived = prepare_datasets(std::move(ctx.raw_lookup),
                                             build_mapping_sets(cip_map()), ctx.params.threads);
  ctx.raw_lookup = TableMap();
  ctx.df_lookups = std::move(derived.df_lookups);
  ctx.bin_map = std::move(derived.bin_map);
  ctx.available_tabs = ctx.df_lookups.keys();
}

// Aggregates the analysis datasets into counts and cut points, then releases the datasets.
void aggregate(RunContext& ctx) {
  // A sum beyond the largest real cannot be written as a figure: an orderly stop, not a crash.
  // The count rows the output drops by their keys alone are not built at all.
  ctx.count_tasks = count_task_outlines(aggregation_map(ctx.blank_status));
  const TablePruneConditions* pruning =
      count_pruning_before_codes(ctx.count_tasks, ctx.available_tabs);
  EarlyDrop early;
  if (pruning)
    early = {condition_columns(*pruning),
             [pruning](const Table& keys) { return pruned_rows(keys, *pruning); }};
  AggregationResults results = stop_on<std::overflow_error>([&] {
    return run_aggregation_step(ctx.df_lookups, ctx.blank_status, ctx.params.threads,
                                pruning ? &early : nullptr);
  });
  ctx.agg_file = std::move(results.agg_file);
  ctx.elided = std::move(results.elided);
  ctx.quants = std::move(results.quants);
  // Nothing reads the analysis datasets after this step: their memory goes back now rather than
  // at the end of the run.
  ctx.df_lookups = TableMap();
}

// Merges, normalises, prunes, recodes and rounds the aggregates into the final table.
void assemble(RunContext& ctx) {
  std::vector<QuantileTaskOutline> quantile_tasks =
      quantile_task_outlines(quantile_map(ctx.blank_status));
  ctx.first_look =
      assemble_output({std::move(ctx.agg_file), ctx.elided, ctx.quants, ctx.bin_map, ctx.codebook,
                       ctx.available_tabs, ctx.count_tasks, quantile_tasks, ctx.params.unitid,
                       ctx.params.academic_year, ctx.params.threads});
}

namespace {

// Writes the review workbook; on failure logs the writer's message and, on a second ERROR
// line, its underlying cause, and returns false.
bool _write_review(RunContext& ctx, const Table& first_look) {
  try {
    write_review_workbook(first_look, ctx.input_file_name, ctx.availability, ctx.tab_list,
                          output_path(ctx, output_name(ctx, REVIEW_WORKBOOK)));
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    log_error(e.what());
    try {
      std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
      log_error(cause.what());
    }
  }
  return false;
}

// The aggregation file's content, read from the final table in place.
std::string _csv_content(const Table& first_look) {
  return aggregation_csv_text(output_columns(first_look), first_look.num_rows());
}

std::string _csv_path(const RunContext& ctx) {
  return output_path(ctx, output_name(ctx, AGGREGATION_FILE));
}

// Writes the aggregation file's content, then ends the run with a failure status when either
// file could not be written (each failure has its own ERROR lines).
void _write_csv(RunContext& ctx, const std::string& content, bool review_written) {
  try {
    write_file(_csv_path(ctx), content);
  } catch (const std::runtime_error& e) {
    stop_failed(e.what());
  }
  if (!review_written) throw StopRun{STATUS_FAILED};
}

// The aggregation file's content made in parts on several threads while the review workbook is
// written, and written in order under the file's temporary name as each part is ready.
class CsvParts {
 public:
  CsvParts(const Table& first_look, size_t parts)
      : columns_(output_columns(first_look)),
        rows_(first_look.num_rows()),
        texts_(parts),
        ready_(parts, 0) {}

  size_t parts() const { return texts_.size(); }

  // Makes part `i`; the part counts as done even when making it failed (run_parallel reports
  // the failure), so that the writer never waits for it in vain.
  void make(size_t i) {
    struct Done {
      CsvParts& p;
      size_t i;
      ~Done() {
        std::lock_guard<std::mutex> lock(p.mutex_);
        p.ready_[i] = 1;
        p.changed_.notify_all();
      }
    } done{*this, i};
    texts_[i] = aggregation_csv_part(columns_, rows_, i, texts_.size());
  }

  // Counts every part as done, made or not.
  void abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(ready_.begin(), ready_.end(), 1);
    changed_.notify_all();
  }

  // Waits for part `i` and hands its text over.
  std::string take(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ready_[i] != 0; });
    return std::move(texts_[i]);
  }

 private:
  std::vector<CsvColumn> columns_;
  size_t rows_;
  std::vector<std::string> texts_;
  std::vector<char> ready_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// The aggregation file written under its temporary name and flushed to the disk, the slow part
// of a write, while the review workbook is being written; on failure null, with the reason in
// `failure`.
std::unique_ptr<TempFile> _stage_csv(const RunContext& ctx, CsvParts& parts, std::string& failure) {
  std::unique_ptr<TempFile> file;
  try {
    file = std::make_unique<TempFile>(_csv_path(ctx));
    for (size_t i = 0; i < parts.parts(); ++i) file->write(parts.take(i));
    file->sync();
  } catch (const std::runtime_error& e) {
    failure = e.what();
    return nullptr;
  }
  return file;
}

// Renames the staged aggregation file into place, or reports why it could not be written, as
// _write_csv does.
void _commit_csv(std::unique_ptr<TempFile> file, const std::string& failure, bool review_written) {
  if (!file) stop_failed(failure);
  try {
    file->commit();
  } catch (const std::runtime_error& e) {
    stop_failed(e.what());
  }
  if (!review_written) throw StopRun{STATUS_FAILED};
}

}  // namespace

// Writes the review workbook and then the aggregation file. The aggregation file is the one the
// institution submits, so it is written even when the review workbook cannot be; the workbook's
// failure is logged when it happens and ends the run with a failure status once the
// aggregation file is written or has failed too (then both failures are in the log).
void write_outputs(RunContext& ctx, Table first_look, const std::function<void()>& alongside) {
  ctx.writing_outputs = true;
  if (ctx.params.threads < 2) {
    bool review_written = _write_review(ctx, first_look);
    std::string csv = _csv_content(first_look);
    first_look = Table();
    _write_csv(ctx, csv, review_written);
    return;
  }
  // With a second thread, the aggregation file is made from `first_look` in parts on the
  // threads, first, then the review workbook (and `alongside`); a thread of its own, which mostly
  // waits (for the parts, then for the disk), writes the parts in order under the file's
  // temporary name as they are ready and flushes it while the workbook is still being made. The
  // file takes its final name after the workbook, as in the one-thread run, and a failure
  // surfaces where that run would meet it.
  bool review_written = false;
  std::unique_ptr<TempFile> csv_file;
  std::string csv_failure;
  std::exception_ptr stage_failed;
  CsvParts parts(first_look, 2 * ctx.params.threads);
  auto stage_csv = [&] {
    try {
      csv_file = _stage_csv(ctx, parts, csv_failure);
    } catch (...) {
      stage_failed = std::current_exception();
    }
  };
  std::jthread stage;
  try {
    stage = std::jthread(stage_csv);
  } catch (const std::system_error&) {
    // No thread to be had: the file is written once its parts are made.
  }
  std::vector<std::exception_ptr> failed;
  try {
    const size_t tasks = parts.parts() + 1 + (alongside ? 1 : 0);
    failed = run_parallel(tasks, ctx.params.threads, [&](size_t i) {
      if (i < parts.parts())
        parts.make(i);
      else if (i == parts.parts())
        review_written = _write_review(ctx, first_look);
      else
        alongside();
    });
  } catch (...) {
    parts.abandon();  // the writing thread must not wait for parts never to be made
    throw;
  }
  if (stage.joinable())
    stage.join();
  else
    stage_csv();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  if (stage_failed) std::rethrow_exception(stage_failed);
  first_look = Table();
  _commit_csv(std::move(csv_file), csv_failure, review_written);
}

// No cohort is marked available: a header-only aggregation file and a metadata-only workbook.
void write_empty_outputs(RunContext& ctx) {
  log_info("No usable data found. Generating empty outputs.");
  write_outputs(ctx, Table());
  log_info("Pipeline completed with empty dataset.");
}

void run_stages(RunContext& ctx) {
  warn_if_unknown_year(ctx);
  ctx.codebook = codebook(ctx.params.academic_year);
  check_availability(ctx);
  if (ctx.tab_list.empty()) {
    write_empty_outputs(ctx);
    return;
  }
  // Once the value checks have run, the findings workbook and the annotated copy are written
  // however the run ends: at a failed check, at a step or an output that fails later, or at the
  // end. The findings workbook is made while the outputs are written (unless a progress line may
  // be drawn while making it) and named after them, as if written then.
  FindingsStep findings(ctx);
  auto write_findings_files = [&] {
    findings.commit();
    write_annotated_copy(ctx);
  };
  try {
    load_and_review(ctx);
    check_business_rules(ctx);
    derive_datasets(ctx);
    aggregate(ctx);
    assemble(ctx);
    std::function<void()> make_findings;
    if (!progress_line_wanted(ctx.params.interactive)) make_findings = [&] { findings.make(); };
    write_outputs(ctx, std::move(ctx.first_look), make_findings);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    write_findings_files();
    throw;
  }
  write_findings_files();
  log_info("Pipeline completed successfully.");
  log_info(fmt::format("Output written to {}", ctx.params.output_folder));
}

}  // namespace vorn
