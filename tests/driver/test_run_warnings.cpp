/*
 * Tests two warning builders. unmarked_cohort_warnings compares each cohort's "Able to provide?"
 * answer with whether the sheet Template_<cohort> holds student rows. unknown_year_warning gives
 * nothing for known years and a message naming the assumed layouts otherwise. The sheets are built
 * in a FakeWorkbook from rows.
 */
#include <gtest/gtest.h>

#include "../pre_processing/fake_workbook.hpp"
#include "driver/run_warnings.hpp"

namespace vorn {
namespace {

using load_testing::FakeWorkbook;
using load_testing::Rows;

// A cohort sheet: three title rows, the header on row 4, then `students` rows.
Rows cohort_rows(int students) {
  Rows rows = {{"VORN Template"}, {}, {}, {"stu_id", "race_eth"}};
  // Each student row holds an id from 1000 upward and the value 7.
  for (int i = 0; i < students; ++i) rows.push_back({Value(1000 + i), Value(7)});
  return rows;
}

TEST(DriverRunWarnings, UnmarkedCohortsWithStudentRows) {
  FakeWorkbook wb;
  wb.add_sheet("Template_UGAdm_2122", cohort_rows(3))
      .add_sheet("Template_UGComp_2122", cohort_rows(0))
      .add_sheet("Template_GRAdm_2122", cohort_rows(2))
      .add_sheet("Template_GRComp_2122", cohort_rows(1))
      .add_sheet("Template_XXAdm_2122", cohort_rows(1));
  // Rows that are empty or hold only empty values after the header do not count as student rows.
  Rows blank_rows = cohort_rows(0);
  blank_rows.push_back({});
  blank_rows.push_back({Value(), Value()});
  wb.add_sheet("Template_YYAdm_2122", blank_rows);

  // Each answer names a cohort. The sheet checked for it is "Template_" plus that name, so
  // GREnr_2122 has no sheet to look at.
  const std::vector<CohortAnswer> answers = {
      {"UGAdm_2122", Value("yes")},   // rows: warned
      {"UGComp_2122", Value("yes")},  // header only: nothing to lose
      {"GRAdm_2122", Value("No")},    // a plain No is a choice
      {"GRComp_2122", Value()},       // blank answer over rows: warned
      {"XXAdm_2122", Value(1)},       // a number: warned, shown as read
      {"YYAdm_2122", Value("Yes ")},  // blank rows only: nothing
      {"GREnr_2122", Value("Yes ")},  // no sheet at all: nothing
  };
  // Warnings come in answer order. The lowercase "yes", a blank answer and the number 1 are warned
  // about, while "No" and sheets without student rows are not.
  std::vector<std::string> got = detail::unmarked_cohort_warnings(wb, answers);
  const std::string tail = ": only \"Yes\" counts, so the sheet is left out of this run.";
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Sheet 'Template_UGAdm_2122' holds student rows, but its \"Able to "
                     "provide?\" answer is 'yes'" +
                         tail,
                     "Sheet 'Template_GRComp_2122' holds student rows, but its \"Able to "
                     "provide?\" answer is blank" +
                         tail,
                     "Sheet 'Template_XXAdm_2122' holds student rows, but its \"Able to "
                     "provide?\" answer is '1'" +
                         tail}));
}

TEST(DriverRunWarnings, UnknownYears) {
  for (const char* year : {"2019-20", "2022-23", "2025-26"})
    EXPECT_FALSE(detail::unknown_year_warning(year)) << year;
  // The Instructions sheet named in the message is "Instructions_" followed by the year from its
  // third character. For example, 2018-19 gives Instructions_18-19 and an empty year gives
  // Instructions_.
  const std::pair<std::string, std::string> cases[] = {
      {"2018-19", "Instructions_18-19"},
      {"2021-2022", "Instructions_21-2022"},
      {"", "Instructions_"},
  };
  for (const auto& [year, sheet] : cases) {
    auto w = detail::unknown_year_warning(year);
    ASSERT_TRUE(w) << year;
    EXPECT_EQ(*w, "Academic year '" + year +
                      "' is not one the codebook knows (2019-20 to 2025-26): the run assumes the "
                      "Instructions layout of 2019-20 to 2024-25 (sheet " +
                      sheet +
                      ") and the codebook of 2025-26 (only the columns every year collects).");
  }
}

}  // namespace
}  // namespace vorn
