/*
 * Tests for build_report, mostly through build_one, which puts a single TableSpec into a one-tab
 * specification and returns the built entry or nullopt. The checks cover row and column labels,
 * cell values, entries that are left out and the console lines they print, and the one-row error
 * tables that replace failed entries. Several cases use specs taken from review_report() and
 * change only their filters, so the data rows reach them. The last tests check the shape of
 * review_report itself and the tab list that report_tabs derives from sheet names.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "constants/review_report/index_spex.hpp"
#include "constants/review_report/review_report.hpp"
#include "post_processing/ir_report/build_report.hpp"
#include "post_processing/ir_report/review_workbook.hpp"

namespace vorn {
namespace {

using Row = std::vector<Value>;

// Builds the table column by column, reading each row by position, so every row needs at least
// names.size() cells.
Table make_table(const std::vector<std::string>& names, const std::vector<Row>& rows) {
  Table t;
  for (size_t c = 0; c < names.size(); ++c) {
    std::vector<Value> cells;
    for (const auto& r : rows) cells.push_back(r[c]);
    t.set(names[c], Column(std::move(cells)));
  }
  return t;
}

std::vector<Value> texts(std::initializer_list<const char*> l) {
  std::vector<Value> out;
  for (const char* s : l) out.emplace_back(s);
  return out;
}

// Builds one entry of a one-tab specification; nullopt when the entry is left out.
std::optional<ReportItem> build_one(const Table& df, const TableSpec& spec, std::string* console) {
  // The entry is stored as "t" in tab "UG Admission Freqs", which build_report keeps for source
  // tab "UGAdm"; `console` receives everything build_report printed, replacing what it held.
  TabSpec tab;
  tab["tab_title"] = std::string("Title");
  tab["t"] = spec;
  ReportSpec rs;
  rs["UG Admission Freqs"] = tab;
  std::ostringstream out;
  Report r = build_report(df, rs, {"meta", "UGAdm"}, out);
  if (console) *console = out.str();
  const ReportTab& result = r.at("UG Admission Freqs");
  auto it = result.find("t");
  // An absent key means build_report left the entry out.
  if (it == result.end()) return std::nullopt;
  // std::get throws if the entry "t" holds anything but a ReportItem.
  return std::get<ReportItem>(it->second);
}

std::vector<std::string> col_texts(const ReportTable& t, size_t level) {
  std::vector<std::string> out;
  // `level` picks one line of the multi-level column labels; missing labels show as "<nan>".
  for (const auto& l : t.col_labels)
    out.push_back(l[level].is_missing() ? "<nan>" : l[level].to_text());
  return out;
}

std::vector<std::string> row_texts(const ReportTable& t) {
  std::vector<std::string> out;
  for (const auto& l : t.row_labels) out.push_back(l.to_text());
  return out;
}

// A final table of race by sex counts.
Table race_sex_table() {
  // The GR row of 99s lies outside every "level" UG filter below, so a 99 in any result would show
  // a filter not applied.
  return make_table(
      {"level", "race_eth", "sex", "subgroup_variable", "applied_count", "adm_stat_count"},
      {{"UG", "Overall", "Overall", "Overall", 10, 6},
       {"UG", "Overall", "Male", "Overall", 4, 2},
       {"UG", "Overall", "Female", "Overall", 6, 4},
       {"UG", "Asian", "Overall", "Overall", 3, 1},
       {"UG", "Asian", "Male", "Overall", 1, 0},
       {"UG", "Asian", "Female", "Overall", 2, 1},
       {"GR", "Overall", "Overall", "Overall", 99, 99}});
}

TableSpec race_excerpt() {
  TableSpec s;
  s.description = "Count of Applicants by Race/Ethnicity";
  s.type = ReportTableType::Excerpt;
  s.filters = {{"level", texts({"UG"})}, {"sex", texts({"Overall"})}, {"race_eth", std::nullopt}};
  s.tab_cols = {{"race_eth", "Race/ethnicity"}, {"applied_count", "Applicants"}};
  // The index name is the header race_eth gets in tab_cols, and its value list sets the row order.
  s.index_params = IndexParams{"Race/ethnicity", texts({"Overall", "White", "Asian"}), {}};
  return s;
}

TEST(BuildReport, ExcerptRowOrderAddsMissingRowsAndDropsUnlisted) {
  // Filtering to UG and sex Overall leaves Overall 10 and Asian 3; White has no data, so its row
  // is added empty, Asian moves to third, and race_eth becomes the index, leaving Applicants as
  // the only column.
  auto item = build_one(race_sex_table(), race_excerpt(), nullptr);
  ASSERT_TRUE(item);
  const ReportTable& t = item->table;
  EXPECT_EQ(row_texts(t), (std::vector<std::string>{"Overall", "White", "Asian"}));
  EXPECT_EQ(col_texts(t, 0), (std::vector<std::string>{"Applicants"}));
  EXPECT_EQ(t.at(0, 0), Value(10));
  EXPECT_TRUE(t.at(1, 0).is_missing());
  EXPECT_EQ(t.at(2, 0), Value(3));
}

TEST(BuildReport, OmittedEntriesAndTheirConsoleLines) {
  std::string console;
  TableSpec missing_col = race_excerpt();
  missing_col.tab_cols.emplace_back("comp_150_count", "Yes");
  // comp_150_count is not a column of the table, so the entry is dropped and one console line
  // names its description.
  EXPECT_FALSE(build_one(race_sex_table(), missing_col, &console));
  EXPECT_EQ(console,
            "One or more source columns for Count of Applicants by Race/Ethnicity was missing; "
            "this table will not be created.\n");

  TableSpec empty_filter = race_excerpt();
  // An empty value list for a filter drops the entry without printing anything.
  empty_filter.filters.emplace_back("subgroup_variable", std::vector<Value>{});
  EXPECT_FALSE(build_one(race_sex_table(), empty_filter, &console));
  EXPECT_EQ(console, "");
}

TEST(BuildReport, UnexpectedFailuresBecomeErrorTables) {
  const char* unexpected = "Could not prepare table due to an unexpected error.";
  std::vector<TableSpec> cases;
  TableSpec bad_filter = race_excerpt();
  // Four failures: a filter on an unknown column, an index name matching no header, repeated row
  // labels, and a column order pairing on a pivot.
  bad_filter.filters.emplace_back("no_such_column", texts({"x"}));
  cases.push_back(bad_filter);
  TableSpec bad_index = race_excerpt();
  bad_index.index_params->name = "Not a header";
  cases.push_back(bad_index);
  TableSpec duplicate_rows = race_excerpt();
  // Without the sex filter, the UG rows give the race labels Overall and Asian three times each.
  duplicate_rows.filters = {{"level", texts({"UG"})}};  // race labels repeat across sexes
  cases.push_back(duplicate_rows);
  TableSpec bad_pair = race_excerpt();
  bad_pair.type = ReportTableType::Pivot;
  bad_pair.tab_cols = {{"race_eth", "r"}, {"sex", "s"}, {"applied_count", "Applicants"}};
  bad_pair.filters = {{"level", texts({"UG"})}};
  bad_pair.pivot_columns = PivotSpec{"race_eth", {"sex"}, PivotValues::Single, {"applied_count"}};
  bad_pair.column_order = {ColumnOrder{0, {}, std::make_pair("sex", "race_eth")}};
  cases.push_back(bad_pair);
  for (const auto& spec : cases) {
    std::string console;
    auto item = build_one(race_sex_table(), spec, &console);
    ASSERT_TRUE(item);
    EXPECT_EQ(console, "Failed to build table 't'\n");
    EXPECT_EQ(item->description, spec.description);
    ASSERT_EQ(item->table.num_rows(), 1u);
    // Each failure becomes a one-row table with a "Detail" column holding the generic text, and
    // keeps the spec's description.
    EXPECT_EQ(item->table.row_labels[0], Value("Could not prepare table"));
    EXPECT_EQ(col_texts(item->table, 0), std::vector<std::string>{"Detail"});
    EXPECT_EQ(item->table.at(0, 0), Value(unexpected));
  }
}

TEST(BuildReport, TransposedExcerptWithRowOrder) {
  TableSpec s;
  s.description = "Count of Applicants by Admission Status";
  s.type = ReportTableType::Excerpt;
  s.transpose = true;
  // These filters leave only the UG, Overall, Overall row: 10 applied and 6 admitted.
  s.filters = {
      {"level", texts({"UG"})}, {"race_eth", texts({"Overall"})}, {"sex", texts({"Overall"})}};
  s.tab_cols = {{"applied_count", "Overall"}, {"adm_stat_count", "Admitted"}};
  // Transposed, the two tab_cols labels become row labels and the one column, 0, is renamed
  // Applicants; so row 1, Admitted, holds 6, and "Not admitted" has no data.
  s.columns = {{Value::integer(0), "Applicants"}};
  s.index_params = IndexParams{"", texts({"Overall", "Admitted", "Not admitted"}), {}};
  auto item = build_one(race_sex_table(), s, nullptr);
  ASSERT_TRUE(item);
  EXPECT_EQ(row_texts(item->table),
            (std::vector<std::string>{"Overall", "Admitted", "Not admitted"}));
  EXPECT_EQ(col_texts(item->table, 0), std::vector<std::string>{"Applicants"});
  EXPECT_EQ(item->table.at(1, 0), Value(6));
  EXPECT_TRUE(item->table.at(2, 0).is_missing());
}

Table aid_row() {
  return make_table({"level", "enr_stat_count", "needaid_award_count", "not_needaid_award_count",
                     "unk_needaid_award_count", "needaid_award_mean"},
                    {{"UG", 83, 23, 48, 12, Value(13055.0)}});
}

TEST(BuildReport, PivotExcerptPlacesTheMeanBesideItsCount) {
  const TabSpec& tab = review_report().at("UG Admission Freqs");
  // A shipped spec is used with only its filters replaced, so aid_row's single UG row passes.
  const TableSpec& spec = std::get<TableSpec>(tab.at("needaid_award"));
  TableSpec s = spec;
  s.filters = {{"level", texts({"UG"})}};
  auto item = build_one(aid_row(), s, nullptr);
  ASSERT_TRUE(item);
  const ReportTable& t = item->table;
  EXPECT_EQ(row_texts(t), (std::vector<std::string>{
                              "Overall", "Awarded need-based institutional grant aid",
                              "Not awarded need-based institutional grant aid", "Unknown"}));
  EXPECT_EQ(col_texts(t, 0),
            (std::vector<std::string>{"Enrollees (FT/FT)", "Average amount awarded"}));
  // Row 1 holds the awarded count 23 with its mean beside it; the Overall and Unknown rows have no
  // mean.
  EXPECT_EQ(t.at(1, 0), Value(23));
  EXPECT_EQ(t.at(1, 1), Value(13055.0));
  EXPECT_TRUE(t.at(0, 1).is_missing());
  EXPECT_TRUE(t.at(3, 1).is_missing());

  // Giving the third column the second's label makes two counts share a pivot key, so the entry
  // becomes the pivot error text.
  s.tab_cols[2].second = s.tab_cols[1].second;  // two counts under one label
  item = build_one(aid_row(), s, nullptr);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->table.at(0, 0),
            Value("Could not pivot: Duplicate index columns. (This may be a result of too few "
                  "cases in the student-level data.)"));
}

// Race by sex by bin rows for the three-level count tables.
Table bins_table(const std::vector<std::pair<std::string, std::string>>& bins) {
  // Rows run over 2 races x 3 sexes x the bins; the counts share one running number, since a
  // braced list evaluates left to right, so ++n and both n are equal: three bins give 18 rows
  // numbered 1 to 18.
  std::vector<Row> rows;
  int n = 0;
  for (const char* race : {"Overall", "Asian"})
    for (const char* sex : {"Overall", "Male", "Female"})
      for (const auto& [code, label] : bins)
        rows.push_back({"UG", race, sex, "Overall", "Overall", "Family income band", Value(code),
                        Value(label), ++n, n, n});
  return make_table(
      {"level", "race_eth", "sex", "field", "credlevel", "subgroup_variable", "subgroup_value",
       "subgroup_value_label", "applied_count", "adm_stat_count", "enr_stat_count"},
      rows);
}

TEST(BuildReport, ThreeLevelPivotOrdersEveryLevel) {
  const TableSpec& b = std::get<TableSpec>(review_report().at("UG Admissions Summary").at("B"));
  // The bins are given in code order 2, -1, 1 and must come out as -1, 1, 2.
  Table df = bins_table({{"2", "$30,001-$58,000"}, {"-1", "Unknown"}, {"1", "$0-$30,000"}});
  auto item = build_one(df, b, nullptr);
  ASSERT_TRUE(item);
  const ReportTable& t = item->table;
  ASSERT_EQ(t.levels(), 3u);
  // 3 counts x 2 sexes present (Not provided absent adds nothing) x ... Overall sex too.
  ASSERT_EQ(t.num_cols(), 3u * 3u * 3u);
  EXPECT_EQ(col_texts(t, 0)[0], "Applicants");
  EXPECT_EQ(col_texts(t, 0)[9], "Admitted");
  EXPECT_EQ(col_texts(t, 1)[0], "Male");
  EXPECT_EQ(col_texts(t, 1)[3], "Female");
  EXPECT_EQ(col_texts(t, 1)[6], "Overall");
  std::vector<std::string> level2 = col_texts(t, 2);
  std::vector<std::string> bins(level2.begin(), level2.begin() + 3);
  EXPECT_EQ(bins, (std::vector<std::string>{"Unknown", "$0-$30,000", "$30,001-$58,000"}));
  // The ten rows come from the spec's race list, not the data: Overall is row 0, Asian row 4, and
  // row 1 has no data.
  EXPECT_EQ(t.num_rows(), 10u);
  EXPECT_EQ(row_texts(t)[0], "Overall");
  EXPECT_EQ(row_texts(t)[4], "Asian");
  EXPECT_TRUE(t.at(1, 0).is_missing());  // U.S. Nonresident: no data
}

TEST(BuildReport, EligibilityComparesExactly) {
  const TableSpec& d1 = std::get<TableSpec>(review_report().at("UG Admissions Summary").at("D.1"));
  TableSpec s = d1;
  s.filters = {{"level", texts({"UG"})}};
  // Six bins but two quintiles share a range label: four distinct labels besides Unknown.
  Table shared = bins_table({{"-1", "Unknown"},
                             {"1", "1.0-2.0"},
                             {"2", "2.0-3.0"},
                             {"3", "2.0-3.0"},
                             {"4", "3.0-3.5"},
                             {"5", "3.5-4.0"}});
  // Two codes sharing the "2.0-3.0" label leave too few distinct labels, so the entry becomes this
  // message.
  auto item = build_one(shared, s, nullptr);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->table.at(0, 0),
            Value("There were not enough unique quintile bins to create this table."));
  Table codes =
      bins_table({{"-1", "Unknown"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}});
  // With six distinct labels the same spec builds its three-level table.
  item = build_one(codes, s, nullptr);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->table.levels(), 3u);

  // The text "-1" is not excluded by the number -1.
  TableSpec numeric = s;
  // Excluding the number -1 matches none of the text codes, so the check passes; excluding the
  // text "-1" drops one of the six codes and the entry gives "too few" instead.
  numeric.enforce_min = {EnforceMin{"subgroup_value", 6, {Value(-1)}, "too few"}};
  item = build_one(codes, numeric, nullptr);
  EXPECT_EQ(item->table.levels(), 3u);
  numeric.enforce_min = {EnforceMin{"subgroup_value", 6, {Value("-1")}, "too few"}};
  item = build_one(codes, numeric, nullptr);
  EXPECT_EQ(item->table.at(0, 0), Value("too few"));
  // An unknown column gives its own message naming the column, not the generic failure text.
  numeric.enforce_min = {EnforceMin{"nope", 1, {}, "x"}};
  item = build_one(codes, numeric, nullptr);
  EXPECT_EQ(item->table.at(0, 0), Value("Eligibility check failed: column 'nope' not found."));
}

TEST(BuildReport, PivotDuplicateKeysGiveThePivotErrorTable) {
  const TableSpec& m = std::get<TableSpec>(review_report().at("UG Admissions Summary").at("M"));
  Table df = make_table(
      {"level", "race_eth", "sex", "field", "credlevel", "subgroup_variable", "gpa_yr1_mean"},
      {{"UG", "Overall", "Male", "Overall", "Overall", "Overall", 3.25},
       {"UG", "Overall", "Male", "Overall", "Overall", "Overall", 3.5}});
  auto item = build_one(df, m, nullptr);
  ASSERT_TRUE(item);
  // This message differs from the needaid one above, so the pivot error text comes from each spec.
  EXPECT_EQ(item->table.at(0, 0),
            Value("Could not pivot: Duplicate index columns. (This may occur when there are "
                  "relatively few student records, or unique values, for a given variable."));
}

TEST(BuildReport, OneLevelPivotShowsEverySexColumn) {
  const TableSpec& m = std::get<TableSpec>(review_report().at("UG Admissions Summary").at("M"));
  Table df = make_table(
      {"level", "race_eth", "sex", "field", "credlevel", "subgroup_variable", "gpa_yr1_mean"},
      {{"UG", "Overall", "Male", "Overall", "Overall", "Overall", 3.25},
       {"UG", "Overall", "Overall", "Overall", "Overall", "Overall", 3.5}});
  // Female and Not provided have no rows, yet each still gets a column, in the spec's order.
  auto item = build_one(df, m, nullptr);
  ASSERT_TRUE(item);
  EXPECT_EQ(col_texts(item->table, 0),
            (std::vector<std::string>{"Male", "Female", "Not provided", "Overall"}));
  EXPECT_EQ(item->table.at(0, 0), Value(3.25));
  EXPECT_TRUE(item->table.at(0, 2).is_missing());
}

TEST(BuildReport, TabsFollowTheirSources) {
  ReportSpec spec;
  TabSpec meta;
  meta["tab_title"] = std::string("Analysis Metadata");
  spec["meta"] = meta;
  // "meta" is placed first; the review tabs follow in their own order.
  for (const auto& [tab, tab_spec] : review_report()) spec.insert_or_assign(tab, tab_spec);
  std::ostringstream out;
  // Only tabs whose source is listed are built, even from an empty table.
  Report only_meta = build_report(Table(), spec, {"meta"}, out);
  EXPECT_EQ(only_meta.keys(), std::vector<std::string>{"meta"});
  Report gr = build_report(Table(), spec, {"meta", "GRAdm"}, out);
  EXPECT_EQ(gr.keys(),
            (std::vector<std::string>{"meta", "GR Admission Freqs", "GR Admissions Summary"}));
  // Tabs whose tables all dropped out keep their texts; the reference table stays.
  Table no_rows = make_table(
      {"level", "race_eth", "sex", "field", "credlevel", "subgroup_variable", "subgroup_value"},
      {});
  // With headers but no rows, every table of GR Admission Freqs drops out, leaving its texts and
  // cip_map.
  gr = build_report(no_rows, spec, {"meta", "GRAdm"}, out);
  const ReportTab& freqs = gr.at("GR Admission Freqs");
  EXPECT_EQ(freqs.keys(), (std::vector<std::string>{"tab_title", "tab_description", "cip_map"}));
  // Every tab named in detail::source_tabs must exist in the specification.
  for (const auto& [tab, src] : detail::source_tabs()) EXPECT_TRUE(spec.contains(tab));
}

TEST(ReviewReport, TabsAndEntriesInOrder) {
  const ReportSpec& spec = review_report();
  EXPECT_EQ(spec.keys(), (std::vector<std::string>{
                             "UG Admission Freqs", "UG Admissions Summary", "UG Completers Freqs",
                             "UG Completers Summary", "GR Admission Freqs", "GR Admissions Summary",
                             "GR Completers Freqs", "GR Completers Summary"}));
  std::vector<size_t> tables;
  for (const auto& [tab, tab_spec] : spec) {
    EXPECT_EQ(tab_spec.keys()[0], "tab_title");
    EXPECT_EQ(tab_spec.keys()[1], "tab_description");
    tables.push_back(tab_spec.size() - 2);
  }
  // Counts of entries per tab, leaving out title and description.
  EXPECT_EQ(tables, (std::vector<size_t>{26, 17, 3, 1, 15, 18, 3, 1}));
  EXPECT_EQ(spec.at("GR Admissions Summary").keys()[2], "Y.1");
  EXPECT_EQ(spec.at("UG Admissions Summary").keys()[11], "C");
  EXPECT_EQ(index_spex().at("quintiles").rename.size(), 6u);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(ReviewWorkbook, ReportTabsCutTheYearSuffix) {
  // The year suffix after the underscore is cut, and "meta" always comes first, even with no
  // sheets.
  EXPECT_EQ(detail::report_tabs({"GRAdm_2324", "UGAdm_2324"}),
            (std::vector<std::string>{"meta", "GRAdm", "UGAdm"}));
  EXPECT_EQ(detail::report_tabs({}), std::vector<std::string>{"meta"});
}

}  // namespace
}  // namespace vorn
