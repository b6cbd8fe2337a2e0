#include "constants/review_report/analysis.hpp"

#include <stdexcept>

#include "io/json_reader.hpp"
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

ReportTable _availability(const JsonValue& data) {
  if (data.kind != JsonValue::Kind::Array)
    throw std::runtime_error("availability report: \"data\" is not a list");
  ReportTable t;
  for (const JsonValue& record : data.items) {
    if (record.kind != JsonValue::Kind::Object)
      throw std::runtime_error("availability report: a record is not an object");
    const JsonValue* cohort = record.find("Cohort");
    if (!cohort) throw std::runtime_error("availability report: a record has no \"Cohort\"");
    size_t row = t.row_labels.size();
    t.row_labels.push_back(cohort->to_value());
    for (const auto& [name, v] : record.members) {
      if (name == "Cohort") continue;
      long col = -1;
      for (size_t c = 0; c < t.col_labels.size(); ++c)
        if (t.col_labels[c][0] == Value(name)) col = static_cast<long>(c);
      if (col < 0) {
        t.col_labels.push_back({Value(name)});
        t.cells.emplace_back(row, Value());
        col = static_cast<long>(t.cells.size() - 1);
      }
      t.cells[static_cast<size_t>(col)].resize(row + 1);
      t.cells[static_cast<size_t>(col)][row] = v.to_value();
    }
    for (auto& cells : t.cells) cells.resize(row + 1);
  }
  return t;
}

}  // namespace

ReportSpec analysis(const std::string& file, const std::string& report) {
  return analysis(file, report, std::time(nullptr));
}

ReportSpec analysis(const std::string& file, const std::string& report, std::time_t now) {
  JsonValue doc = parse_json(report);
  const JsonValue* data = doc.find("data");
  const JsonValue* notes = doc.find("notes");
  if (!data || !notes) throw std::runtime_error("availability report lacks \"data\" or \"notes\"");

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
  tab["availability"] = _hard_code("VORN Data Availability", _availability(*data));
  tab["notes"] = _hard_code("User Notes", _one_column({{"User Notes", notes->to_value()}}));
  ReportSpec spec;
  spec["meta"] = std::move(tab);
  return spec;
}

}  // namespace vorn
