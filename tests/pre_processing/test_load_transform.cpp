/*
 * Tests loading cohort worksheets from a fake workbook. A cohort key such as "UGComp_2324" names
 * both the sheet "Template_UGComp_2324" and the dataset "UGComp". Every key is checked against the
 * workbook and the codebook year before any sheet is read. Each sheet then becomes a table under
 * its dataset name, some blank cells are filled with a status code, and a review file lists
 * findings per column and dataset. FakeWorkbook records the sheets it reads in 'reads', which the
 * tests use to check the order and that a failed check reads nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constants/values.hpp"
#include "core/stage_error.hpp"
#include "fake_workbook.hpp"
#include "pre_processing/load_transform.hpp"

namespace vorn {
namespace {

using load_testing::FakeWorkbook;
using load_testing::Rows;
using Names = std::vector<std::string>;

// A cohort sheet: three heading rows, the column keys on row 4, students from row 5.
Rows cohort(std::vector<Value> header, std::vector<std::vector<Value>> students) {
  // The column keys sit on the fourth row, so students start on the fifth.
  Rows rows = {{"Template"}, {"Academic year"}, {}, std::move(header)};
  for (auto& s : students) rows.push_back(std::move(s));
  return rows;
}

FakeWorkbook two_cohorts() {
  FakeWorkbook wb;
  wb.add_sheet("Instructions_23-24", {});
  // UGComp has an 'extra' header with no values, a student with a blank race and sex, an entirely
  // blank row, and a -1 GPA. GRAdm repeats stu_id 10 and gives cip4 once as a number and once as a
  // text.
  wb.add_sheet("Template_UGComp_2324",
               cohort({"stu_id", "race_eth", "sex", "comp_gpa", "extra"},
                      {{1, 7, 0, 3.5}, {2, -1, Value(), 2.0}, {}, {4, 2, 1, -1}}));
  wb.add_sheet("Template_GRAdm_2324", cohort({"stu_id", "race_eth", "sex", "cip4"},
                                             {{10, 1, 0, 13.01}, {10, 1, 1, "99.99"}}));
  return wb;
}

std::vector<std::pair<std::string, std::string>> column_and_dataset(const ReviewFile& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : rows) out.emplace_back(r.column, r.dataset);
  return out;
}

// The sheets are checked on their own threads and taken in cohort-key order: the results do not
// depend on the threads.
class LoadDatasetsThreads : public ::testing::TestWithParam<size_t> {};
INSTANTIATE_TEST_SUITE_P(Threads, LoadDatasetsThreads, ::testing::Values(1u, 4u));

TEST_P(LoadDatasetsThreads, ChecksEverySheetInCohortKeyOrder) {
  FakeWorkbook wb = two_cohorts();
  Codebook book = codebook("2023-24");
  // Keys are passed with GRAdm first; the reads, the table keys and the review rows all follow
  // that order at both one and four threads.
  LoadedDatasets got =
      load_datasets(wb, {"GRAdm_2324", "UGComp_2324"}, book, "2023-24", col_types(), GetParam());
  EXPECT_EQ(wb.reads, (Names{"Template_GRAdm_2324", "Template_UGComp_2324"}));
  EXPECT_EQ(got.raw_lookup.keys(), (Names{"GRAdm", "UGComp"}));
  EXPECT_EQ(got.blank_status.keys(), (Names{"GRAdm", "UGComp"}));
  EXPECT_TRUE(got.blank_status.at("GRAdm").empty());
  // The blank sex cell is recorded as filled with -103; GRAdm has no blank to fill, so its map is
  // empty.
  EXPECT_EQ(got.blank_status.at("UGComp").at("sex"), Value(-103));

  auto rows = column_and_dataset(got.review_file);
  // The GRAdm rows come first, opening with its duplicate-ID finding, and the UGComp rows end with
  // the 'extra' column.
  ASSERT_EQ(rows.size(), 4u + 15u + 4u);
  EXPECT_EQ(rows[0], std::make_pair(std::string("stu_id"), std::string("GRAdm")));
  EXPECT_EQ(got.review_file[0].status, "Duplicate values for Student ID");
  EXPECT_EQ(rows[1].first, "race_eth");
  EXPECT_EQ(rows[19], std::make_pair(std::string("race_eth"), std::string("UGComp")));
  EXPECT_EQ(rows.back(), std::make_pair(std::string("extra"), std::string("UGComp")));

  // The blank row stays; its sex is filled like the other blank, the cip4 codes are normalised.
  const Table& ug = got.raw_lookup.at("UGComp");
  EXPECT_EQ(ug.num_rows(), 4u);
  EXPECT_EQ(ug.at(1, "sex"), Value(-103));
  EXPECT_EQ(ug.at(2, "sex"), Value(-103));
  EXPECT_TRUE(ug.at(2, "race_eth").is_missing());
  // cip4 read as the number 13.01 comes out as the text "13.01".
  EXPECT_EQ(got.raw_lookup.at("GRAdm").at(0, "cip4"), Value("13.01"));
  // The duplicate IDs make the review fail, so the summary throws.
  EXPECT_THROW(review_summary(got.review_file), ValidationError);
}

TEST(LoadDatasets, EmptySheetIsOneReviewRow) {
  FakeWorkbook wb;
  wb.add_sheet("Template_UGComp_1920", cohort({"stu_id", "race_eth", "sex", "comp_gpa"}, {{}, {}}));
  LoadedDatasets got = load_datasets(wb, {"UGComp_1920"}, codebook("2019-20"), "2019-20");
  ASSERT_EQ(got.review_file.size(), 1u);
  // A sheet whose student rows are all blank gives one review row and no blank fills, yet the
  // dataset still gets a table.
  EXPECT_EQ(got.review_file[0].status, "Empty worksheet");
  EXPECT_EQ(got.review_file[0].dataset, "UGComp");
  EXPECT_TRUE(got.blank_status.at("UGComp").empty());
  EXPECT_TRUE(got.raw_lookup.contains("UGComp"));
}

TEST(CheckCohortSheets, StopsBeforeAnySheetIsRead) {
  struct Case {
    Names keys;
    std::string year;
    std::string message;
  } cases[] = {
      {{"GRAdm_2324", "GRComp_2324"},
       "2023-24",
       "Could not find 'Template_GRComp_2324' in the data template."},
      {{"GRAdm_2324", "UGComp_2324"},
       "2025-26",
       "The worksheet 'Template_UGComp_2324' is not part of the 2025-26 data collection."},
      {{"UGComp_2324", "GRAdm_2324", "Nope"},
       "2023-24",
       "Could not find 'Template_Nope' in the data template."},
  };
  // Every key is checked before any read. The third case fails on "Nope" although its first two
  // sheets exist, the second fails because the sheets are not part of the 2025-26 collection, and
  // in every case 'reads' stays empty.
  for (const auto& c : cases) {
    FakeWorkbook wb = two_cohorts();
    Codebook book = codebook(c.year);
    try {
      detail::check_cohort_sheets(wb, c.keys, book, c.year);
      ADD_FAILURE() << c.message;
    } catch (const StageError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_THROW(load_datasets(wb, c.keys, book, c.year), StageError);
    EXPECT_TRUE(wb.reads.empty()) << c.message;
  }
  FakeWorkbook wb = two_cohorts();
  wb.add_sheet("Template_XYAdm_2324", {});
  // A sheet that is present in the workbook is still rejected under the key XYAdm_2324, so the
  // sheet existing is not enough to pass the check.
  EXPECT_THROW(detail::check_cohort_sheets(wb, {"XYAdm_2324"}, codebook("2023-24"), "2023-24"),
               StageError);
  EXPECT_NO_THROW(detail::check_cohort_sheets(wb, {"UGComp_2324", "GRAdm_2324"},
                                              codebook("2023-24"), "2023-24"));
}

TEST(CohortKeys, NameTheSheetAndTheDataset) {
  EXPECT_EQ(cohort_sheet("UGAdm_1920"), "Template_UGAdm_1920");
  EXPECT_EQ(detail::cohort_dataset("UGAdm_1920"), "UGAdm");
  EXPECT_EQ(detail::cohort_dataset("GRComp_2526"), "GRComp");
  // A key with no underscore gives an empty dataset; whatever follows the underscore does not
  // change the dataset part.
  EXPECT_EQ(detail::cohort_dataset("abc"), "");
  EXPECT_EQ(detail::cohort_dataset("UGAdm_\xc3\xa9\xc3\xa9xy"), "UGAdm");
}

TEST(ApplyTypeRegistry, ConvertsRegisteredColumnsOfTheDataset) {
  Table df;
  df.set("cip4", Column({Value(13.1), Value(), Value("abc")}, Dtype::Object));
  df.set("sex", Column({Value(0), Value(1), Value(1)}, Dtype::Int));
  Table got = detail::apply_type_registry(df, "GRAdm");
  // For GRAdm, cip4 becomes text with two decimals (13.1 → "13.10"), a missing or non-numeric cell
  // becomes missing, and sex keeps its Int dtype.
  EXPECT_EQ(got.at(0, "cip4"), Value("13.10"));
  EXPECT_TRUE(got.at(1, "cip4").is_missing());
  EXPECT_TRUE(got.at(2, "cip4").is_missing());
  EXPECT_EQ(got.col("sex").dtype, Dtype::Int);
  // UGAdm's cip4 is not converted, so 13.1 stays a real.
  EXPECT_EQ(detail::apply_type_registry(df, "UGAdm").at(0, "cip4"), Value(13.1));
  Table no_cip;
  no_cip.set("sex", Column({Value(0)}, Dtype::Int));
  // A GRAdm table without cip4 comes back with its columns unchanged.
  EXPECT_EQ(detail::apply_type_registry(no_cip, "GRAdm").names(), (Names{"sex"}));
}

}  // namespace
}  // namespace vorn
