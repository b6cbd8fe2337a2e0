/*
 * Tests how codebook builds a per-year view from the master codebook. Datasets and columns that
 * carry year lists are kept only for a listed year, while entries without a year list are kept for
 * every year, including text that is not a year at all. It also checks the value labels and alt
 * range predicates of single ValueSets, and the columns() description table against the master
 * column order. Finally it covers the known academic-year check and the col_types normaliser that
 * turns a numeric CIP code into text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constants/cip_map.hpp"
#include "constants/schema.hpp"
#include "constants/values.hpp"
#include "utils/handling.hpp"

namespace vorn {
namespace {

using Names = std::vector<std::string>;

// UGAdm columns, in master order, that survive for a year matching no year list.
const Names UG_2025 = {"race_eth",   "sex",       "adm_stat",  "adm_proc",    "enr_stat",
                       "first_full", "ba_seek",   "sat_math",  "sat_read",    "sat_ovrall",
                       "act_math",   "act_eng",   "act_comp",  "secndry_gpa", "fam_incm",
                       "pell_elig",  "parent_ed", "remed_crs", "conted_crs",  "tuit_fees"};
const Names GR_2025 = {"race_eth",   "sex",          "adm_stat", "enr_stat",
                       "full_time",  "degcert_seek", "cip4",     "gre_score",
                       "lsat_score", "mcat_score",   "fam_incm", "tuit_fees"};
// UGAdm completion columns. comp_150 drops from 2020-21 on, and all five drop from 2022-23 on, as
// the cases below show.
const Names COMPLETION = {"comp_date_m", "comp_date_d", "comp_date_y", "comp_100", "comp_150"};

bool has(const Names& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

TEST(Codebook, FiltersDatasetsAndColumnsByYear) {
  struct Case {
    std::string year;
    Names datasets;
    Names left_out;  // UGAdm columns left out
  } cases[] = {
      {"2019-20", {"UGAdm", "UGComp", "GRAdm", "GRComp"}, {}},
      {"2020-21", {"UGAdm", "UGComp", "GRAdm", "GRComp"}, {"comp_150"}},
      {"2021-22", {"UGAdm", "UGComp", "GRAdm", "GRComp"}, {"comp_150"}},
      {"2022-23", {"UGAdm", "UGComp", "GRAdm", "GRComp"}, COMPLETION},
      {"2024-25", {"UGAdm", "UGComp", "GRAdm", "GRComp"}, COMPLETION},
  };
  // The expected UGAdm keys for a year are the master columns minus left_out, kept in master
  // order. The book must therefore preserve master column order.
  const auto& all_ug = master().at("UGAdm").columns;
  for (const auto& c : cases) {
    Codebook book = codebook(c.year);
    EXPECT_EQ(book.keys(), c.datasets) << c.year;
    Names want;
    for (const auto& [name, col] : all_ug)
      if (!has(c.left_out, name)) want.push_back(name);
    EXPECT_EQ(book.at("UGAdm").keys(), want) << c.year;
    // GRComp keys and the GRAdm size are the same in every listed year.
    EXPECT_EQ(book.at("GRComp").keys(), (Names{"race_eth", "sex", "comp_gpa"})) << c.year;
    EXPECT_EQ(book.at("GRAdm").size(), 18u) << c.year;
  }
}

TEST(Codebook, UnknownYearsKeepOnlyColumnsWithoutYearLists) {
  // Year matching is exact text. "2019-2020" and an empty string behave like the unlisted
  // "2025-26", leaving only UGAdm and GRAdm with the columns listed at the top.
  for (const char* year : {"2025-26", "2019-2020", ""}) {
    Codebook book = codebook(year);
    EXPECT_EQ(book.keys(), (Names{"UGAdm", "GRAdm"})) << year;
    EXPECT_EQ(book.at("UGAdm").keys(), UG_2025) << year;
    EXPECT_EQ(book.at("GRAdm").keys(), GR_2025) << year;
  }
}

TEST(Codebook, CodesLabelsAndRanges) {
  Codebook book = codebook("2019-20");
  const ValueSet& race = book.at("UGAdm").at("race_eth");
  EXPECT_EQ(race.labels.size(), 9u);
  EXPECT_EQ(race.labels.at(Value(-1)), "Race and ethnicity unknown");
  // race_eth has no alt predicate; its accepted values are the nine labelled codes.
  EXPECT_FALSE(race.alt.has_value());

  const ValueSet& sat = book.at("UGAdm").at("sat_math");
  ASSERT_TRUE(sat.alt.has_value());
  // sat_math accepts 650 through alt but not 0, while -1 is handled as a labelled code rather than
  // by the predicate.
  EXPECT_TRUE((*sat.alt)(Value(650)));
  EXPECT_FALSE((*sat.alt)(Value(0)));
  EXPECT_TRUE(sat.labels.contains(Value(-1)));

  const ValueSet& fees = book.at("UGAdm").at("tuit_fees");
  // The tuition predicate passes fractional amounts and 1e12 but rejects -2. The negative codes -1
  // and -3 are labels instead, and keys() lists them in that order.
  EXPECT_TRUE((*fees.alt)(Value(250.5)));
  EXPECT_TRUE((*fees.alt)(Value(1e12)));
  EXPECT_FALSE((*fees.alt)(Value(-2)));
  EXPECT_EQ(fees.labels.keys(), (std::vector<Value>{-1, -3}));

  EXPECT_EQ(book.at("UGAdm").at("parent_ed").labels.at(Value(-3)), "Not applicable");
  EXPECT_EQ(book.at("UGAdm").at("secndry_gpa").labels.at(Value(-1)), "Unknown/Not submitted");
  EXPECT_EQ(book.at("UGAdm").at("comp_100").labels.at(Value(-5)), "Eligible Exclusion");
  EXPECT_EQ(book.at("GRAdm").at("degcert_seek").labels.keys(),
            (std::vector<Value>{6, 7, 8, 17, 18, 19, 99}));
  // The MCAT predicate stops at 528: 528 passes and 529 fails.
  EXPECT_TRUE((*book.at("GRAdm").at("mcat_score").alt)(Value(528)));
  EXPECT_FALSE((*book.at("GRAdm").at("mcat_score").alt)(Value(529)));

  // cip4 labels are the 413 CIP map entries keyed by text, so the lookup uses Value("13.10")
  // rather than a number.
  const ValueSet& cip = book.at("GRAdm").at("cip4");
  EXPECT_EQ(cip.labels.size(), 413u);
  EXPECT_EQ(cip.labels.at(Value("13.10")), "Education");
  EXPECT_FALSE(cip.alt.has_value());
}

TEST(Codebook, FiltersAGivenMaster) {
  MasterCodebook m;
  // x carries the year list {"2030-31"}, so it is kept only for that year, while y has no list and
  // is kept for both. Dataset B has its own year list, so it appears only for 2031-32.
  m["A"].columns["x"] = MasterColumn{{"2030-31"}, {}};
  m["A"].columns["y"] = MasterColumn{};
  m["B"].years = {"2031-32"};
  m["B"].columns["z"] = MasterColumn{};
  EXPECT_EQ(codebook("2030-31", m).keys(), (Names{"A"}));
  EXPECT_EQ(codebook("2030-31", m).at("A").keys(), (Names{"x", "y"}));
  EXPECT_EQ(codebook("2031-32", m).keys(), (Names{"A", "B"}));
  EXPECT_EQ(codebook("2031-32", m).at("A").keys(), (Names{"y"}));
}

TEST(Columns, AgreeWithTheMasterCodebook) {
  EXPECT_EQ(columns().keys(), (Names{"UGAdm", "UGComp", "GRAdm", "GRComp"}));
  for (const auto& [dataset, cols] : columns()) {
    Names keys = cols.keys();
    ASSERT_FALSE(keys.empty());
    // columns() puts stu_id first in every dataset, followed by that dataset's master columns in
    // master order.
    EXPECT_EQ(keys.front(), "stu_id") << dataset;
    EXPECT_EQ(cols.at("stu_id"), "Student ID");
    keys.erase(keys.begin());
    EXPECT_EQ(keys, master().at(dataset).columns.keys()) << dataset;
  }
  // The double space inside the expected description is part of the text.
  EXPECT_EQ(columns().at("UGAdm").at("needaid_award"),
            "Amount of need-based institutional  grant aid AWARDED");
  EXPECT_EQ(columns().at("UGAdm").at("tuit_fees"), "Tuition and fees");
  EXPECT_EQ(columns().at("GRAdm").at("tuit_fees"), "Tuition and Fees");
  EXPECT_EQ(columns().at("GRAdm").at("gpa_yr1"), "First year GPA");
}

// The known years cover every year the master codebook names, so the run's warning about an
// unknown year never fires for a year the codebook was written for.
TEST(Codebook, KnownYearsCoverTheMasterYearLists) {
  // Each failure message names the dataset, or dataset.column, along with the year that failed.
  auto check = [](const std::vector<std::string>& years, const std::string& where) {
    for (const std::string& y : years) EXPECT_TRUE(is_known_academic_year(y)) << where << " " << y;
  };
  for (const auto& [dataset, ds] : master()) {
    check(ds.years, dataset);
    for (const auto& [name, col] : ds.columns) check(col.years, dataset + "." + name);
  }
  for (const char* year : {"2019-20", "2025-26"}) EXPECT_TRUE(is_known_academic_year(year));
  // The endpoints 2019-20 and 2025-26 are accepted. Their neighbours, the long and short forms,
  // empty text and a trailing space are all rejected.
  for (const char* year : {"2018-19", "2026-27", "2019-2020", "19-20", "", "2025-26 "})
    EXPECT_FALSE(is_known_academic_year(year)) << year;
}

TEST(ColTypes, NormalisesGraduateCipCodesOnly) {
  EXPECT_EQ(col_types().keys(), (Names{"GRAdm"}));
  const auto& gr = col_types().at("GRAdm");
  EXPECT_EQ(gr.keys(), (Names{"cip4"}));
  // Only GRAdm.cip4 has a normaliser. It turns the number 13.1 into the two-decimal text "13.10",
  // which matches the CIP map keys.
  EXPECT_EQ(gr.at("cip4")(Value(13.1)), Value("13.10"));
}

}  // namespace
}  // namespace vorn
