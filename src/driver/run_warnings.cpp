#include "driver/run_warnings.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "constants/values.hpp"
#include "core/log.hpp"
#include "io/native_files.hpp"
#include "pre_processing/load_transform.hpp"

namespace vorn {
namespace {

// How an answer reads in a message: a text in quotes (so that a trailing space shows), a blank
// as "blank".
std::string _shown(const Value& answer) {
  if (answer.is_missing()) return "blank";
  return "'" + answer.to_text() + "'";
}

}  // namespace

namespace detail {
std::optional<std::string> unknown_year_warning(std::string_view year) {
  if (is_known_academic_year(year)) return std::nullopt;
  const auto& known = KNOWN_ACADEMIC_YEARS;
  return fmt::format(
      "Academic year '{}' is not one the codebook knows ({} to {}): the run assumes the "
      "Instructions layout of {} to {} (sheet Instructions_{}) and the codebook of {} (only the "
      "columns every year collects).",
      year, known.front(), known.back(), known.front(), known[known.size() - 2],
      year_tag(std::string(year)), known.back());
}

std::vector<std::string> unmarked_cohort_warnings(Workbook& workbook,
                                                  const std::vector<CohortAnswer>& answers) {
  std::vector<std::string> out;
  for (const CohortAnswer& a : answers) {
    if (a.answer == Value("No")) continue;
    std::string sheet = cohort_sheet(a.key);
    if (!workbook.has_sheet(sheet) || !cohort_sheet_has_rows(workbook, a.key)) continue;
    out.push_back(fmt::format(
        "Sheet '{}' holds student rows, but its \"Able to provide?\" answer is {}: only \"Yes\" "
        "counts, so the sheet is left out of this run.",
        sheet, _shown(a.answer)));
  }
  return out;
}
}  // namespace detail

std::optional<std::string> stale_outputs_warning(const RunContext& ctx) {
  std::vector<std::string> stale;
  for (std::string_view suffix : {"data_aggregation.csv", "ir_report.xlsx"}) {
    std::string path = output_path(ctx, output_file_name(ctx, suffix));
    std::error_code ec;
    if (std::filesystem::exists(native_path(path), ec)) stale.push_back(path);
  }
  if (stale.empty()) return std::nullopt;
  std::string names = stale.front();
  if (stale.size() > 1) names += " and " + stale.back();
  return fmt::format(
      "The output folder still holds {} from an earlier run; {} not reflect this input.", names,
      stale.size() == 1 ? "it does" : "they do");
}

void warn_if_unknown_year(const RunContext& ctx) {
  if (auto w = detail::unknown_year_warning(ctx.params.academic_year)) log_warning(*w);
}

void warn_unmarked_cohorts(RunContext& ctx, const std::vector<CohortAnswer>& answers) {
  for (const std::string& w : detail::unmarked_cohort_warnings(*ctx.workbook, answers))
    log_warning(w);
}

void warn_if_stale_outputs(const RunContext& ctx) {
  if (auto w = stale_outputs_warning(ctx)) log_warning(*w);
}

}  // namespace vorn
