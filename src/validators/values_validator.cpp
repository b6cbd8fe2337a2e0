#include "validators/values_validator.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "core/errors.hpp"
#include "io/json_writer.hpp"

namespace vorn {
namespace {

using ValueSetHash = absl::flat_hash_set<Value, ValueHash, ValueKeyEq>;

const char* const ST_PASSED = "Passed";
const char* const ST_WARNING = "Warning";
const char* const ST_EMPTY = "Empty worksheet";
const char* const ST_NON_NUMERIC_ID = "Non-numeric values included in student ID column.";
const char* const ST_DUPLICATE_ID = "Duplicate values for Student ID";
const char* const ST_MISSING = "Missing from DataFrame";
const char* const ST_INVALID = "Invalid values found";
const char* const ST_UNEXPECTED = "Unexpected columns";

const char* const RES_EMPTY =
    "Data are marked as available for this worksheet on the instructions tab but the worksheet "
    "contains no data. If it is supposed to be empty, please mark \"No\" for this tab on the "
    "instructions sheet under \"Able to provide?\"";
const char* const RES_NON_NUMERIC_ID =
    "Please ensure that all values included in the student ID column are numeric.";
const char* const RES_DUPLICATE_ID =
    "Multiple records have the same student ID. Values entered in the student ID column should be "
    "unique.";
const char* const RES_MISSING =
    "Please verify that this column is included and correctly named in the input data.";
const char* const RES_INVALID = "Please correct or recode values to match the expected categories.";
const char* const RES_PASSED = "No action needed.";
const char* const RES_UNEXPECTED =
    "Please verify that this column should be included. Some possible reasons for this error "
    "include a typo in the column name, different casing (e.g., uppercase, lowercase) than "
    "expected, or a duplicate column.";

const char* const STU_ID = "stu_id";
const char* const ID_ALLOWED = "a number, different in every row";
const char* const UNEXPECTED_ALLOWED = "not a column of this year's template";
const char* const ALL_COLUMNS = "All columns";
const char* const EMPTY_ROWS_FINDING = "Empty rows";
const char* const EMPTY_ROWS_TO_DO = "Delete the empty rows, or fill in the students.";

// A fill code as text: whole numbers without a decimal point.
std::string _code_text(const Value& v) {
  if (v.is_real() && v.as_real() == static_cast<double>(static_cast<int64_t>(v.as_real())))
    return std::to_string(static_cast<int64_t>(v.as_real()));
  return v.to_text();
}

std::string _blank_resolution(const std::string& col) {
  return "'" + col +
         "' column includes null values. The operation will continue but these rows will be "
         "dropped/ignored.";
}

bool _contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

const Value* _blank_fill_of(const std::string& col) {
  for (const auto& [name, fill] : BLANK_EXEMPT)
    if (name == col) return &fill;
  return nullptr;
}

bool _has_duplicates(const Column& col) {
  if (col.dtype() == Dtype::Int) {
    // An integer column holds only integers: a set of plain numbers is smaller and faster.
    absl::flat_hash_set<int64_t> ints;
    ints.reserve(col.size());
    for (const Value& v : col.cells())
      if (!ints.insert(v.as_int()).second) return true;
    return false;
  }
  ValueSetHash seen;
  seen.reserve(col.size());
  for (const Value& v : col.cells())
    if (!seen.insert(v).second) return true;
  return false;
}

// Whether the column holds a boolean cell. A TRUE or FALSE typed into a workbook is no number
// (reading it as one would give 1 or 0), so such a column is never converted to numbers.
bool _has_boolean(const Column& col) {
  return col.dtype() == Dtype::Bool || std::any_of(col.cells().begin(), col.cells().end(),
                                                   [](const Value& v) { return v.is_bool(); });
}

// Whether a range check accepts a cell; a check that fails on the cell does not accept it.
bool _accepts(const BoundsCheck& check, const Value& v) {
  try {
    return check(v);
  } catch (...) {
    return false;
  }
}

// A number cell as a double.
double _as_double(const Value& v) {
  return v.is_real() ? v.as_real() : static_cast<double>(v.as_int());
}

// Membership of a cell in a column's allowed codes with value equality (1.0 equals 1, a text
// only the same text, a boolean no number, missing nothing): numeric codes are few and scanned,
// texts are hashed.
class CodeMatcher {
 public:
  explicit CodeMatcher(const ValueSet& rules) {
    for (const auto& [code, label] : rules.labels) {
      if (code.is_number())
        numbers_.push_back(code.number());
      else if (code.is_text())
        texts_.insert(code.id());
      else if (!code.is_missing())
        others_.push_back(code);
    }
  }

  bool matches(const Value& v) const {
    switch (v.kind()) {
      case Value::Kind::Missing:
        return false;
      case Value::Kind::Int:
      case Value::Kind::Real: {
        double d = _as_double(v);
        for (double code : numbers_)
          if (d == code) return true;
        return false;
      }
      case Value::Kind::Text:
        return texts_.contains(v.id());
      default:
        return std::find(others_.begin(), others_.end(), v) != others_.end();
    }
  }

 private:
  std::vector<double> numbers_;
  absl::flat_hash_set<TextId> texts_;
  std::vector<Value> others_;
};

// The distinct cells of `col` that are neither an allowed code nor accepted by the range check,
// in order of first appearance; all missing cells count as one value. The rows of all invalid
// cells go to `rows`, ascending.
std::vector<Value> _invalid_values(const Column& col, const ValueSet& rules,
                                   std::vector<uint32_t>& rows) {
  CodeMatcher allowed(rules);
  // A fixed range tests number cells directly; other cells go through the check.
  const bool fixed_range = rules.alt && rules.alt->kind == BoundsKind::Static;
  const double lower = fixed_range ? rules.alt->lower.number() : 0;
  const double upper = fixed_range ? rules.alt->upper.number() : 0;
  std::vector<Value> out;
  ValueSetHash seen;
  for (size_t r = 0; r < col.size(); ++r) {
    const Value& v = col[r];
    if (v.is_real() && !std::isfinite(v.as_real())) {
      // An infinity is never a code or an amount; it is reported by its text ("inf", "-inf"),
      // which the report files can carry where a number could not.
      Value shown(v.to_text());
      rows.push_back(static_cast<uint32_t>(r));
      if (seen.insert(shown).second) out.push_back(shown);
      continue;
    }
    // A boolean is neither a code nor an amount, whatever number it is stored as.
    if (!v.is_bool()) {
      if (allowed.matches(v)) continue;
      if (fixed_range && v.is_number()) {
        double x = _as_double(v);
        if (lower <= x && x <= upper) continue;
      } else if (rules.alt && _accepts(*rules.alt, v)) {
        continue;
      }
    }
    rows.push_back(static_cast<uint32_t>(r));
    if (seen.insert(v).second) out.push_back(v);
  }
  return out;
}

// Rows of the non-missing cells that do not read as numbers (booleans among them).
std::vector<uint32_t> _non_numeric_rows(const Column& col) {
  std::vector<uint32_t> out;
  for (size_t r = 0; r < col.size(); ++r)
    if (!col[r].is_missing() && (col[r].is_bool() || col[r].to_number().is_missing()))
      out.push_back(static_cast<uint32_t>(r));
  return out;
}

// Rows whose value occurs in more than one row; missing cells count as equal to one another.
// Empty rows are left out: their blank IDs are no students' IDs.
std::vector<uint32_t> _repeated_rows(const Column& col, const std::vector<bool>& empty_row) {
  absl::flat_hash_map<Value, uint32_t, ValueHash, ValueKeyEq> counts;
  counts.reserve(col.size());
  for (size_t r = 0; r < col.size(); ++r)
    if (!empty_row[r]) ++counts[col[r]];
  std::vector<uint32_t> out;
  for (size_t r = 0; r < col.size(); ++r)
    if (!empty_row[r] && counts.find(col[r])->second > 1) out.push_back(static_cast<uint32_t>(r));
  return out;
}

bool _is_white_space(const Value& v) {
  if (!v.is_text()) return false;
  for (char c : v.as_text())
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// Per table row, whether no cell of it holds anything but white space. A row holding only a
// stray space is a row to delete as much as a blank one is.
std::vector<bool> _empty_rows(const Table& df) {
  std::vector<bool> empty(df.num_rows(), true);
  for (size_t j = 0; j < df.num_cols(); ++j) {
    const Column& col = df.col(j);
    for (size_t r = 0; r < col.size(); ++r)
      if (empty[r] && !col[r].is_missing() && !_is_white_space(col[r])) empty[r] = false;
  }
  return empty;
}

// The empty rows as one finding, and the blank cells of them taken out of the other findings
// (a cell the checks read as a value, such as a stray space, stays listed); findings left
// without cells go.
void _fold_empty_rows(const std::vector<bool>& empty_row, std::vector<ValueFinding>& findings) {
  std::vector<uint32_t> rows;
  for (size_t r = 0; r < empty_row.size(); ++r)
    if (empty_row[r]) rows.push_back(static_cast<uint32_t>(r));
  if (rows.empty()) return;
  std::erase_if(findings, [&](ValueFinding& f) {
    if (f.kind != FindingKind::BlankValue && f.kind != FindingKind::BlankFilled) return false;
    std::erase_if(f.rows, [&](uint32_t r) { return empty_row[r]; });
    return f.rows.empty();
  });
  findings.insert(findings.begin(), {FindingKind::EmptyRows, ALL_COLUMNS, EMPTY_ROWS_FINDING,
                                     EMPTY_ROWS_TO_DO, "", std::move(rows)});
}

void _check_student_ids(Table& df, const std::vector<bool>& empty_row, std::vector<ReviewRow>& rows,
                        std::vector<ValueFinding>& findings) {
  if (!df.has(STU_ID)) {
    rows.push_back({STU_ID, ST_MISSING, std::monostate{}, RES_MISSING, ""});
    findings.push_back({FindingKind::MissingColumn, STU_ID, ST_MISSING, RES_MISSING, "", {}});
    return;
  }
  Column& ids = df.col(STU_ID);
  // A numeric column is checked where it is; only a converted one replaces the column.
  if (ids.dtype() != Dtype::Int && ids.dtype() != Dtype::Real) {
    std::optional<Column> numeric = _has_boolean(ids) ? std::nullopt : Column::from_numbers(ids);
    if (!numeric) {
      rows.push_back({STU_ID, ST_NON_NUMERIC_ID, std::string(), RES_NON_NUMERIC_ID, ""});
      findings.push_back({FindingKind::NonNumericId, STU_ID, ST_NON_NUMERIC_ID, RES_NON_NUMERIC_ID,
                          ID_ALLOWED, _non_numeric_rows(ids)});
      return;
    }
    ids = std::move(*numeric);
  }
  if (_has_duplicates(ids)) {
    rows.push_back({STU_ID, ST_DUPLICATE_ID, std::string("Duplicates"), RES_DUPLICATE_ID, ""});
    std::vector<uint32_t> repeated = _repeated_rows(ids, empty_row);
    if (!repeated.empty())
      findings.push_back({FindingKind::DuplicateId, STU_ID, ST_DUPLICATE_ID, RES_DUPLICATE_ID,
                          ID_ALLOWED, std::move(repeated)});
  }
}

// The findings of the cells of `rows` that a column does not accept: one of the blank cells
// (unless `blanks_too` is false) and one of the others, each when it has cells.
void _located_invalid(const std::string& name, const Column& col, const ValueSet& rules,
                      std::vector<uint32_t> rows, bool blanks_too,
                      std::vector<ValueFinding>& findings) {
  std::vector<uint32_t> blank;
  std::erase_if(rows, [&](uint32_t r) {
    if (!col[r].is_missing()) return false;
    blank.push_back(r);
    return true;
  });
  if (blanks_too && !blank.empty())
    findings.push_back({FindingKind::BlankValue, name, ST_INVALID, RES_INVALID, allowed_text(rules),
                        std::move(blank)});
  if (!rows.empty())
    findings.push_back({rules.alt ? FindingKind::OutOfRange : FindingKind::InvalidValue, name,
                        ST_INVALID, RES_INVALID, allowed_text(rules), std::move(rows)});
}

void _check_column(Table& df, const std::string& name, const ValueSet& rules,
                   std::vector<ReviewRow>& rows, OrderedMap<std::string, Value>& blank_fill,
                   std::vector<ValueFinding>& findings) {
  if (!df.has(name)) {
    rows.push_back({name, ST_MISSING, std::monostate{}, RES_MISSING, ""});
    findings.push_back({FindingKind::MissingColumn, name, ST_MISSING, RES_MISSING, "", {}});
    return;
  }
  if (!_contains(NUMERIC_EXEMPT, name) && df.col(name).dtype() == Dtype::Object &&
      !_has_boolean(df.col(name)))
    if (auto numeric = Column::from_numbers(df.col(name))) df.set(name, std::move(*numeric));

  std::vector<uint32_t> bad_rows;
  NormalizedInvalid invalid =
      detail::normalize_invalid_values(_invalid_values(df.col(name), rules, bad_rows));
  if (invalid.reported.empty()) {
    rows.push_back({name, ST_PASSED, std::monostate{}, RES_PASSED, ""});
    return;
  }
  const Value* fill = _blank_fill_of(name);
  if (!fill) {
    rows.push_back({name, ST_INVALID, std::move(invalid.reported), RES_INVALID, ""});
    _located_invalid(name, df.col(name), rules, std::move(bad_rows), true, findings);
    return;
  }
  if (!invalid.non_missing.empty()) {
    // The blanks of this column are neither reported nor filled: only the other cells count.
    rows.push_back({name, ST_INVALID, std::move(invalid.non_missing), RES_INVALID, ""});
    _located_invalid(name, df.col(name), rules, std::move(bad_rows), false, findings);
    return;
  }
  rows.push_back(
      {name, ST_PASSED, std::vector<Value>{Value(BLANKS_MARKER)}, _blank_resolution(name), ""});
  findings.push_back({FindingKind::BlankFilled, name,
                      "Blank cells filled with " + _code_text(*fill) + " (note)",
                      _blank_resolution(name), allowed_text(rules), std::move(bad_rows)});
  blank_fill.insert_or_assign(name, *fill);
  df.col(name).fill_missing(*fill);
}

}  // namespace

namespace detail {
NormalizedInvalid normalize_invalid_values(const std::vector<Value>& values) {
  NormalizedInvalid out;
  for (const Value& v : values) {
    if (v.is_missing())
      out.has_missing = true;
    else
      out.non_missing.push_back(v);
  }
  out.reported = out.non_missing;
  if (out.has_missing) out.reported.emplace_back(BLANKS_MARKER);
  return out;
}
}  // namespace detail

WorksheetCheck check_worksheet_schema_and_values(
    Table df, const OrderedMap<std::string, ValueSet>& rules_dict, bool empty_df) {
  WorksheetCheck out;
  out.validated = std::move(df);
  if (empty_df) {
    out.rows.push_back({ALL_COLUMNS, ST_EMPTY, std::monostate{}, RES_EMPTY, ""});
    out.findings.push_back({FindingKind::EmptyWorksheet, ALL_COLUMNS, ST_EMPTY, RES_EMPTY, "", {}});
    return out;
  }
  const std::vector<bool> empty_row = _empty_rows(out.validated);
  _check_student_ids(out.validated, empty_row, out.rows, out.findings);
  for (const auto& [name, rules] : rules_dict)
    _check_column(out.validated, name, rules, out.rows, out.blank_fill, out.findings);
  for (const std::string& name : out.validated.names())
    if (name != STU_ID && !rules_dict.contains(name)) {
      out.rows.push_back({name, ST_UNEXPECTED, std::monostate{}, RES_UNEXPECTED, ""});
      out.findings.push_back({FindingKind::UnexpectedColumn,
                              name,
                              ST_UNEXPECTED,
                              RES_UNEXPECTED,
                              UNEXPECTED_ALLOWED,
                              {}});
    }
  _fold_empty_rows(empty_row, out.findings);
  return out;
}

ReviewDecision review_summary(const ReviewFile& review_file) {
  std::set<std::string> statuses;
  for (const ReviewRow& row : review_file) statuses.insert(row.status);
  if (statuses == std::set<std::string>{ST_PASSED})
    return {true, "Passed values and formatting checks. Continue?"};
  bool only_passed_or_warning = !statuses.empty();
  for (const std::string& s : statuses)
    only_passed_or_warning = only_passed_or_warning && (s == ST_PASSED || s == ST_WARNING);
  if (only_passed_or_warning && statuses.count(ST_WARNING))
    return {true,
            "The dataset included invalid/unknown CIP codes. Please review. If you continue, rows "
            "with invalid CIP codes will be dropped. Continue?"};
  throw ValidationError(
      "We have encountered value/formatting errors in your dataset. Please review the error "
      "report, correct the errors, then re-upload.");
}

std::string review_file_json(const ReviewFile& review_file) {
  std::vector<JsonNode> records;
  records.reserve(review_file.size());
  for (const ReviewRow& row : review_file) {
    JsonNode invalid;
    if (const auto* text = std::get_if<std::string>(&row.invalid_values)) {
      invalid = JsonNode(*text);
    } else if (const auto* list = std::get_if<std::vector<Value>>(&row.invalid_values)) {
      std::vector<JsonNode> items(list->begin(), list->end());
      invalid = JsonNode::list(std::move(items));
    }
    records.push_back(JsonNode::object({{"Column", row.column},
                                        {"Status", row.status},
                                        {"Invalid Values", std::move(invalid)},
                                        {"Resolution", row.resolution},
                                        {"dataset", row.dataset}}));
  }
  return json_records(JsonNode::list(std::move(records)));
}

}  // namespace vorn
