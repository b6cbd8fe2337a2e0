/*
 * Builds the text of each warning a run may give, in detail functions that return the message or
 * nothing, and wraps each in a warn_ function that passes it to log_warning. The checks cover the
 * academic year, cohort answers against sheets that hold rows, the workbook's sheet names, lock
 * files beside the input, and output files of this UNITID and year that this run did not write
 * (ctx.written).
 */
#include "driver/run_warnings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "constants/values.hpp"
#include "core/log.hpp"
#include "driver/output_files.hpp"
#include "platform/files.hpp"
#include "pre_processing/load_transform.hpp"

namespace vorn {
namespace {

// How an answer reads in a message: a text in quotes (so that a trailing space shows), a blank
// as "blank".
std::string _shown(const Value& answer) {
  if (answer.is_missing()) return "blank";
  return "'" + answer.to_text() + "'";
}

// "a", "a and b", "a, b and c".
std::string _listed(const std::vector<std::string>& items) {
  std::string out = items.empty() ? std::string() : items.front();
  // Middle items get commas and the last gets "and"; e.g. {a,b,c} builds "a", then ", b", then "
  // and c". An empty list gives "".
  for (size_t i = 1; i + 1 < items.size(); ++i) out += ", " + items[i];
  if (items.size() > 1) out += " and " + items.back();
  return out;
}

// The academic year a sheet's name gives, "" for none: "Instructions_21-22" and
// "Template_UGAdm_2122" both give "2021-22".
std::string _year_named_by(std::string_view name) {
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (name.starts_with(INSTRUCTIONS_PREFIX)) {
    std::string_view tag = name.substr(INSTRUCTIONS_PREFIX.size());
    // The tag must be exactly two digits, a dash and two digits; anything else falls through to
    // the cohort-sheet test.
    if (tag.size() == 5 && tag[2] == '-' && digits(tag.substr(0, 2)) && digits(tag.substr(3)))
      return fmt::format("20{}", tag);
  }
  if (name.starts_with(COHORT_SHEET_PREFIX)) {
    size_t last = name.rfind('_');
    std::string_view tag = name.substr(last + 1);
    // The tag is what follows the last underscore, which must lie at or past the prefix's end;
    // "2122" splits into "21" and "22".
    if (last >= COHORT_SHEET_PREFIX.size() && tag.size() == 4 && digits(tag))
      return fmt::format("20{}-{}", tag.substr(0, 2), tag.substr(2));
  }
  return {};
}

}  // namespace

namespace detail {
std::optional<std::string> unknown_year_warning(std::string_view year) {
  if (is_known_academic_year(year)) return std::nullopt;
  const auto& known = KNOWN_ACADEMIC_YEARS;
  // The layout range stops at the second-to-last known year, while the codebook is the last one;
  // indexing size-2 needs at least two known years.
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
    // Only an exact "No" Value passes silently; "no" or "No " still warns.
    if (a.answer == Value("No")) continue;
    std::string sheet = cohort_sheet(a.key);
    // has_sheet comes first, so cohort_sheet_has_rows is asked only about sheets the workbook
    // holds.
    if (!workbook.has_sheet(sheet) || !cohort_sheet_has_rows(workbook, a.key)) continue;
    out.push_back(fmt::format(
        "Sheet '{}' holds student rows, but its \"Able to provide?\" answer is {}: only \"Yes\" "
        "counts, so the sheet is left out of this run.",
        sheet, _shown(a.answer)));
  }
  return out;
}
std::optional<std::string> empty_submission_warning(Workbook& workbook,
                                                    const std::vector<CohortAnswer>& answers) {
  std::vector<std::string> filled;
  for (const CohortAnswer& a : answers) {
    std::string sheet = cohort_sheet(a.key);
    if (workbook.has_sheet(sheet) && cohort_sheet_has_rows(workbook, a.key))
      filled.push_back("'" + sheet + "'");
  }
  // When no cohort sheet holds rows, an empty submission is expected and nothing is said.
  if (filled.empty()) return std::nullopt;
  return fmt::format(
      "No cohort is marked \"Yes\" in the Instructions sheet, but {} {} student rows: the "
      "submission file of this run will be empty. Answer \"Yes\" for each cohort you provide "
      "and run again.",
      _listed(filled), filled.size() == 1 ? "holds" : "hold");
}

std::optional<std::string> other_year_warning(const std::vector<std::string>& sheet_names,
                                              std::string_view year) {
  const std::string own = std::string(INSTRUCTIONS_PREFIX) + year_tag(std::string(year));
  std::string named;
  for (const std::string& name : sheet_names) {
    // Finding the run year's own Instructions sheet anywhere ends the check without a warning,
    // even after another year was named.
    if (name == own) return std::nullopt;
    // Only the first sheet that names a year counts.
    if (named.empty()) named = _year_named_by(name);
  }
  if (named.empty() || named == year) return std::nullopt;
  return fmt::format(
      "The workbook's sheets name the academic year {}, not {}: this workbook is for {}: run "
      "with --year {}.",
      named, year, named, named);
}

std::optional<std::string> open_elsewhere_warning(const std::string& input_path) {
  const std::filesystem::path input = native_path(input_path);
  const std::u8string name = input.filename().u8string();
  std::vector<std::u8string> locks = {u8".~lock." + name + u8"#", u8"~$" + name};
  // A second "~$" form drops the name's first two characters; it is skipped for names of two
  // characters or fewer, so the remainder is never empty.
  if (name.size() > 2) locks.push_back(u8"~$" + name.substr(2));
  for (const std::u8string& lock : locks) {
    // An error from exists, such as no access to the folder, reads as no lock, so this check never
    // stops the run.
    std::error_code ec;
    if (std::filesystem::exists(input.parent_path() / lock, ec))
      return std::string(
          "The workbook is open in another program: the run reads its last saved version (save "
          "your changes there first if they should count).");
  }
  return std::nullopt;
}
}  // namespace detail

std::optional<std::string> stale_outputs_warning(const RunContext& ctx) {
  std::vector<std::string> stale;
  for (const OutputFile& file : OUTPUT_FILES) {
    std::string name = output_name(ctx, file);
    // Files this run wrote are skipped, so only leftovers from an earlier run are listed.
    if (std::find(ctx.written.begin(), ctx.written.end(), name) != ctx.written.end()) continue;
    std::string path = output_path(ctx, name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(native_path(path), ec)) stale.push_back(path);
  }
  if (stale.empty()) return std::nullopt;
  return fmt::format(
      "The output folder still holds {} from an earlier run; {} not reflect this input.",
      _listed(stale), stale.size() == 1 ? "it does" : "they do");
}

void warn_if_unknown_year(const RunContext& ctx) {
  if (auto w = detail::unknown_year_warning(ctx.params.academic_year)) log_warning(*w);
}

void warn_if_open_elsewhere(const RunContext& ctx) {
  if (auto w = detail::open_elsewhere_warning(ctx.params.input_path)) log_warning(*w);
}

void warn_if_other_year(const RunContext& ctx) {
  if (auto w = detail::other_year_warning(ctx.workbook->sheet_names(), ctx.params.academic_year))
    log_warning(*w);
}

void warn_unmarked_cohorts(RunContext& ctx, const std::vector<CohortAnswer>& answers) {
  for (const std::string& w : detail::unmarked_cohort_warnings(*ctx.workbook, answers))
    log_warning(w);
  // The empty-submission warning applies only when no cohort made it into tab_list.
  if (!ctx.tab_list.empty()) return;
  if (auto w = detail::empty_submission_warning(*ctx.workbook, answers)) log_warning(*w);
}

void warn_if_stale_outputs(const RunContext& ctx) {
  if (auto w = stale_outputs_warning(ctx)) log_warning(*w);
}

}  // namespace vorn
