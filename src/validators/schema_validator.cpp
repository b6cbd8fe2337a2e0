/*
 * Checks a workbook's Instructions sheet for an academic year and builds the availability report.
 * check_workbook finds the sheet named from INSTRUCTIONS_PREFIX and year_tag, and reads its
 * three-column availability block at a year-dependent layout. It then checks the headers, reads
 * the notes cell and splits the cohort rows into keys answered "Yes" and other answers. Each
 * failure it reports returns early as a WorkbookCheck holding a WorkbookFailure, and report_json
 * renders either kind of report as one JSON line.
 */
#include "validators/schema_validator.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "io/json_writer.hpp"

namespace vorn {
namespace {

// Where the availability table and the notes lie on the Instructions sheet.
struct InstructionsLayout {
  int header_row;  // 1-based
  long data_rows;
  const char* notes_cell;
};

// For 2025-26 the header is on row 14 with 3 data rows and notes in B20; every other year uses row
// 16, 5 rows and B24.
const InstructionsLayout LAYOUT_2025_26 = {14, 3, "B20"};
const InstructionsLayout LAYOUT_DEFAULT = {16, 5, "B24"};
// Sheet columns are counted from 0 here, so B is 1 and D is 3.
const int TABLE_FIRST_COL = 1;  // B
const int TABLE_LAST_COL = 3;   // D

const char* const NO_NOTES = "No notes provided.";

WorkbookCheck _fail(const std::string& year, const char* type, std::string message,
                    bool lists_expected_columns = false) {
  // A failure has ok false, no key list and no other answers.
  return {false,
          std::nullopt,
          WorkbookFailure{year, type, std::move(message), lists_expected_columns},
          {}};
}

std::string _failure_json(const WorkbookFailure& failure) {
  std::vector<std::pair<std::string, JsonNode>> error = {{"type", failure.type},
                                                         {"message", failure.message}};
  // Only the header failure lists the three expected headers.
  if (failure.lists_expected_columns)
    error.emplace_back("expected_columns",
                       JsonNode::list({COHORT_HEADER, ABLE_HEADER, EXPLAIN_HEADER}));
  return json_line(JsonNode::object({
      {"meta", "VORN workbook validation failed for " + failure.year + "."},
      {"status", "error"},
      {"error", JsonNode::object(std::move(error))},
  }));
}

std::string _availability_json(const AvailabilityReport& report) {
  const std::string& year = report.year;
  return json_line(JsonNode::object({
      {"meta", "Institution-reported availability of data for " + year + "."},
      {"notes", JsonNode(report.notes)},
      {"data", table_records(report.records)},
      {"message", "Please review the reported data availability for " + year +
                      " below. Warning: Any data marked as unavailable will be ignored in "
                      "subsequent checks and aggregations, and will not be included in your data "
                      "output. Only mark data as unavailable if you were unable to provide any "
                      "data in that worksheet."},
  }));
}

// The key inside the parentheses of a Cohort cell: from just after the first "(" up to, but not
// including, the text's last character.
std::optional<std::string> _cohort_key(const Value& cell) {
  if (!cell.is_text()) return std::nullopt;
  const std::string& text = cell.as_text();
  // Example: "Cohort (ft)" has "(" at byte 7 and its last character at byte 10, giving substr(8,
  // 2) = "ft". The last character is dropped whatever it is.
  size_t open = text.find('(');
  if (open == std::string::npos) return std::nullopt;
  // The last character may take several bytes.
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // A "(" that is itself the last character gives the empty key.
  if (end < open + 1) return std::string();
  return text.substr(open + 1, end - (open + 1));
}

}  // namespace

std::string year_tag(const std::string& year) {
  size_t at = 0;
  // Each of the two steps skips a lead byte and its continuation bytes: "2019-20" gives "19-20". A
  // year of fewer than two characters gives the empty text.
  for (int n = 0; n < 2 && at < year.size(); ++n) {
    ++at;
    while (at < year.size() && (static_cast<unsigned char>(year[at]) & 0xC0) == 0x80) ++at;
  }
  return year.substr(at);
}

WorkbookCheck check_workbook(Workbook& workbook, const std::string& year) {
  // Only the exact text "2025-26" selects the older layout.
  const InstructionsLayout& layout = year == "2025-26" ? LAYOUT_2025_26 : LAYOUT_DEFAULT;
  const std::string sheet = std::string(INSTRUCTIONS_PREFIX) + year_tag(year);
  const auto& names = workbook.sheet_names();
  if (std::find(names.begin(), names.end(), sheet) == names.end())
    return _fail(year, "InstructionSheetNotFound",
                 "Could not find expected sheet " + sheet +
                     ". Please verify the sheet is included and spelled correctly.");

  Table table;
  try {
    // Any std::exception from the reader becomes a failure report instead of propagating.
    table = workbook.read_table(
        sheet, BlockSpec{layout.header_row, TABLE_FIRST_COL, TABLE_LAST_COL, layout.data_rows});
  } catch (const std::exception&) {
    return _fail(year, "FailedToOpenInstructionsSheet", "Could not open instructions sheet.");
  }

  // Comparing multisets ignores the order but requires each header exactly once: an extra, a
  // missing or a repeated header fails.
  const std::multiset<std::string> expected = {COHORT_HEADER, ABLE_HEADER, EXPLAIN_HEADER};
  const std::multiset<std::string> found(table.names().begin(), table.names().end());
  if (found != expected)
    return _fail(year, "InvalidInstructionsSchema",
                 "The 'Instructions' table did not include the necessary columns.", true);

  Value notes(NO_NOTES);
  // A notes cell that cannot be read, or is missing, leaves NO_NOTES.
  try {
    Value cell = workbook.read_cell(sheet, layout.notes_cell);
    if (!cell.is_missing()) notes = std::move(cell);
  } catch (const std::exception&) {
  }

  std::vector<std::string> keys;
  std::vector<CohortAnswer> others;
  const Column& cohort = table.col(COHORT_HEADER);
  const Column& able = table.col(ABLE_HEADER);
  for (size_t r = 0; r < table.num_rows(); ++r) {
    // A row that is not text or has no "(" goes into neither list.
    if (auto key = _cohort_key(cohort[r])) {
      // Only the exact text "Yes" counts; "yes" or "Yes " goes to the other answers.
      if (able[r] == Value("Yes"))
        keys.push_back(*key);
      else
        others.push_back({*key, able[r]});
    }
  }
  return {true, std::move(keys), AvailabilityReport{year, std::move(notes), std::move(table)},
          std::move(others)};
}

std::string report_json(const WorkbookCheck& check) {
  // The variant holds either the failure or the availability report, and each has its own JSON
  // form.
  if (const auto* failure = std::get_if<WorkbookFailure>(&check.report))
    return _failure_json(*failure);
  return _availability_json(std::get<AvailabilityReport>(check.report));
}

namespace detail {
std::string open_workbook_failed_report(const std::string& year) {
  return report_json(_fail(year, "OpenWorkbookFailed", "Could not open workbook."));
}
}  // namespace detail

bool verify_includes_data(const Table& df) {
  // A table with no rows or no columns counts as holding no data. Otherwise the first non-missing
  // cell, even one of white space only, counts as data.
  if (df.num_rows() == 0 || df.num_cols() == 0) return true;
  for (size_t c = 0; c < df.num_cols(); ++c)
    for (const Value& v : df.col(c).cells())
      if (!v.is_missing()) return false;
  return true;
}

}  // namespace vorn
