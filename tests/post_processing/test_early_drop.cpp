// Count rows that the output drops by their keys alone are left out as the aggregate tables are
// built. The tables, and the level tables merged from them, must be exactly those of the whole
// tables pruned: the same rows and cells, and the column types the rows left out would have given.
#include <gtest/gtest.h>

#include "../aggregator/synthetic_lookups.hpp"
#include "aggregator/aggregation_engine.hpp"
#include "constants/output_schema.hpp"
#include "post_processing/merger.hpp"
#include "post_processing/pruning.hpp"
#include "table_fixtures.hpp"

namespace vorn {
namespace {

using testing::M;
using testing::make_table;

const TablePruneConditions& _conditions() {
  return CONDITIONS.at("agg_data");
}

EarlyDrop _early() {
  return {condition_columns(_conditions()),
          [](const Table& keys) { return pruned_rows(keys, _conditions()); }};
}

// Same column names, types and cells (kind and value: 9 and 9.0 differ).
void _expect_same(const Table& actual, const Table& expected, const std::string& what) {
  ASSERT_EQ(actual.names(), expected.names()) << what;
  ASSERT_EQ(actual.num_rows(), expected.num_rows()) << what;
  for (size_t c = 0; c < actual.num_cols(); ++c) {
    const Column& a = actual.col(c);
    const Column& e = expected.col(c);
    EXPECT_EQ(a.dtype(), e.dtype()) << what << " " << actual.name(c);
    int bad = 0;
    for (size_t r = 0; r < a.size() && bad < 3; ++r)
      if (a[r].kind() != e[r].kind() || !a[r].same_key(e[r])) {
        ++bad;
        ADD_FAILURE() << what << " " << actual.name(c) << " row " << r << ": " << a[r].to_text()
                      << " vs " << e[r].to_text();
      }
  }
}

// A whole aggregate table split as the early drop splits it: the rows `conditions` keep, and
// what the others held (their keys as texts, the columns with a missing cell among them).
std::pair<Table, ElidedRows> _elide(const Table& whole, const TablePruneConditions& conditions) {
  const std::vector<char> dropped = pruned_rows(whole, conditions);
  ElidedRows left;
  for (const auto& k : KEY_COLS)
    if (whole.has(k)) left.key_names.push_back(k);
  Table kept;
  for (size_t c = 0; c < whole.num_cols(); ++c) {
    const Column& col = whole.col(c);
    std::vector<Value> cells;
    bool missing = false;
    for (size_t r = 0; r < col.size(); ++r)
      if (!dropped[r])
        cells.push_back(col[r]);
      else
        missing = missing || col[r].is_missing();
    kept.set(whole.name(c), Column(std::move(cells), col.dtype()));
    const std::string& name = whole.name(c);
    const bool key =
        std::find(left.key_names.begin(), left.key_names.end(), name) != left.key_names.end();
    if (missing && !key && name != "dataset") left.missing_in.push_back(name);
  }
  for (size_t r = 0; r < whole.num_rows(); ++r) {
    if (!dropped[r]) continue;
    ++left.rows;
    for (const auto& k : left.key_names) left.keys.push_back(whole.col(k)[r].id());
  }
  return {std::move(kept), std::move(left)};
}

struct Case {
  const char* name;
  size_t students;
  uint32_t seed;
  bool blank_sex;
  bool enr_fewer_scores;  // enr_GRAdm's tasks without the MCAT quintiles: its template differs
};

TEST(EarlyDrop, TablesAndLevelMergeMatchTheWholeTablesPruned) {
  const Case cases[] = {
      {"typical", 400, 5, false, false},
      {"sparse: most cells missing", 3, 11, true, false},
      {"graduate datasets with different templates", 60, 3, false, true},
  };
  for (const Case& c : cases) {
    TableMap lookups = testing::synthetic_lookups(c.students, c.seed, c.blank_sex);
    BlankStatus bs;
    if (c.blank_sex)
      for (const char* t : {"UGAdm", "UGComp", "GRAdm", "GRComp"}) bs[t]["sex"] = Value(-103);
    AggregationMap map = aggregation_map(bs);
    if (c.enr_fewer_scores)
      for (auto& [domain, tasks] : map.at("enr_GRAdm"))
        for (auto& [task, def] : tasks)
          if (def.subgroups) def.subgroups->erase("mcat_score_5");
    TableMap again = lookups;
    const TableMap whole = run_aggregation(lookups, map);
    ElidedMap elided;
    const TableMap built = run_aggregation(again, map, _early(), elided);

    ASSERT_EQ(built.keys(), whole.keys()) << c.name;
    for (const auto& [name, table] : whole) {
      const std::string what = std::string(c.name) + " " + name;
      auto [kept, left] = _elide(table, _conditions());
      _expect_same(built.at(name), kept, what);
      ASSERT_EQ(elided.contains(name), left.rows > 0) << what;
      if (left.rows == 0) continue;
      const ElidedRows& e = elided.at(name);
      EXPECT_EQ(e.rows, left.rows) << what;
      EXPECT_EQ(e.key_names, left.key_names) << what;
      EXPECT_TRUE(e.keys == left.keys) << what;
      EXPECT_EQ(e.missing_in, left.missing_in) << what;
    }
    ASSERT_TRUE(elided.contains("GRAdm") && elided.contains("enr_GRAdm")) << c.name;
    EXPECT_EQ(elided.at("GRAdm").keys != elided.at("enr_GRAdm").keys, c.enr_fewer_scores) << c.name;

    _expect_same(
        merge_all_levels(built, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, &_conditions(), &elided),
        merge_all_levels(whole, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, &_conditions()),
        std::string(c.name) + " merged");
  }
}

TEST(EarlyDrop, ColumnsKeepTheTypeTheRowsLeftOutGiveThem) {
  // Two students, one per field and score: every kept row (overall, by field, by score) has a
  // count, while two of the four rows by field and score, left out, have none. The whole column
  // is Real (its missing cells), and so are the kept rows: 1.0, not 1.
  Table t;
  t.set("field", Column({Value("A"), Value("B")}));
  t.set("gre_score_5", Column::infer({Value(1), Value(2)}));
  t.set("v", Column::infer({Value(1), Value(1)}));
  AggTaskDef def;
  def.fixed = FixedSpec{{"field", ValueList{Value("A"), Value("B")}}};
  def.subgroups =
      SubgroupSpec{{"gre_score_5", SubgroupDef{ValueList{Value(1), Value(2)}, false, {}}}};
  AggregationMap map;
  map["GRAdm"]["D"].insert_or_assign(AggTask{"v", "GRAdm", AggFunc::Count}, def);
  TableMap lookups{{"GRAdm", t}};
  TableMap again = lookups;
  const Table whole = run_aggregation(lookups, map).at("GRAdm");
  ElidedMap elided;
  const Table built = run_aggregation(again, map, _early(), elided).at("GRAdm");
  auto [kept, left] = _elide(whole, _conditions());
  _expect_same(built, kept, "built");
  EXPECT_EQ(built.num_rows(), 5u);
  EXPECT_EQ(built.col("v_count").dtype(), Dtype::Real);
  EXPECT_EQ(elided.at("GRAdm").rows, 4u);
  EXPECT_EQ(elided.at("GRAdm").missing_in, std::vector<std::string>{"v_count"});
}

// A count table of one dataset: rows of (field, subgroup_variable, subgroup_value, metric), the
// other dimensions "Overall", the label the subgroup value (missing for "?").
Table _counts(const std::string& dataset, const std::string& metric,
              const std::vector<std::tuple<const char*, const char*, const char*, Value>>& rows) {
  std::vector<Value> ds, field, sv, val, label, m, overall;
  for (const auto& [f, s, v, x] : rows) {
    ds.emplace_back(dataset);
    field.emplace_back(f);
    sv.emplace_back(s);
    val.emplace_back(v);
    label.push_back(std::string_view(v) == "?" ? M : Value(v));
    m.push_back(x);
    overall.emplace_back("Overall");
  }
  return make_table({{"dataset", ds},
                     {"race_eth", overall},
                     {"sex", overall},
                     {"field", field},
                     {"credlevel", overall},
                     {"subgroup_variable", sv},
                     {"subgroup_value", val},
                     {"subgroup_value_label", label},
                     {metric, m}});
}

TEST(EarlyDrop, LevelMergeOfKeptRowsMatchesTheWholeTablesPruned) {
  // gre_score_5 rows are kept with field "Overall" only. What the rows left out decide: the
  // level table's rows (a key only they hold is a gap in every other dataset) and the types of
  // the columns where they alone hold a missing cell.
  using Rows = std::vector<std::tuple<const char*, const char*, const char*, Value>>;
  const Value one(1);
  struct MergeCase {
    const char* name;
    Rows adm, enr;
  };
  const MergeCase cases[] = {
      {"left-out keys differ, kept keys the same",
       {{"Overall", "Overall", "Overall", one}, {"A", "gre_score_5", "1", one}},
       {{"Overall", "Overall", "Overall", one}, {"B", "gre_score_5", "1", one}}},
      {"the only missing cells are left out",
       {{"Overall", "Overall", "Overall", one}, {"A", "gre_score_5", "1", M}},
       {{"Overall", "Overall", "Overall", one}, {"A", "gre_score_5", "1", Value("x")}}},
      {"a missing label left out",
       {{"Overall", "Overall", "Overall", one}, {"A", "gre_score_5", "?", one}},
       {{"Overall", "Overall", "Overall", one}}},
      {"every row of a dataset left out",
       {{"A", "gre_score_5", "1", one}},
       {{"Overall", "Overall", "Overall", one}, {"A", "gre_score_5", "2", one}}},
      {"one dataset, its gap left out",
       {{"Overall", "Overall", "Overall", one}, {"A", "gre_score_5", "1", M}},
       {}},
  };
  for (const MergeCase& c : cases) {
    TableMap whole;
    whole.insert_or_assign("GRAdm", _counts("GRAdm", "applied_count", c.adm));
    if (!c.enr.empty())
      whole.insert_or_assign("enr_GRAdm", _counts("enr_GRAdm", "enr_count", c.enr));
    TableMap built;
    ElidedMap elided;
    for (const auto& [name, table] : whole) {
      auto [kept, left] = _elide(table, _conditions());
      built.insert_or_assign(name, std::move(kept));
      if (left.rows > 0) elided.insert_or_assign(name, std::move(left));
    }
    _expect_same(
        merge_all_levels(built, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, &_conditions(), &elided),
        merge_all_levels(whole, MERGE_MAP, KEY_COLS, ALL_FIXED_DIMS, &_conditions()), c.name);
  }
}

}  // namespace
}  // namespace vorn
