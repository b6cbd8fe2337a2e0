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
  if (std::isinf(x)) return x > 0 ? "any amount" : "-any amount";
  if (x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<int64_t>(x));
  return Value::real(x).to_text();
}

std::string _code_text(const Value& code) {
  if (code.is_real()) return _number_text(code.as_real());
  return code.to_text();
}

// Cuts a text to at most `max` bytes on a UTF-8 character boundary, marking the cut.
std::string _shortened(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max - 3;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

std::string _range_text(const BoundsCheck& check) {
  if (check.kind != BoundsKind::Static || !check.lower.is_number() || !check.upper.is_number())
    return "";
  double lo = check.lower.number(), hi = check.upper.number();
  if (std::isinf(hi)) return "a number from " + _number_text(lo) + " up";
  return "a number from " + _number_text(lo) + " to " + _number_text(hi);
}

}  // namespace

int64_t SheetGeometry::sheet_col(std::string_view name) const {
  auto it = std::find(columns.begin(), columns.end(), name);
  if (it == columns.end()) return -1;
  return static_cast<int64_t>(first_col) + (it - columns.begin());
}

bool is_note(FindingKind kind) {
  return kind == FindingKind::BlankFilled;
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
    if (!codes.empty() && codes.size() + item.size() + 2 > MAX_ALLOWED_CHARS) break;
    codes += (codes.empty() ? "" : "; ") + item;
    ++listed;
  }
  if (listed < rules.labels.size())
    codes += "; ... (" + std::to_string(rules.labels.size()) + " codes in all)";
  std::string range = rules.alt ? _range_text(*rules.alt) : "";
  if (range.empty()) return codes;
  if (codes.empty()) return range;
  return range + ", or " + codes;
}

std::vector<RuleFinding> locate_violations(const std::vector<Violation>& violations,
                                           const LogicRules& rules) {
  std::vector<RuleFinding> out;
  out.reserve(violations.size());
  for (const Violation& v : violations) {
    RuleFinding f;
    f.dataset = v.dataset;
    f.driver_column = v.driver_column;
    f.driver_value = v.driver_value;
    f.dependent_column = v.dependent_column;
    f.rule = v.message;
    f.rows.assign(v.row_indices.begin(), v.row_indices.end());
    // The awarded column of a received-exceeds-awarded check is its upper bound column.
    auto ds = rules.find(v.dataset);
    if (ds != rules.end()) {
      auto drv = ds->second.find(v.driver_column);
      if (drv != ds->second.end()) {
        auto rule = drv->second.find(v.driver_value);
        if (rule != drv->second.end()) {
          auto dep = rule->second.dependents.find(v.dependent_column);
          if (dep != rule->second.dependents.end() && dep->second.bounds &&
              dep->second.bounds->kind == BoundsKind::Cross && dep->second.bounds->upper.is_text())
            f.awarded_column = dep->second.bounds->upper.as_text();
        }
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace vorn
