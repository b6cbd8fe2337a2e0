/*
 * Tests transform_datasets, which runs each cohort's computed-column definitions on the raw tables
 * and returns the derived tables and the quantile-bin maps. Each admissions cohort (UGAdm, GRAdm)
 * is followed by an enrolled subset named with "enr_", while completer cohorts get only their own
 * table. The fixtures hold six undergraduate and five graduate applicants whose codes (-1, -3 and
 * others) drive the recodes, aid totals, graduation flags and score bins checked here. Later tests
 * drop input columns to show which definitions are skipped, and compare runs on several threads
 * with a one-thread run.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "constants/computed_cols.hpp"
#include "pre_processing/transform_datasets.hpp"

namespace vorn {
namespace {

using Cells = std::vector<Value>;
// A default Value is a missing cell.
const Value NA;

struct TraceCapture {
  std::ostringstream out;
  TraceCapture() { detail::set_trace_stream(&out); }
  ~TraceCapture() { detail::set_trace_stream(nullptr); }
  std::string text() const { return out.str(); }
};

std::vector<MappingSet> cip_sets() {
  OrderedMap<std::string, std::string> cip = {{"99.99", "Not provided"},
                                              {"22.01", "Law"},
                                              {"51.00", "Health"},
                                              {"11.01", "STEM"},
                                              {"22.00", "Law"}};
  return build_mapping_sets(cip);
}

// Adds a column whose dtype is inferred from its cells.
void add(Table& t, const std::string& name, Cells cells) {
  t.set(name, Column::infer(std::move(cells)));
}

// Six undergraduate applicants of the 2019-20 layout; `drop` leaves columns out.
Table ug_adm(const std::vector<std::string>& drop = {}) {
  Table t;
  add(t, "stu_id", {1, 2, 3, 4, 5, 6});
  add(t, "race_eth", {1, 2, 7, 7, -1, 4});
  add(t, "sex", {0, 1, 1, 0, 1, 0});
  add(t, "adm_stat", {1, 1, 1, 1, 1, 0});
  add(t, "adm_proc", {1, 3, 3, 2, 3, -3});
  add(t, "enr_stat", {1, 1, 0, 1, 1, -3});
  add(t, "first_full", {1, 0, -3, 1, 1, -3});
  add(t, "ba_seek", {1, 1, -3, 1, 0, -3});
  add(t, "sat_math", {500, 600, 700, -1, 550, 650});
  add(t, "sat_read", {500, 600, 700, 800, 550, 650});
  add(t, "sat_ovrall", {1000, 1200, 1400, -1, 1100, 1300});
  add(t, "act_math", {20, 25, -1, 30, 22, -3});
  add(t, "act_eng", {20, 25, 28, 30, 22, 24});
  add(t, "act_comp", {20, 25, 28, 30, 22, 24});
  add(t, "secndry_gpa", {3.5, 3.9, 2.8, 4.0, -1, 3.1});
  add(t, "fam_incm", {1, 2, 3, 4, 5, -1});
  add(t, "fa_stat", {1, 0, -3, 1, 1, -1});
  add(t, "pell_elig", {1, 0, -3, 0, 1, -1});
  add(t, "parent_ed", {0, 1, -3, 1, 0, -1});
  add(t, "gpa_yr1", {3.2, 2.9, -3, 3.8, 2.5, -3});
  add(t, "remed_crs", {0, 1, -3, -1, 0, -3});
  add(t, "conted_crs", {1, 0, -3, 0, -1, -3});
  add(t, "tuit_fees", {30000, 30000, -3, 30000, 25000.5, -3});
  add(t, "needaid_award", {500, 0, -3, 0, 1000, -3});
  add(t, "needaid_recd", {400, 0, -3, 0, 1000, -3});
  add(t, "notneedaid_award", {-3, 100, -3, 0, 200, -3});
  add(t, "notneedaid_recd", {-3, 100, -3, 0, 0, -3});
  add(t, "lclstatfedaid_award", {-1, 0, -3, 0, 300, -3});
  add(t, "lclstatfedaid_recd", {-1, 0, -3, 0, -3, -3});
  add(t, "comp_date_m", {5, -3, -3, 6, -3, -3});
  add(t, "comp_date_d", {1, -3, -3, 2, -3, -3});
  add(t, "comp_date_y", {2023, -3, -3, 2024, -3, -3});
  add(t, "comp_100", {1, -3, -3, 0, -1, -3});
  add(t, "comp_150", {1, -3, -3, -5, 0, -3});
  for (const auto& name : drop) t.drop(name);
  return t;
}

// Five graduate applicants; `drop` leaves columns out.
Table gr_adm(const std::vector<std::string>& drop = {}) {
  Table t;
  add(t, "stu_id", {11, 12, 13, 14, 15});
  add(t, "race_eth", {1, 2, 7, 7, 4});
  add(t, "sex", {0, 1, -103, 0, 1});
  add(t, "adm_stat", {1, 1, 1, 1, 0});
  add(t, "enr_stat", {1, 1, 1, 0, -3});
  add(t, "full_time", {1, 1, 0, -3, -3});
  add(t, "degcert_seek", {8, 7, 6, 17, 99});
  add(t, "cip4", {"22.01", "22.00", "11.01", "22.01", "51.00"});
  add(t, "gre_score", {300, 310, 320, 330, -1});
  add(t, "lsat_score", {150, 160, 170, -3, -3});
  add(t, "mcat_score", {-3, -3, -3, -3, 500});
  add(t, "fam_incm", {1, 2, 3, 4, -1});
  add(t, "fa_stat", {1, 1, 1, 0, -3});
  add(t, "gpa_yr1", {3.5, 3.0, 3.9, -3, -3});
  add(t, "tuit_fees", {40000, 40000, 40000, -3, -3});
  add(t, "instaid_award", {100, 100, 100, 0, -3});
  add(t, "instaid_recd", {0, -1, 50, 0, -3});
  add(t, "lclstatfedaid_award", {-3, 200, 0, 0, -3});
  add(t, "lclstatfedaid_recd", {-3, 150, 0, 0, -3});
  for (const auto& name : drop) t.drop(name);
  return t;
}

Table completers() {
  Table t;
  add(t, "stu_id", {21, 22});
  add(t, "race_eth", {1, 2});
  add(t, "sex", {0, 1});
  add(t, "comp_gpa", {3.5, -1});
  return t;
}

void expect_cells(const Table& t, const std::string& name, const Cells& want) {
  ASSERT_TRUE(t.has(name)) << name;
  const Column& c = t.col(name);
  ASSERT_EQ(c.size(), want.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(c[i].same_key(want[i])) << name << " row " << i << ": " << c[i].to_text();
    EXPECT_EQ(c[i].kind(), want[i].kind()) << name << " row " << i;
  }
}

TEST(TransformDatasets, DerivesEveryCohortInOrder) {
  TableMap raw;
  raw.insert_or_assign("UGAdm", ug_adm());
  raw.insert_or_assign("UGComp", completers());
  raw.insert_or_assign("GRAdm", gr_adm());
  raw.insert_or_assign("GRComp", completers());
  const TableMap before = raw;
  TraceCapture trace;
  // Each admissions table is followed by its enr_ subset, and only admissions cohorts get bin
  // maps.
  DerivedDatasets out = transform_datasets(raw, cip_sets());

  EXPECT_EQ(out.df_lookups.keys(), (std::vector<std::string>{"UGAdm", "enr_UGAdm", "UGComp",
                                                             "GRAdm", "enr_GRAdm", "GRComp"}));
  EXPECT_EQ(out.bin_map.keys(), (std::vector<std::string>{"UGAdm", "GRAdm"}));
  // The input tables are unchanged.
  for (const auto& [name, t] : raw) EXPECT_EQ(t.names(), before.at(name).names()) << name;
  EXPECT_FALSE(raw.at("UGAdm").has("applied"));

  // Full datasets keep the schema's columns in order; the enrolled subsets keep rows whose
  // enrolment and first-time full-time (graduates: full-time) cells read "1".
  const Table& ug = out.df_lookups.at("UGAdm");
  EXPECT_EQ(ug.num_cols(), 28u);
  EXPECT_EQ(ug.name(0), "stu_id");
  EXPECT_EQ(ug.name(27), "act_comp");
  const Table& enr = out.df_lookups.at("enr_UGAdm");
  EXPECT_EQ(enr.num_cols(), 74u);
  // Students 1, 4 and 5 have enr_stat 1 and first_full 1. Student 2 has first_full 0, student 3
  // enr_stat 0, and student 6 codes -3.
  expect_cells(enr, "stu_id", {1, 4, 5});
  // Completer tables drop stu_id and put the 'completed' flag first.
  EXPECT_EQ(out.df_lookups.at("UGComp").names(),
            (std::vector<std::string>{"completed", "comp_gpa", "race_eth", "sex"}));
  expect_cells(out.df_lookups.at("UGComp"), "completed", {1, 1});
  // Students 11 and 12 are enrolled full-time; 13 is part-time.
  expect_cells(out.df_lookups.at("enr_GRAdm"), "stu_id", {11, 12});
  EXPECT_EQ(out.df_lookups.at("GRAdm").num_cols(), 29u);
  EXPECT_EQ(out.df_lookups.at("enr_GRAdm").num_cols(), 44u);

  // Flags and recodes of the full undergraduate dataset.
  expect_cells(ug, "applied", {1, 1, 1, 1, 1, 1});
  expect_cells(ug, "simp_enr_stat", {1, 1, 0, 1, 1, -99});
  // not_first_full swaps 1 and 0, and -3 becomes -99.
  expect_cells(ug, "not_first_full", {0, 1, -99, 0, 0, -99});
  EXPECT_EQ(ug.col("simp_enr_stat").dtype(), Dtype::Int);

  // Aid of the enrolled rows 1, 4, 5: not-applicable amounts count as 0 dollars.
  expect_cells(enr, "instaid_award_N", {1, -99, 1});
  // Institutional aid adds need and non-need aid. Student 1 has 500 and -3 (counted as 0), and
  // student 5 has 1000 and 200. Student 4's 0 and 0 total nothing, which gives a missing amount
  // and a -99 count.
  expect_cells(enr, "instaid_award", {500.0, NA, 1200.0});
  expect_cells(enr, "instaid_recd", {400.0, NA, 1000.0});
  expect_cells(enr, "instaid_recd_N", {1, -99, 1});
  expect_cells(enr, "totalaid_award_N", {1, -99, 1});
  // Adding local, state and federal aid: 500 with -1 stays 500, and 1200 with 300 is 1500.
  expect_cells(enr, "totalaid_award", {500.0, NA, 1500.0});
  expect_cells(enr, "totalaid_recd", {400.0, NA, 1000.0});
  expect_cells(enr, "totalaid_recd_N", {1, -99, 1});
  expect_cells(enr, "not_notneedaid_recd", {-99, 1, 1});
  expect_cells(enr, "unk_lclstatfedaid_recd", {1, -99, 1});
  expect_cells(enr, "needaid_recd_incl", {400.0, NA, 1000.0});
  // The _incl column keeps the raw codes -1 and -3 as reals, while student 4's 0 becomes missing.
  expect_cells(enr, "lclstatfedaid_recd_incl", {-1.0, NA, -3.0});
  EXPECT_EQ(enr.col("totalaid_award").dtype(), Dtype::Real);
  // Graduation cohort.
  expect_cells(enr, "revised_grad", {1, 1, -99});
  expect_cells(enr, "grad_exclude", {-99, 1, -99});
  // Student 4's comp_150 of -5 puts it in grad_exclude, leaving only student 1 in adjusted_grad.
  // Student 5, with ba_seek 0, is outside the revised cohort and is counted by not_ba_seek.
  expect_cells(enr, "adjusted_grad", {1, -99, -99});
  expect_cells(enr, "not_comp_100", {-99, -99, -99});
  expect_cells(enr, "unk_comp_100", {-99, -99, -99});
  expect_cells(enr, "not_ba_seek", {-99, -99, 1});

  // Score quintiles of all applicants.
  expect_cells(ug, "sat_math_5",
               {Value::tuple({"1"}), Value::tuple({"3"}), Value::tuple({"5"}), Value::tuple({"-1"}),
                Value::tuple({"2"}), Value::tuple({"4"})});
  const BinLabels& sat = out.bin_map.at("UGAdm").at("DEFAULT").at("sat_math_5");
  EXPECT_EQ(sat.at(Value("1")),
            "500\xE2\x80\x93"
            "540");
  EXPECT_EQ(sat.at(Value("-1")), "Unknown");
  // The GPAs 2.8, 3.1, 3.5, 3.9, 4.0 put the 80 percent cut at 3.9 + 0.2 × 0.1 = 3.92, written at
  // two decimals.
  EXPECT_EQ(out.bin_map.at("UGAdm").at("DEFAULT").at("secndry_gpa_5").at(Value("5")),
            "3.92\xE2\x80\x93"
            "4.0");

  // Graduate fields, credential levels and grouped bins.
  const Table& gr = out.df_lookups.at("GRAdm");
  expect_cells(gr, "field", {"Law", "Law", "STEM", "Law", "Health"});
  // credlevel is text taken from degcert_seek: 8 and 6 give "68", and 7, 17 and 99 keep their own
  // code.
  expect_cells(gr, "credlevel", {"68", "7", "68", "17", "99"});
  EXPECT_EQ(gr.col("field").dtype(), Dtype::Object);
  // Only the Law rows get LSAT bins. Scores 150 and 160 give cuts 150, 152, …, 160, the Law row
  // with -3 is 'Unknown', and the STEM and Health rows stay missing.
  expect_cells(gr, "lsat_score_5",
               {Value::tuple({"1"}), Value::tuple({"5"}), NA, Value::tuple({"-1"}), NA});
  expect_cells(gr, "lsat_field_5",
               {Value::tuple({"1", "Law"}), Value::tuple({"5", "Law"}), NA,
                Value::tuple({"-1", "Law"}), NA});
  // Each credential level holds one LSAT score: no bins.
  expect_cells(gr, "lsat_credlevel_5", {NA, NA, NA, NA, NA});
  // Level 68 holds GRE 300 and 320, so the cuts run 300, 304, 308, 312, 316, 320; the other levels
  // have one score each and stay missing.
  expect_cells(gr, "gre_credlevel_5",
               {Value::tuple({"1", "68"}), NA, Value::tuple({"5", "68"}), NA, NA});
  // Over the four valid GRE scores the cuts are 300, 306, 312, 318, 324, 330, so 310 lands in bin
  // 2 and 320 in bin 4.
  expect_cells(gr, "gre_score_5",
               {Value::tuple({"1"}), Value::tuple({"2"}), Value::tuple({"4"}), Value::tuple({"5"}),
                Value::tuple({"-1"})});
  const auto& gr_bins = out.bin_map.at("GRAdm").at("DEFAULT");
  EXPECT_EQ(gr_bins.at("gre_credlevel_5").size(), 5u);
  EXPECT_EQ(gr_bins.at("gre_credlevel_5").at(Value::tuple({"3", "68"})),
            "308\xE2\x80\x93"
            "312");
  EXPECT_TRUE(gr_bins.at("lsat_credlevel_5").empty());
  EXPECT_EQ(gr_bins.at("lsat_field_5").at(Value::tuple({"2", "Law"})),
            "152\xE2\x80\x93"
            "154");
  EXPECT_EQ(gr_bins.at("lsat_field_5").at(Value::tuple({"-1", "Law"})), "Unknown");
  // A single MCAT score has no spread and gives an empty label map.
  EXPECT_TRUE(gr_bins.at("mcat_score_5").empty());

  // Received-aid counts need a known, non-zero received amount.
  const Table& egr = out.df_lookups.at("enr_GRAdm");
  expect_cells(egr, "instaid_award", {100, 100});
  expect_cells(egr, "totalaid_award_N", {1, 1});
  // Student 11 received 0 institutional aid and -3 local aid, a total of 0.0, so it is not
  // counted.
  expect_cells(egr, "totalaid_recd_N", {-99, 1});
  expect_cells(egr, "totalaid_award", {100.0, 300.0});
  // Student 12's institutional received amount of -1 adds nothing, so the 150 comes from local aid
  // alone.
  expect_cells(egr, "totalaid_recd", {0.0, 150.0});
  expect_cells(egr, "instaid_recd_incl", {0.0, -1.0});
}

TEST(TransformDatasets, GraduateReceivedCountsNeedAReceivedAmount) {
  Table t = gr_adm();
  TraceCapture trace;
  apply_computed_columns(t, computed_cols(cip_sets()).at("GRAdm"));
  // award/received: 100/0, 100/-1, 100/50, 0/0, -3/-3
  expect_cells(t, "instaid_award_counts", {1, 1, 1, -99, -99});
  expect_cells(t, "instaid_recd_counts", {-99, -99, 1, -99, -99});
  // -3/-3, 200/150, 0/0, 0/0, -3/-3
  expect_cells(t, "lclstatfedaid_recd_counts", {-99, 1, -99, -99, -99});
  // award_val turns -3 into 0 and keeps the other amounts as ints.
  expect_cells(t, "instaid_award_val", {100, 100, 100, 0, 0});
  expect_cells(t, "lclstatfedaid_award_val", {0, 200, 0, 0, 0});
}

// Looks for the line followed by a newline; a match may also be the tail of a longer line.
bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// Counts every hit, overlapping ones included, because each search restarts one past the last hit.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TransformDatasets, SeveralThreadsGiveTheOneThreadTraceAndDatasets) {
  TableMap raw;
  raw.insert_or_assign("UGAdm", ug_adm());
  raw.insert_or_assign("UGComp", completers());
  raw.insert_or_assign("GRAdm", gr_adm({"comp_150"}));
  raw.insert_or_assign("GRComp", completers());
  std::string one_trace;
  DerivedDatasets one;
  {
    TraceCapture trace;
    // The one-thread run is the reference, and its capture is closed before the multi-thread runs
    // begin.
    one = transform_datasets(raw, cip_sets(), 1);
    one_trace = trace.text();
  }
  for (size_t threads : {2u, 4u}) {
    TraceCapture trace;
    DerivedDatasets many = transform_datasets(raw, cip_sets(), threads);
    // The whole trace must match byte for byte, so the threads' output has to come out in the same
    // cohort order.
    EXPECT_EQ(trace.text(), one_trace) << threads;
    ASSERT_EQ(many.df_lookups.keys(), one.df_lookups.keys());
    EXPECT_EQ(many.bin_map.keys(), one.bin_map.keys());
    for (const auto& [name, t] : one.df_lookups) {
      const Table& m = many.df_lookups.at(name);
      ASSERT_EQ(m.names(), t.names()) << name;
      for (size_t c = 0; c < t.num_cols(); ++c) {
        // Dtypes and every cell are compared column by column, in the same column order.
        EXPECT_EQ(m.col(c).dtype(), t.col(c).dtype()) << name << " " << t.name(c);
        Cells want(t.col(c).cells().begin(), t.col(c).cells().end());
        expect_cells(m, t.name(c), want);
      }
    }
  }
}

TEST(TransformDatasets, YearsWithoutTheLastCompletionColumnSkipItsDefinitions) {
  TableMap raw;
  raw.insert_or_assign("UGAdm", ug_adm({"comp_150"}));
  TraceCapture trace;
  DerivedDatasets out = transform_datasets(raw, cip_sets());
  const std::string w = "\xE2\x9A\xA0\xEF\xB8\x8F";
  const std::string text = trace.text();
  // Dropping comp_150 gives three warnings, including grad_exclude and unk_comp_150, and six
  // skips, because everything after grad_exclude and adjusted_grad is lost.
  EXPECT_EQ(count_of(text, " Warning: "), 3u);
  EXPECT_TRUE(has_line(text, w + " Warning: 'grad_exclude' depends on missing column 'comp_150'"));
  EXPECT_TRUE(has_line(text, w + " Warning: 'unk_comp_150' depends on missing column 'comp_150'"));
  EXPECT_EQ(count_of(text, " Skipping "), 6u);
  EXPECT_TRUE(has_line(text, w + " Skipping adjusted_grad: missing dependencies ['grad_exclude']"));
  EXPECT_TRUE(has_line(text, w + " Skipping not_comp_100: missing dependencies ['adjusted_grad']"));
  EXPECT_TRUE(has_line(
      text, w + " Skipping not_comp_150: missing dependencies ['comp_150', 'adjusted_grad']"));
  const Table& enr = out.df_lookups.at("enr_UGAdm");
  // The enrolled table loses seven columns: comp_150 itself and six definitions that need it.
  EXPECT_EQ(enr.num_cols(), 74u - 7u);
  EXPECT_TRUE(enr.has("comp_100"));
  for (const char* gone : {"comp_150", "grad_exclude", "adjusted_grad", "not_comp_100",
                           "unk_comp_100", "not_comp_150", "unk_comp_150"})
    EXPECT_FALSE(enr.has(gone)) << gone;
}

TEST(TransformDatasets, AdmissionsOnlyLayoutSkipsAidAndCompletionDefinitions) {
  TableMap raw;
  raw.insert_or_assign(
      "UGAdm", ug_adm({"fa_stat", "gpa_yr1", "needaid_award", "needaid_recd", "notneedaid_award",
                       "notneedaid_recd", "lclstatfedaid_award", "lclstatfedaid_recd",
                       "comp_date_m", "comp_date_d", "comp_date_y", "comp_100", "comp_150"}));
  raw.insert_or_assign("GRAdm", gr_adm({"fa_stat", "gpa_yr1", "instaid_award", "instaid_recd",
                                        "lclstatfedaid_award", "lclstatfedaid_recd"}));
  TraceCapture trace;
  DerivedDatasets out = transform_datasets(raw, cip_sets());
  const std::string text = trace.text();
  EXPECT_EQ(count_of(text, " Skipping "), (52u - 18u + 1u) + 2u + 6u + (44u - 21u + 1u));
  EXPECT_EQ(count_of(text, " Computing "), 62u - 43u + 44u - 24u);
  EXPECT_EQ(out.df_lookups.keys(),
            (std::vector<std::string>{"UGAdm", "enr_UGAdm", "GRAdm", "enr_GRAdm"}));
  const Table& enr = out.df_lookups.at("enr_UGAdm");
  // With the aid columns gone no aid totals are made, but revised_grad and the tuition column
  // remain.
  EXPECT_FALSE(enr.has("totalaid_award"));
  EXPECT_TRUE(enr.has("revised_grad"));
  EXPECT_TRUE(enr.has("tuit_fees"));
  EXPECT_EQ(out.df_lookups.at("UGAdm").num_cols(), 28u);
  const Table& egr = out.df_lookups.at("enr_GRAdm");
  EXPECT_EQ(egr.num_cols(), 18u + 5u);  // the GR head, enr_stat, scores and fees
}

TEST(TransformDatasets, CompletersOnlyAndEmptyEnrolment) {
  TableMap raw;
  raw.insert_or_assign("UGComp", completers());
  TraceCapture trace;
  DerivedDatasets out = transform_datasets(raw, cip_sets());
  EXPECT_EQ(out.df_lookups.keys(), (std::vector<std::string>{"UGComp"}));
  EXPECT_TRUE(out.bin_map.empty());
  // A completers-only run prints only the 'completed' flag line and makes no bin map.
  EXPECT_EQ(trace.text(), "\xE2\x86\x92 Computing completed (flag)\n");

  // Nobody enrolled full-time: the enrolled dataset has its columns and no rows. A real 1.0
  // writes as "1.0" and does not qualify.
  Table gr = gr_adm();
  gr.set("full_time", Column({1.0, 1.0, 1.0, NA, NA}, Dtype::Real));
  TableMap graduate;
  graduate.insert_or_assign("GRAdm", gr);
  out = transform_datasets(graduate, cip_sets());
  EXPECT_EQ(out.df_lookups.at("enr_GRAdm").num_rows(), 0u);
  // An enrolled table with no rows still carries its full set of 44 columns.
  EXPECT_EQ(out.df_lookups.at("enr_GRAdm").num_cols(), 44u);
}

}  // namespace
}  // namespace vorn
