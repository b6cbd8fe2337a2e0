/*
 * Turns the results of the value checks and the business rules into located findings in plain
 * words. The helpers at the top render numbers, codes, fixed ranges and shortened labels as a
 * person reads them. plain_finding maps each FindingKind to words through a fixed table.
 * allowed_text sums up what a codebook column accepts within a length cap. locate_violations
 * copies each Violation into a RuleFinding, finds the Requirement it broke in the rule table, and
 * derives the finding's words and awarded column from it.
 */
#include "validators/findings.hpp"

#include <algorithm>
#include <cmath>

#include "validators/logic_validator.hpp"

namespace vorn {
namespace {

// Longest "Allowed" text before the list of codes is cut short.
const size_t MAX_ALLOWED_CHARS = 240;
// Longest label of one code.
const size_t MAX_LABEL_CHARS = 40;

// A number as a person reads it: whole numbers without a decimal point.
std::string _number_text(double x) {
  // An infinite bound reads as "any amount", with a minus sign when it is negative.
  if (std::isinf(x)) return x > 0 ? "any amount" : "-any amount";
  // Whole numbers below 1e15 in size go through int64_t, so 3.0 prints as "3"; fractions, larger
  // numbers and NaN (which never equals its trunc) use the value's own text.
  if (x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<int64_t>(x));
  return Value::real(x).to_text();
}

std::string _code_text(const Value& code) {
  // Only real codes need the whole-number form; integers and texts already print as they are.
  if (code.is_real()) return _number_text(code.as_real());
  return code.to_text();
}

// Cuts a text to at most `max` bytes on a UTF-8 character boundary, marking the cut.
std::string _shortened(const std::string& text, size_t max) {
  // Subtracting 3 leaves room for the dots: with max 40, at most 37 bytes are kept plus "...".
  // Stepping back over continuation bytes (10xxxxxx) keeps a multi-byte character from being cut
  // in half.
  if (text.size() <= max) return text;
  size_t end = max - 3;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

std::string _range_text(const BoundsCheck& check) {
  // Only a fixed range with numeric bounds has words; a cross-column bound gives the empty text,
  // which callers read as "no range".
  if (check.kind != BoundsKind::Static || !check.lower.is_number() || !check.upper.is_number())
    return "";
  double lo = check.lower.number(), hi = check.upper.number();
  // An infinite upper bound means no upper limit: lower 0 and upper infinity give "a number from 0
  // up".
  if (std::isinf(hi)) return "a number from " + _number_text(lo) + " up";
  return "a number from " + _number_text(lo) + " to " + _number_text(hi);
}

// The plain words of each kind of value finding: for any cell, and for a blank cell.
struct PlainWords {
  FindingKind kind;
  const char* words;
  const char* blank_words;
};
// plain_finding searches this table linearly. For a blank cell, an invalid or out-of-range value
// reads as a required blank.
const PlainWords PLAIN_WORDS[] = {
    {FindingKind::InvalidValue, "Not a code of this year", "Blank, a value is required"},
    {FindingKind::OutOfRange, "Not in the allowed range", "Blank, a value is required"},
    {FindingKind::BlankValue, "Blank, a value is required", "Blank, a value is required"},
    {FindingKind::BlankFilled, "Blank, filled with -103 (note)", "Blank, filled with -103 (note)"},
    {FindingKind::NonNumericId, "Student ID not a number", "Student ID not a number"},
    {FindingKind::DuplicateId, "Student ID repeated", "Blank student ID, repeated"},
    {FindingKind::UnexpectedColumn, "Unexpected column", "Unexpected column"},
    {FindingKind::MissingColumn, "Column missing", "Column missing"},
    {FindingKind::EmptyWorksheet, "Sheet empty", "Sheet empty"},
    {FindingKind::EmptyRows, "Empty rows", "Empty rows"},
};

// What a rule asks of its dependent column, in plain words, where `where` names the driver
// ("where adm_stat = 0", or nothing for a rule on every row).
std::string _rule_words(const Requirement* req, const std::string& where) {
  // A cross bound gets fixed wording, whatever codes the requirement also lists.
  if (req && req->bounds && req->bounds->kind == BoundsKind::Cross)
    return "Received more than awarded";
  std::string must;
  if (req && req->bounds) must = _range_text(*req->bounds);
  // Codes join with commas and a final "or": codes 1, 2 and 3 give "1, 2 or 3".
  if (req && !req->codes.empty()) {
    for (size_t k = 0; k < req->codes.size(); ++k)
      must += (k == 0                       ? ""
               : k + 1 == req->codes.size() ? " or "
                                            : ", ") +
              _code_text(req->codes[k]);
  }
  // With neither a fixed range nor codes, nothing is allowed under the driver, for example "Not
  // allowed where adm_stat = 0".
  if (must.empty()) return "Not allowed" + (where.empty() ? std::string() : " " + where);
  return "Must be " + must + (where.empty() ? std::string() : " " + where);
}

// The requirement a violation broke, from the rule table; null when the table lacks it.
const Requirement* _requirement(const Violation& v, const LogicRules& rules) {
  // Each of the four lookups returns null at its first miss, so an unmatched violation still gets
  // words from _rule_words.
  auto ds = rules.find(v.dataset);
  if (ds == rules.end()) return nullptr;
  auto drv = ds->second.find(v.driver_column);
  if (drv == ds->second.end()) return nullptr;
  auto rule = drv->second.find(v.driver_value);
  if (rule == drv->second.end()) return nullptr;
  auto dep = rule->second.dependents.find(v.dependent_column);
  return dep == rule->second.dependents.end() ? nullptr : &dep->second;
}

}  // namespace

int64_t SheetGeometry::sheet_col(std::string_view name) const {
  auto it = std::find(columns.begin(), columns.end(), name);
  if (it == columns.end()) return -1;
  // Example: with first_col 1, the column at index 2 is sheet column 3. With repeated names, the
  // first one wins.
  return static_cast<int64_t>(first_col) + (it - columns.begin());
}

bool is_note(FindingKind kind) {
  return kind == FindingKind::BlankFilled;
}

std::string_view plain_finding(FindingKind kind, bool blank) {
  // A kind missing from the table gives the empty text.
  for (const PlainWords& p : PLAIN_WORDS)
    if (p.kind == kind) return blank ? p.blank_words : p.words;
  return "";
}

std::vector<std::pair<uint32_t, uint32_t>> row_blocks(const std::vector<uint32_t>& rows) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  // Rows must come in ascending order. Rows 4, 5, 6 and 9 give the blocks (4, 6) and (9, 9).
  for (uint32_t r : rows) {
    if (!out.empty() && out.back().second + 1 == r)
      out.back().second = r;
    else
      out.emplace_back(r, r);
  }
  return out;
}

std::string empty_rows_text(uint32_t first_sheet_row, uint32_t last_sheet_row) {
  if (first_sheet_row == last_sheet_row)
    return "Empty row " + std::to_string(first_sheet_row) + ": delete it, or fill in the student";
  return "Empty rows " + std::to_string(first_sheet_row) + "-" + std::to_string(last_sheet_row) +
         ": delete them, or fill in the students";
}

std::string cell_text(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Missing:
      return "";
    case Value::Kind::Bool:
      // A boolean is read through its integer payload.
      return v.as_int() ? "TRUE" : "FALSE";
    case Value::Kind::Real:
      // A non-finite real keeps the value's own text, because _number_text would show an infinity
      // as "any amount".
      return std::isfinite(v.as_real()) ? _number_text(v.as_real()) : v.to_text();
    case Value::Kind::Text:
      return v.as_text();
    default:
      return v.to_text();
  }
}

const SheetFindings* Findings::sheet_of(std::string_view dataset) const {
  for (const SheetFindings& s : sheets)
    if (s.dataset == dataset) return &s;
  return nullptr;
}

std::string allowed_text(const ValueSet& rules) {
  std::string codes;
  size_t listed = 0;
  for (const auto& [code, label] : rules.labels) {
    std::string item = _code_text(code);
    if (!label.empty()) item += " " + _shortened(label, MAX_LABEL_CHARS);
    // The first item is always taken, however long. A later item stops the list once it and its ";
    // " separator would pass 240 characters.
    if (!codes.empty() && codes.size() + item.size() + 2 > MAX_ALLOWED_CHARS) break;
    codes += (codes.empty() ? "" : "; ") + item;
    ++listed;
  }
  // When the list was cut, the total is added: 12 codes with 8 listed end in "; ... (12 codes in
  // all)".
  if (listed < rules.labels.size())
    codes += "; ... (" + std::to_string(rules.labels.size()) + " codes in all)";
  std::string range = rules.alt ? _range_text(*rules.alt) : "";
  if (range.empty()) return codes;
  if (codes.empty()) return range;
  // The range comes first: "a number from 0 to 99, or 1 Yes; 2 No".
  return range + ", or " + codes;
}

std::vector<RuleFinding> locate_violations(const std::vector<Violation>& violations,
                                           const LogicRules& rules) {
  std::vector<RuleFinding> out;
  // One finding per violation, in the violations' order.
  out.reserve(violations.size());
  for (const Violation& v : violations) {
    RuleFinding f;
    f.dataset = v.dataset;
    f.driver_column = v.driver_column;
    f.driver_value = v.driver_value;
    f.dependent_column = v.dependent_column;
    f.rule = v.message;
    // The size_t row indices are narrowed to uint32_t.
    f.rows.assign(v.row_indices.begin(), v.row_indices.end());
    const Requirement* req = _requirement(v, rules);
    // The awarded column of a received-exceeds-awarded check is its upper bound column.
    if (req && req->bounds && req->bounds->kind == BoundsKind::Cross &&
        req->bounds->upper.is_text())
      f.awarded_column = req->bounds->upper.as_text();
    // A rule on ANY_ROW applies to every row, so its words carry no "where" clause.
    const bool every_row = v.driver_value.is_text() && v.driver_value.as_text() == ANY_ROW;
    f.finding = _rule_words(
        req, every_row ? "" : "where " + v.driver_column + " = " + _code_text(v.driver_value));
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace vorn
