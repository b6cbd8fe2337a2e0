// Synthetic analysis datasets shaped like the derived ones, for engine tests and benchmarks.
#pragma once

#include <random>
#include <string>

#include "constants/aggregation_map.hpp"
#include "core/table.hpp"
#include "core/types.hpp"

namespace vorn::testing {

// `rows` students per dataset for UGAdm, enr_UGAdm, UGComp, GRAdm, enr_GRAdm and GRComp: the
// dimension and bin columns of the derived datasets and every task variable of the task table,
// with status codes, zeros, gaps, whole and fractional amounts.
inline TableMap synthetic_lookups(size_t rows, uint32_t seed = 7, bool blank_sex = false) {
  // Seeded from `seed`, so the same rows, seed and blank_sex always produce the same tables; pick
  // maps each draw into [0, n) by modulus.
  std::mt19937 rng(seed);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::vector<std::string> fields = {"Arts and Humanities",
                                           "Education",
                                           "Public Service",
                                           "Agriculture-Consumer Services-Trades",
                                           "Business",
                                           "Other Social Sciences",
                                           "Economics and Political Science",
                                           "STEM",
                                           "Health",
                                           "Law"};
  // Credential and bin codes are text because the composite subgroup tuples below are built from
  // text parts.
  const std::vector<std::string> creds = {"68", "7", "17", "18", "19", "99"};
  const std::vector<std::string> bins = {"-1", "1", "2", "3", "4", "5"};
  TableMap out;
  AggregationMap map = aggregation_map();
  for (const auto& [tab, domains] : map) {
    // The tab kind is read from its name: GRAdm and enr_GRAdm get field and credlevel, GRComp gets
    // neither, and every tab without "Comp" also gets fam_incm.
    const bool grad = tab.find("GR") != std::string::npos;
    const bool comp = tab.find("Comp") != std::string::npos;
    Table t;
    std::vector<Value> race(rows), sex(rows), field(rows), cred(rows), inc(rows);
    for (size_t r = 0; r < rows; ++r) {
      // race_eth is -1 about one time in ten, otherwise a code from 1 to 8.
      race[r] = Value(pick(10) == 0 ? -1 : static_cast<int>(1 + pick(8)));
      // With blank_sex, s ranges over 0..2 and 2 becomes -103, the code blank sex cells are filled
      // with; otherwise only 0 and 1 occur.
      int s = static_cast<int>(pick(blank_sex ? 3 : 2));
      sex[r] = Value(s == 2 ? -103 : s);
      // field and credlevel are drawn on every tab, even where they are not stored, because
      // composite subgroup cells read them row by row.
      field[r] = pick(12) == 0 ? Value(-99) : Value(fields[pick(fields.size())]);
      cred[r] = pick(15) == 0 ? Value(-99) : Value(creds[pick(creds.size())]);
      inc[r] = Value(pick(7) == 0 ? -1 : static_cast<int>(1 + pick(5)));
    }
    t.set("race_eth", Column::infer(race));
    t.set("sex", Column::infer(sex));
    if (grad && !comp) {
      t.set("field", Column(field));
      t.set("credlevel", Column(cred));
    }
    if (!comp) t.set("fam_incm", Column::infer(inc));
    // Subgroup columns of the tab's tasks.
    for (const auto& [domain, tasks] : domains)
      for (const auto& [key, def] : tasks) {
        if (!def.subgroups) continue;
        for (const auto& [sg, sdef] : *def.subgroups) {
          // A subgroup shared by several tasks is built once, from the first task that names it.
          if (t.has(sg)) continue;
          std::vector<Value> cells(rows);
          for (size_t r = 0; r < rows; ++r) {
            if (sg == "fam_incm") continue;
            // About one cell in six stays default-constructed.
            if (pick(6) == 0) continue;  // missing
            const std::string& b = bins[pick(bins.size())];
            if (!sdef.composite) {
              // Simple subgroups whose name ends in "_5" get one-element bin tuples; the others
              // get integers from -1 to 3.
              if (sg.size() > 2 && sg.substr(sg.size() - 2) == "_5")
                cells[r] = Value::tuple({b});
              else
                cells[r] = Value(static_cast<int>(pick(5)) - 1);  // includes -1 and unlisted 3
              continue;
            }
            // A composite cell is the bin followed by the row's field or credlevel text, one part
            // per constraint in order; any constraint other than "field" reads credlevel, and
            // numeric codes such as -99 enter as their text.
            std::vector<std::string> parts = {b};
            for (const auto& c : sdef.constraints) {
              const Value& v = c == "field" ? field[r] : cred[r];
              parts.push_back(v.is_text() ? v.as_text() : v.to_text());
            }
            cells[r] = Value::tuple(parts);
          }
          if (sg != "fam_incm") t.set(sg, Column(cells));
        }
      }
    // Task variables.
    for (const auto& [domain, tasks] : domains)
      for (const auto& [key, def] : tasks) {
        // A variable shared by several tasks, such as the count and the sum of one column, is
        // generated once.
        if (t.has(key.variable)) continue;
        std::vector<Value> cells(rows);
        // Count tasks without include_zero get 1 as their ordinary value; every other task gets
        // amounts from 0.00 to 3999.99.
        const bool real = key.func != AggFunc::Count || def.include_zero;
        for (size_t r = 0; r < rows; ++r) {
          // Each case below has a one-in-ten chance: -1, -3, zero or an empty cell, with the
          // remaining six in ten ordinary values.
          size_t k = pick(10);
          if (k == 0)
            cells[r] = Value(-1);
          else if (k == 1)
            cells[r] = Value(-3);
          else if (k == 2)
            cells[r] = Value(0);
          else if (k == 3)
            cells[r] = Value();
          else if (real)
            cells[r] = Value(static_cast<double>(pick(400000)) / 100.0);
          else
            cells[r] = Value(1);
        }
        t.set(key.variable, Column::infer(cells));
      }
    // Score columns of the admissions datasets.
    if (tab.find("Adm") != std::string::npos) {
      std::vector<const char*> scores = {"gre_score", "lsat_score", "mcat_score"};
      if (!grad)
        scores = {"secndry_gpa", "sat_ovrall", "sat_math", "sat_read",
                  "act_comp",    "act_math",   "act_eng"};
      for (const char* sc : scores) {
        std::vector<Value> cells(rows);
        for (size_t r = 0; r < rows; ++r) {
          // Each score is -1 or -3 with chance 1/12 each, otherwise an integer from 120 to 819.
          size_t k = pick(12);
          cells[r] = k == 0   ? Value(-1)
                     : k == 1 ? Value(-3)
                              : Value(static_cast<int>(120 + pick(700)));
        }
        t.set(sc, Column::infer(cells));
      }
    }
    // Tabs are inserted in aggregation_map's order, which the fast/reference test relies on for
    // the key order of the results.
    out.insert_or_assign(tab, std::move(t));
  }
  return out;
}

}  // namespace vorn::testing
