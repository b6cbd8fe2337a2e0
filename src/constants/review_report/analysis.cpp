/*
 * Assembles the review workbook's metadata tab as a ReportSpec with the single key "meta". Every
 * table in it is a hard-coded TableSpec: the tool version, the analysis date with the input file
 * name, the availability records reshaped with Cohort as row labels, and the user notes. The
 * single-column tables come from _one_column under a blank header. The date is formatted in UTC
 * from the supplied time.
 */
#include "constants/review_report/analysis.hpp"

#include <stdexcept>

#include "platform/system.hpp"

namespace vorn {

namespace {

constexpr const char* HEADER = "  ";

TableSpec _hard_code(const std::string& description, ReportTable table) {
  TableSpec spec;
  spec.description = description;
  spec.type = ReportTableType::HardCode;
  spec.table = std::move(table);
  return spec;
}

// cells is indexed by column first, so cells[0] is the only column. Each pair appends a row label
// and its value at the same position.
ReportTable _one_column(std::vector<std::pair<std::string, Value>> rows) {
  ReportTable t;
  t.col_labels = {{Value(HEADER)}};
  t.cells.resize(1);
  for (auto& [label, value] : rows) {
    t.row_labels.emplace_back(label);
    t.cells[0].push_back(value);
  }
  return t;
}

std::string _utc_stamp(std::time_t now) {
  std::tm tm = utc_time(now);
  char buf[64];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M", &tm);
  return std::string(buf) + " UTC";
}

// One row per record, labelled by its Cohort cell; the record's other fields as columns in
// their order. No records, no columns: the writer leaves a table without rows out.
ReportTable _availability(const Table& records) {
  ReportTable t;
  // An empty record set returns a table with no labels or cells and skips the Cohort check
  // entirely.
  if (records.num_rows() == 0) return t;
  if (!records.has(COHORT_HEADER))
    throw std::runtime_error("availability report: the records have no \"Cohort\"");
  t.row_labels = records.col(COHORT_HEADER).cells();
  // Columns keep the records' order with Cohort removed; for example, records with columns Cohort,
  // A, B give column labels A, B and two cell columns.
  for (size_t c = 0; c < records.num_cols(); ++c) {
    if (records.name(c) == COHORT_HEADER) continue;
    t.col_labels.push_back({Value(records.name(c))});
    t.cells.push_back(records.col(c).cells());
  }
  return t;
}

}  // namespace

ReportSpec analysis(const std::string& file, const AvailabilityReport& report) {
  return analysis(file, report, std::time(nullptr));
}

ReportSpec analysis(const std::string& file, const AvailabilityReport& report, std::time_t now) {
  TabSpec tab;
  tab["tab_title"] = std::string("Analysis Metadata");
  tab["tab_description"] = std::string(
      "User report for VORN data aggregation tool. Please review the data carefully to ensure "
      "they accurately reflect your submission.");
  tab["version"] =
      _hard_code("VORN Aggregation Tool Version", _one_column({{"Version", Value(VORN_VERSION)}}));
  tab["meta"] = _hard_code(
      "Aggregation file summary",
      _one_column({{"Analysis Date", Value(_utc_stamp(now))}, {"Input File Name", Value(file)}}));
  tab["availability"] = _hard_code("VORN Data Availability", _availability(report.records));
  tab["notes"] = _hard_code("User Notes", _one_column({{"User Notes", report.notes}}));
  ReportSpec spec;
  spec["meta"] = std::move(tab);
  return spec;
}

}  // namespace vorn
