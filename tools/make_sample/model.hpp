// The sample generator's model: academic-year facts, cells, the hidden state of a student and
// the declarative table of column generators of each cohort dataset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "make_sample/random.hpp"

namespace vorn::sample {

// The academic years in which a dataset or column exists.
enum class Years : uint8_t { All, Y6, Y3, Y1 };

struct YearInfo {
  std::string year;             // "2019-20"
  std::string tag;              // "19-20": the year without its first two characters
  std::string key_suffix;       // "_1920": the five characters after the dataset in a cohort key
  int start_year = 2019;        // first calendar year, for completion dates
  bool compact_layout = false;  // the three-row Instructions table of 2025-26
  bool y6 = false, y3 = false, y1 = false;

  bool has(Years y) const {
    switch (y) {
      case Years::All:
        return true;
      case Years::Y6:
        return y6;
      case Years::Y3:
        return y3;
      case Years::Y1:
        return y1;
    }
    return false;
  }
};

YearInfo year_info(const std::string& year);

// A cell to write: blank, a number, a text or a boolean (its value in `number`, 1 or 0).
struct Cell {
  enum class Kind : uint8_t { Blank, Number, Text, Boolean };
  Kind kind = Kind::Blank;
  double number = 0;
  std::string text;

  static Cell num(double v) { return {Kind::Number, v, {}}; }
  static Cell str(std::string s) { return {Kind::Text, 0, std::move(s)}; }
  static Cell blank() { return {}; }
  static Cell boolean(bool b) { return {Kind::Boolean, b ? 1.0 : 0.0, {}}; }
  bool is_number() const { return kind == Kind::Number; }
};

// Where a student stands through admission, enrolment and completion.
enum class Completion : uint8_t { NotSeeking, OnTime, Late, NotCompleted, Excluded, Unknown };

// The hidden state of one student. The profile step draws the correlated parts; column
// generators read it and keep what later columns of the same row need.
struct Student {
  int64_t id = 0;
  double ability = 0;  // standard-normal academic strength
  int adm_stat = 0, enr_stat = -3, full = -3, ba_seek = -3, fa_stat = -3, income = -1;
  Completion completion = Completion::NotSeeking;
  int degcert = 99;
  std::string cip = "99.99";
  bool law = false, medicine = false;
  int sat_math = -1, sat_read = -1;
  bool act = false;
  double act_base = 0;
  double award = -3;  // the last awarded amount, for its received column
};

using CellGen = Cell (*)(Student&, Rng&, const YearInfo&);
using ProfileGen = void (*)(Student&, Rng&, const YearInfo&);

struct ColumnGen {
  const char* name;
  Years years;
  CellGen gen;
};

struct DatasetGen {
  const char* name;   // "UGAdm"
  const char* title;  // "Undergraduate Admissions"
  Years years;
  int weight;  // share of the students of a workbook
  ProfileGen profile;
  std::vector<ColumnGen> columns;  // sheet order, stu_id first
};

// The four cohort datasets, in template order.
const std::vector<DatasetGen>& dataset_gens();
const DatasetGen* find_dataset_gen(std::string_view name);

// The column names of a dataset in a year, in sheet order.
std::vector<std::string> column_names(const DatasetGen& ds, const YearInfo& yi);

}  // namespace vorn::sample
