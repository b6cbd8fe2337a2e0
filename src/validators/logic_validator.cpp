/*
 * Checks the business rules over the cohort tables. run_business_rules flattens the rule table
 * into one work unit for each dataset, driver column and driver value whose dataset has rules and
 * whose table has the driver column. It runs the units in parallel, with each unit writing only
 * its own slot, then joins the slots in unit order, so the output does not depend on the thread
 * count. The second overload adds the summary table, and review_business_rules turns any violation
 * into a LogicError.
 */
#include "validators/logic_validator.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>

#include "core/errors.hpp"
#include "core/parallel.hpp"

namespace vorn {
namespace {

bool _is_any(const Value& driver_value) {
  return driver_value.is_text() && driver_value.as_text() == ANY_ROW;
}

// Rows of `driver` selected by `driver_value`: every row for "any", else the rows whose cell
// equals the value (a missing cell equals nothing).
std::vector<char> _driver_rows(const Column& driver, const Value& driver_value) {
  // Every row starts as selected, so the "any" case returns without a scan.
  std::vector<char> selected(driver.size(), 1);
  if (_is_any(driver_value)) return selected;
  for (size_t r = 0; r < driver.size(); ++r) selected[r] = driver[r] == driver_value;
  return selected;
}

// Per row, whether the dependent column meets the requirement.
std::vector<bool> _passes(const Requirement& req, const Column& dependent, const Table& table) {
  // A bounds requirement is evaluated on the whole column; the table is passed so that a cross
  // bound can read its other column. In the codes path, a cell passes when it equals any code, so
  // an empty code list fails every row.
  if (req.is_bounds()) return (*req.bounds)(dependent, &table);
  std::vector<bool> ok(dependent.size(), false);
  for (size_t r = 0; r < dependent.size(); ++r) {
    const Value& cell = dependent[r];
    ok[r] = std::any_of(req.codes.begin(), req.codes.end(),
                        [&](const Value& code) { return cell == code; });
  }
  return ok;
}

std::string _message(const Rule& rule, const std::string& driver_col, const Value& driver_val) {
  // Without a message of its own, a rule reads, for example, "Rule for adm_stat=0".
  if (rule.msg) return *rule.msg;
  return "Rule for " + driver_col + "=" + driver_val.to_text();
}

}  // namespace

std::vector<Violation> run_business_rules(const TableMap& datasets, const LogicRules& rules,
                                          size_t threads) {
  // Each rule (a driver column's value in a dataset, with its dependent columns) is checked on
  // its own, on up to `threads` threads, and the violations taken in dataset and rule order.
  struct Unit {
    // The pointers point into `datasets` and `rules`, which outlive the parallel run.
    const std::string* dataset;
    const Table* table;
    const std::string* driver_col;
    const Value* driver_val;
    const Rule* rule;
  };
  std::vector<Unit> units;
  for (const auto& [dataset, table] : datasets) {
    // A dataset without rules, or a table lacking the driver column, yields no units.
    if (!rules.contains(dataset)) continue;
    for (const auto& [driver_col, by_value] : rules.at(dataset)) {
      if (!table.has(driver_col)) continue;
      for (const auto& [driver_val, rule] : by_value)
        units.push_back({&dataset, &table, &driver_col, &driver_val, &rule});
    }
  }
  std::vector<std::vector<Violation>> found(units.size());
  // Unit i writes only found[i], so the threads share no output.
  run_parallel_or_throw(units.size(), threads, [&](size_t i) {
    const Unit& u = units[i];
    const Table& table = *u.table;
    std::vector<char> selected = _driver_rows(table.col(*u.driver_col), *u.driver_val);
    for (const auto& [dep_col, req] : u.rule->dependents) {
      // A dependent column that the table lacks is skipped without a violation.
      if (!table.has(dep_col)) continue;
      std::vector<bool> ok = _passes(req, table.col(dep_col), table);
      Violation v;
      // A row violates the rule only when the driver selects it and the dependent fails.
      for (size_t r = 0; r < ok.size(); ++r)
        if (selected[r] && !ok[r]) v.row_indices.push_back(r);
      if (v.row_indices.empty()) continue;
      v.dataset = *u.dataset;
      v.driver_column = *u.driver_col;
      v.driver_value = *u.driver_val;
      v.dependent_column = dep_col;
      v.message = _message(*u.rule, *u.driver_col, *u.driver_val);
      v.num_violations = v.row_indices.size();
      found[i].push_back(std::move(v));
    }
  });
  std::vector<Violation> out;
  // Joining in unit order keeps the datasets in order, then the rules within each.
  for (auto& violations : found)
    out.insert(out.end(), std::make_move_iterator(violations.begin()),
               std::make_move_iterator(violations.end()));
  return out;
}

BusinessRuleResults run_business_rules(const TableMap& datasets, bool summarize,
                                       const LogicRules& rules, size_t threads) {
  BusinessRuleResults res;
  res.violations = run_business_rules(datasets, rules, threads);
  if (summarize) res.summary = detail::summarize_violations(res.violations);
  return res;
}

namespace detail {
Table summarize_violations(const std::vector<Violation>& violations) {
  // Ordered by (Driver, Dependent, Rule) compared as byte strings.
  std::map<std::tuple<std::string, std::string, std::string>, int64_t> merged;
  // Violations with the same driver, dependent and message sum across datasets: counts of 3 and 4
  // give one row of 7.
  for (const Violation& v : violations)
    merged[{v.driver_column, v.dependent_column, v.message}] +=
        static_cast<int64_t>(v.num_violations);
  // Pointers to the map's keys avoid copying strings; the map is not changed after this.
  std::vector<std::pair<const std::tuple<std::string, std::string, std::string>*, int64_t>> rows;
  rows.reserve(merged.size());
  for (const auto& [key, count] : merged) rows.emplace_back(&key, count);
  // A stable sort on the count alone keeps the map's ascending key order among ties.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  std::vector<Value> driver, dependent, rule, count;
  for (const auto& [key, n] : rows) {
    driver.emplace_back(std::get<0>(*key));
    dependent.emplace_back(std::get<1>(*key));
    rule.emplace_back(std::get<2>(*key));
    count.push_back(Value::integer(n));
  }
  Table summary;
  summary.set("Driver", Column(std::move(driver), Dtype::Object));
  summary.set("Dependent", Column(std::move(dependent), Dtype::Object));
  summary.set("Rule", Column(std::move(rule), Dtype::Object));
  summary.set("Violations", Column(std::move(count), Dtype::Int));
  return summary;
}
}  // namespace detail

std::pair<bool, std::string> review_business_rules(const std::vector<Violation>& violations) {
  // A single violating row is enough to fail.
  if (!violations.empty()) throw LogicError(BUSINESS_RULES_FAILED);
  return {true, BUSINESS_RULES_PASSED};
}

}  // namespace vorn
