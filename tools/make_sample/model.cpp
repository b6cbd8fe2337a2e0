/*
 * Generates the synthetic students behind each cohort sheet. A dataset's profile function first
 * draws a student's correlated hidden state: ability, the admission, enrolment and full-time
 * chain, aid status, completion and programme. Its column generators then turn that state into one
 * cell per column, all sharing one Student and one Rng. Some generators store what a later column
 * of the same row reads: fam_incm keeps s.income for pell_elig, and each award keeps s.award for
 * the received column after it. year_info turns an academic-year string into the flags that decide
 * which datasets and columns exist, and column_names applies those flags to a table.
 */
#include "make_sample/model.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "validators/schema_validator.hpp"

namespace vorn::sample {
namespace {

// ---- value helpers -------------------------------------------------------------------------

Cell _code(int v) {
  // Every code, the negative ones included, goes out as a Number cell rather than as text.
  return Cell::num(v);
}

// Rounds first and clamps the rounded value into [lo, hi], so the int cast only ever sees an
// in-range whole number.
int _clamp_round(double x, int lo, int hi) {
  return static_cast<int>(std::clamp(std::round(x), double(lo), double(hi)));
}

// A score on a grid of `step` within [lo, hi].
int _score(Rng& r, double mean, double sd, int lo, int hi, int step = 1) {
  // Works in units of step. With step 10, a draw of 583 becomes 58.3, rounds to 58 inside [20, 80]
  // and returns 580, so every score lands on the grid. lo/step and hi/step use integer division,
  // so bounds that are off the grid are truncated.
  double x = r.normal(mean, sd) / step;
  return _clamp_round(x, lo / step, hi / step) * step;
}

// A grade point average with two decimals within [lo, hi].
double _gpa(Rng& r, double mean, double sd, double lo, double hi) {
  // Clamps before rounding to cents, so the result never leaves [lo, hi] and the bounds themselves
  // can occur; a draw of 3.456 gives 3.46.
  double x = std::clamp(r.normal(mean, sd), lo, hi);
  return std::round(x * 100) / 100;
}

// A money amount on a grid of 50.
double _money(Rng& r, int lo, int hi) {
  // Draws a whole count of 50-unit steps between lo/50 and hi/50 and scales it back, so every
  // amount is a multiple of 50.
  return double(r.uniform_int(lo / 50, hi / 50) * 50);
}

// The race/ethnicity mix of the applicant pools.
Cell _race(Student&, Rng& r, const YearInfo&) {
  // Each pair is a code and its relative weight; the weights are counts and need not add up to
  // 100.
  return _code(
      r.pick({{7, 160}, {2, 82}, {5, 57}, {4, 39}, {1, 22}, {8, 19}, {-1, 13}, {3, 6}, {6, 2}}));
}

Cell _sex(Student&, Rng& r, const YearInfo&) {
  // Undergraduate weighting; the graduate table uses its own even split.
  return _code(r.pick({{1, 53}, {0, 47}}));
}

// Moves weight from band 1 to bands 4 and 5 as ability rises. For ability 1.0, shift is 2, so band
// 1 gets weight 10, band 4 gets 26 and band 5 gets 25. The result is stored in s.income because
// _pell, a later column of the same row, reads it.
Cell _income(Student& s, Rng& r, const YearInfo&) {
  // Stronger applicants come from somewhat richer families.
  int shift = s.ability > 0.8 ? 2 : s.ability > 0 ? 1 : 0;
  s.income = r.pick(
      {{-1, 10}, {1, 16 - 3 * shift}, {2, 11}, {3, 20}, {4, 24 + shift}, {5, 19 + 3 * shift}});
  return _code(s.income);
}

// ---- grant aid, consistent with the aid status ---------------------------------------------

Cell _award(Student& s, Rng& r, int lo, int hi) {
  // Stores the result in s.award as well as returning it, because the received column placed right
  // after reads s.award. Each award column overwrites it, so every award/received pair must stay
  // adjacent in the table.
  switch (s.fa_stat) {
    case 1: {
      // With aid status 1, 30 in 100 draws give 0, 5 give -1 and 65 give a money amount.
      int kind = r.pick({{0, 30}, {-1, 5}, {1, 65}});
      s.award = kind == 1 ? _money(r, lo, hi) : kind;
      break;
    }
    case 0:
      s.award = 0;
      break;
    case -1:
      // Status -1 yields -1 eight times in ten; otherwise an amount is still drawn.
      s.award = r.chance(0.8) ? -1 : _money(r, lo, hi);
      break;
    // Any other status, including the -3 that the profiles set whenever full is not 1, is passed
    // on as -3.
    default:
      s.award = -3;
  }
  return Cell::num(s.award);
}

// Received aid never exceeds the award; unknown or not applicable follows the award.
Cell _received(Student& s, Rng& r) {
  // Zero and negative awards are copied as they are, so the received code matches the award's
  // code. Only positive amounts get a drawn received value.
  if (s.award <= 0) return Cell::num(s.award);
  int kind = r.pick({{0, 72}, {1, 20}, {2, 8}});
  if (kind == 0) return Cell::num(s.award);
  // Scales the award by 0.3 + 0.69·u and floors the product. For example, 10000 with u = 0.5 gives
  // 6450, which stays below the award.
  if (kind == 1) return Cell::num(std::floor(s.award * (0.3 + 0.69 * r.uniform())));
  return _code(-1);
}

// ---- undergraduate admissions ----------------------------------------------------------------

void _ug_profile(Student& s, Rng& r, const YearInfo&) {
  // Draws the stages in order, and each later field is -3 unless the stage before it is 1. A
  // student who is not admitted therefore carries -3 through enr_stat, full, ba_seek and fa_stat.
  s.ability = r.normal(0, 1);
  // Admission uses ability plus equal-variance noise, so stronger students are admitted more
  // often; the -0.35 threshold admits more than half.
  s.adm_stat = s.ability + r.normal(0, 1) > -0.35 ? 1 : 0;
  s.enr_stat = s.adm_stat ? (r.chance(0.41) ? 1 : 0) : -3;
  s.full = s.enr_stat == 1 ? (r.chance(0.82) ? 1 : 0) : -3;
  s.ba_seek = s.full == 1 ? (r.chance(0.89) ? 1 : 0) : -3;
  s.fa_stat = s.full == 1 ? r.pick({{1, 71}, {0, 23}, {-1, 6}}) : -3;
  // Completion stays NotSeeking unless ba_seek is 1. _comp writes NotSeeking as -3, and _comp_date
  // gives it no date.
  s.completion = Completion::NotSeeking;
  if (s.ba_seek == 1) {
    // The on-time chance rises with ability and is held within [0.1, 0.9]: ability 1 gives 0.6,
    // while ability 4 would give 1.05 and is clamped to 0.9.
    double p_on_time = std::clamp(0.45 + 0.15 * s.ability, 0.1, 0.9);
    // 7 in 100 BA seekers become Excluded or Unknown whatever their ability; only the rest reach
    // the on-time, late or not-completed draw.
    int k = r.pick({{0, 93}, {1, 5}, {2, 2}});
    if (k == 1)
      s.completion = Completion::Excluded;
    else if (k == 2)
      s.completion = Completion::Unknown;
    else if (r.chance(p_on_time))
      s.completion = Completion::OnTime;
    else
      s.completion = r.chance(0.47) ? Completion::Late : Completion::NotCompleted;
  }
  // -1 marks a student without SAT scores; sat_ovrall and the ACT odds below test sat_math < 0 for
  // this.
  s.sat_math = s.sat_read = -1;
  if (r.chance(0.65)) {
    s.sat_math = _score(r, 560 + 70 * s.ability, 60, 200, 800, 10);
    s.sat_read = _score(r, 550 + 65 * s.ability, 60, 200, 800, 10);
  }
  // Students without an SAT take the ACT with chance 0.85, the others with 0.3. act_base is drawn
  // once, so the three ACT columns differ only by their offset and their own noise.
  s.act = r.chance(s.sat_math < 0 ? 0.85 : 0.3);
  s.act_base = r.normal(23 + 4.5 * s.ability, 1.5);
}

Cell _act(Student& s, Rng& r, double offset) {
  // Uses step 1 within [1, 36]. act_math's offset of -0.5 and act_eng's +0.3 shift their means
  // around act_comp's.
  if (!s.act) return _code(-1);
  return _code(_score(r, s.act_base + offset, 2.0, 1, 36));
}

// Pell eligibility, parental education and the other first-time, full-time items: applicable
// to first-time, full-time students, not applicable to other enrollees, sometimes reported for
// applicants who did not enrol.
Cell _ftft_item(Student& s, Rng& r, std::initializer_list<Weighted> values, bool applicants) {
  // Students with full == -3 fall through. With applicants false they always get -3; with
  // applicants true, 30% of them get a drawn value.
  if (s.full == 1) return _code(r.pick(values));
  if (s.full == 0 || !applicants || r.chance(0.7)) return _code(-3);
  return _code(r.pick(values));
}

Cell _pell(Student& s, Rng& r, const YearInfo&) {
  // The weight of a Pell "1" out of 100 falls with the income band: 75 for bands 1–2, 40 for band
  // 3, 8 above band 3, and 30 otherwise, which covers -1.
  int p_yes = s.income == 1 || s.income == 2 ? 75 : s.income == 3 ? 40 : s.income > 3 ? 8 : 30;
  // For income -1, 60% of rows pass a list holding only -1, so wherever _ftft_item draws, the
  // value is -1.
  if (s.income == -1 && r.chance(0.6)) return _ftft_item(s, r, {{-1, 1}}, true);
  return _ftft_item(s, r, {{1, p_yes}, {0, 100 - p_yes}, {-1, 4}}, true);
}

// part selects the field: 0 for the month, 1 for the day, 2 for the year, with one call per
// column. Each of the three calls draws independently.
Cell _comp_date(Student& s, Rng& r, int part, const YearInfo& yi) {
  if (s.completion != Completion::OnTime && s.completion != Completion::Late) return _code(-3);
  // Months are weighted 6:3:1:1 toward 5, 12, 8 and 1. Days stop at 28, so every month and day
  // pair exists in any month.
  if (part == 0) return _code(int(r.pick({{5, 6}, {12, 3}, {8, 1}, {1, 1}})));
  if (part == 1) return _code(int(r.uniform_int(1, 28)));
  // The year is start_year plus 2 to 4 for OnTime or plus 5 to 7 for Late; with a start of 2019,
  // an on-time draw of 3 gives 2022.
  int years =
      s.completion == Completion::OnTime ? int(r.uniform_int(2, 4)) : int(r.uniform_int(5, 7));
  return _code(yi.start_year + years);
}

// Late counts as completed only in comp_150, and NotCompleted is 0 in both columns.
Cell _comp(Student& s, bool within_150) {
  switch (s.completion) {
    case Completion::NotSeeking:
      return _code(-3);
    case Completion::OnTime:
      return _code(1);
    case Completion::Late:
      return _code(within_150 ? 1 : 0);
    case Completion::NotCompleted:
      return _code(0);
    case Completion::Excluded:
      return _code(-5);
    case Completion::Unknown:
      return _code(-1);
  }
  // Every enumerator returns above; this line only covers a value outside the enum.
  return _code(-1);
}

Cell _stu_id(Student& s, Rng&, const YearInfo&) {
  return Cell::num(double(s.id));
}

// Table order is sheet order. stu_id comes first, fam_incm precedes pell_elig, and each award
// column sits right before its received column. Columns whose Years flag the year lacks are
// dropped.
std::vector<ColumnGen> _ug_columns() {
  return {
      {"stu_id", Years::All, _stu_id},
      {"race_eth", Years::All, _race},
      {"sex", Years::All, _sex},
      {"adm_stat", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.adm_stat); }},
      {"adm_proc", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         return _code(s.adm_stat ? r.pick({{3, 64}, {1, 22}, {2, 9}, {-1, 5}}) : -3);
       }},
      {"enr_stat", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.enr_stat); }},
      {"first_full", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.full); }},
      {"ba_seek", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.ba_seek); }},
      {"sat_math", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.sat_math); }},
      {"sat_read", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.sat_read); }},
      {"sat_ovrall", Years::All,
       [](Student& s, Rng&, const YearInfo&) {
         // Both SAT parts are set together in _ug_profile, so testing sat_math alone decides
         // whether the sum exists.
         return _code(s.sat_math < 0 ? -1 : s.sat_math + s.sat_read);
       }},
      {"act_math", Years::All,
       [](Student& s, Rng& r, const YearInfo&) { return _act(s, r, -0.5); }},
      {"act_eng", Years::All, [](Student& s, Rng& r, const YearInfo&) { return _act(s, r, 0.3); }},
      {"act_comp", Years::All, [](Student& s, Rng& r, const YearInfo&) { return _act(s, r, 0); }},
      {"secndry_gpa", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         // 10% of students get -1; the rest get a GPA that rises with ability within [1.5, 4.0].
         return r.chance(0.1) ? _code(-1)
                              : Cell::num(_gpa(r, 3.3 + 0.35 * s.ability, 0.25, 1.5, 4.0));
       }},
      {"fam_incm", Years::All, _income},
      {"fa_stat", Years::Y6, [](Student& s, Rng&, const YearInfo&) { return _code(s.fa_stat); }},
      {"pell_elig", Years::All, _pell},
      {"parent_ed", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         return _ftft_item(s, r, {{1, 47}, {0, 45}, {-1, 8}}, true);
       }},
      {"gpa_yr1", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) {
         // First-year GPA exists only for full == 1; every other student gets -3.
         if (s.full != 1) return _code(-3);
         return r.chance(0.06) ? _code(-1)
                               : Cell::num(_gpa(r, 2.9 + 0.4 * s.ability, 0.4, 0.5, 4.0));
       }},
      {"remed_crs", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         // applicants is false here, so students who did not enrol always get -3 for this item.
         return _ftft_item(s, r, {{0, 65}, {1, 28}, {-1, 7}}, false);
       }},
      {"conted_crs", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         return _ftft_item(s, r, {{0, 80}, {1, 8}, {-1, 12}}, false);
       }},
      {"tuit_fees", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         // Non-enrollees get -3, and part-timers get -1 one time in ten. Otherwise 3% of fees get
         // an extra 0.5, giving a fractional value among whole-number amounts.
         if (s.full == -3) return _code(-3);
         if (s.full == 0 && r.chance(0.1)) return _code(-1);
         double fee = _money(r, 8000, 60000);
         return Cell::num(r.chance(0.03) ? fee + 0.5 : fee);
       }},
      {"needaid_award", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _award(s, r, 1000, 30000); }},
      {"needaid_recd", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _received(s, r); }},
      {"notneedaid_award", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _award(s, r, 500, 20000); }},
      {"notneedaid_recd", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _received(s, r); }},
      {"lclstatfedaid_award", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _award(s, r, 500, 12000); }},
      {"lclstatfedaid_recd", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _received(s, r); }},
      {"comp_date_m", Years::Y3,
       [](Student& s, Rng& r, const YearInfo& yi) { return _comp_date(s, r, 0, yi); }},
      {"comp_date_d", Years::Y3,
       [](Student& s, Rng& r, const YearInfo& yi) { return _comp_date(s, r, 1, yi); }},
      {"comp_date_y", Years::Y3,
       [](Student& s, Rng& r, const YearInfo& yi) { return _comp_date(s, r, 2, yi); }},
      {"comp_100", Years::Y3, [](Student& s, Rng&, const YearInfo&) { return _comp(s, false); }},
      {"comp_150", Years::Y1, [](Student& s, Rng&, const YearInfo&) { return _comp(s, true); }},
  };
}

// ---- completers ------------------------------------------------------------------------------

Cell _comp_gpa_ug(Student&, Rng& r, const YearInfo&) {
  // The completer GPAs read no Student field; the undergraduate mean is lower and its spread wider
  // than the graduate one.
  return r.chance(0.05) ? _code(-1) : Cell::num(_gpa(r, 3.05, 0.45, 2.0, 4.0));
}

Cell _comp_gpa_gr(Student&, Rng& r, const YearInfo&) {
  return r.chance(0.04) ? _code(-1) : Cell::num(_gpa(r, 3.45, 0.3, 2.0, 4.0));
}

// Completer sheets reuse the admissions id, race and sex generators and differ only in the GPA
// generator passed in.
std::vector<ColumnGen> _comp_columns(CellGen gpa) {
  return {{"stu_id", Years::Y6, _stu_id},
          {"race_eth", Years::Y6, _race},
          {"sex", Years::Y6, _sex},
          {"comp_gpa", Years::Y6, gpa}};
}

// ---- graduate admissions ---------------------------------------------------------------------

// Four-digit CIP codes by the kind of programme sought, with weights.
struct CipChoice {
  const char* code;
  int weight;
};

// Weights are relative counts; _pick_cip adds them up on every call.
const std::vector<CipChoice> CIP_RESEARCH = {
    {"26.01", 8}, {"26.11", 3}, {"14.01", 4}, {"14.08", 3}, {"14.09", 4}, {"14.19", 3},
    {"11.01", 5}, {"11.07", 4}, {"27.01", 3}, {"27.05", 3}, {"40.05", 3}, {"40.08", 3},
    {"15.00", 1}, {"45.06", 3}, {"45.10", 3}, {"45.01", 1}, {"45.02", 2}, {"45.09", 1},
    {"45.11", 2}, {"42.28", 3}, {"16.01", 1}, {"23.01", 3}, {"38.01", 2}, {"50.07", 2},
    {"54.01", 3}, {"05.01", 1}, {"30.10", 1}, {"13.01", 3}, {"51.22", 2}, {"01.01", 1},
    {"01.09", 1}, {"03.01", 1}, {"19.07", 1}};
const std::vector<CipChoice> CIP_MASTERS = {
    {"52.01", 14}, {"52.02", 6}, {"52.03", 3}, {"52.08", 3}, {"52.13", 2}, {"52.14", 2},
    {"52.99", 1},  {"13.01", 4}, {"13.04", 3}, {"13.10", 3}, {"13.12", 2}, {"13.13", 1},
    {"13.99", 1},  {"51.38", 5}, {"51.07", 3}, {"51.09", 2}, {"51.15", 2}, {"51.23", 2},
    {"44.07", 5},  {"44.04", 2}, {"43.01", 2}, {"25.01", 2}, {"11.01", 4}, {"11.07", 3},
    {"14.09", 2},  {"26.01", 1}, {"27.05", 2}, {"09.01", 2}, {"04.02", 1}, {"50.07", 2},
    {"30.10", 1},  {"24.01", 1}, {"31.05", 2}, {"45.10", 1}, {"42.28", 2}, {"51.24", 1}};
const std::vector<CipChoice> CIP_CERTIFICATE = {
    {"13.01", 4}, {"13.04", 2}, {"13.10", 3}, {"52.01", 4}, {"52.03", 2}, {"51.38", 3},
    {"51.07", 2}, {"44.07", 1}, {"11.01", 2}, {"43.01", 1}, {"51.01", 1}};
const std::vector<CipChoice> CIP_PROFESSIONAL = {{"22.01", 40}, {"22.00", 3},  {"22.02", 2},
                                                 {"51.12", 25}, {"51.20", 10}, {"51.04", 8},
                                                 {"51.24", 5},  {"51.23", 4},  {"42.28", 3}};

// Draws x from 0 to total-1 and subtracts weights until x falls inside one entry. For weights 40,
// 3, 2, an x of 42 passes the first entry, leaves 2 and returns the second entry.
const char* _pick_cip(Rng& r, const std::vector<CipChoice>& pool) {
  int64_t total = 0;
  for (const auto& c : pool) total += c.weight;
  int64_t x = r.uniform_int(0, total - 1);
  for (const auto& c : pool) {
    if (x < c.weight) return c.code;
    x -= c.weight;
  }
  // Reading front() needs a non-empty pool.
  return pool.front().code;
}

void _gr_profile(Student& s, Rng& r, const YearInfo&) {
  s.ability = r.normal(0, 1);
  // The threshold is 0 here, so about half of graduate applicants are admitted.
  s.adm_stat = s.ability + r.normal(0, 1) > 0 ? 1 : 0;
  s.enr_stat = s.adm_stat ? (r.chance(0.56) ? 1 : 0) : -3;
  s.full = s.enr_stat == 1 ? (r.chance(0.76) ? 1 : 0) : -3;
  s.fa_stat = s.full == 1 ? r.pick({{1, 53}, {0, 42}, {-1, 5}}) : -3;
  s.degcert = r.pick({{7, 143}, {18, 64}, {17, 34}, {6, 20}, {19, 16}, {99, 12}, {8, 11}});
  // The code pool follows degcert. 99 mostly keeps "99.99", and any unlisted degcert, such as 19,
  // draws from the research or masters pool at even odds.
  switch (s.degcert) {
    case 18:
      s.cip = _pick_cip(r, CIP_PROFESSIONAL);
      break;
    case 17:
      s.cip = _pick_cip(r, CIP_RESEARCH);
      break;
    case 7:
      s.cip = _pick_cip(r, CIP_MASTERS);
      break;
    case 6:
    case 8:
      s.cip = _pick_cip(r, CIP_CERTIFICATE);
      break;
    case 99:
      s.cip = r.chance(0.8) ? "99.99" : _pick_cip(r, CIP_MASTERS);
      break;
    default:
      s.cip = r.chance(0.05) ? "99.99" : _pick_cip(r, r.chance(0.5) ? CIP_RESEARCH : CIP_MASTERS);
  }
  // rfind at position 0 is a prefix test, so law holds for any code starting with "22.". medicine
  // needs "51.12" together with degcert 17, 18 or 19.
  s.law = s.cip.rfind("22.", 0) == 0;
  s.medicine = s.cip == "51.12" && (s.degcert == 17 || s.degcert == 18 || s.degcert == 19);
}

std::vector<ColumnGen> _gr_columns() {
  return {
      {"stu_id", Years::All, _stu_id},
      {"race_eth", Years::All, _race},
      {"sex", Years::All,
       [](Student&, Rng& r, const YearInfo&) {
         // Graduate sex uses an even split, unlike the undergraduate weighting.
         return _code(r.pick({{0, 50}, {1, 50}}));
       }},
      {"adm_stat", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.adm_stat); }},
      {"enr_stat", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.enr_stat); }},
      {"full_time", Years::All, [](Student& s, Rng&, const YearInfo&) { return _code(s.full); }},
      {"degcert_seek", Years::All,
       [](Student& s, Rng&, const YearInfo&) { return _code(s.degcert); }},
      {"cip4", Years::All,
       [](Student& s, Rng&, const YearInfo&) { return Cell::num(std::stod(s.cip)); }},
      {"gre_score", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         // Law and medicine students take the GRE with chance 0.2, all others with 0.7.
         bool takes = r.chance(s.law || s.medicine ? 0.2 : 0.7);
         return _code(takes ? _score(r, 308 + 8 * s.ability, 6, 260, 340) : -1);
       }},
      {"lsat_score", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         // Non-law students get -3, except for 1.5% who get -1.
         if (!s.law) return _code(r.chance(0.015) ? -1 : -3);
         return _code(r.chance(0.1) ? -1 : _score(r, 156 + 7 * s.ability, 4, 120, 180));
       }},
      {"mcat_score", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         if (!s.medicine) return _code(r.chance(0.05) ? -1 : -3);
         return _code(r.chance(0.1) ? -1 : _score(r, 508 + 6 * s.ability, 4, 472, 528));
       }},
      {"fam_incm", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         // Graduate income does not depend on ability; it is still stored in s.income.
         s.income = r.pick({{-1, 22}, {1, 12}, {2, 13}, {3, 19}, {4, 17}, {5, 17}});
         return _code(s.income);
       }},
      {"fa_stat", Years::Y6, [](Student& s, Rng&, const YearInfo&) { return _code(s.fa_stat); }},
      {"gpa_yr1", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) {
         if (s.full != 1) return _code(-3);
         return r.chance(0.08) ? _code(-1)
                               : Cell::num(_gpa(r, 3.45 + 0.2 * s.ability, 0.25, 2.0, 4.0));
       }},
      {"tuit_fees", Years::All,
       [](Student& s, Rng& r, const YearInfo&) {
         if (s.full == -3) return _code(-3);
         // Part-timers get -1 in 5% of cases, otherwise a lower fee range than full-timers.
         if (s.full == 0) return r.chance(0.05) ? _code(-1) : Cell::num(_money(r, 5000, 33000));
         return Cell::num(_money(r, 10000, 66000));
       }},
      {"instaid_award", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _award(s, r, 1000, 40000); }},
      {"instaid_recd", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _received(s, r); }},
      {"lclstatfedaid_award", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _award(s, r, 500, 15000); }},
      {"lclstatfedaid_recd", Years::Y6,
       [](Student& s, Rng& r, const YearInfo&) { return _received(s, r); }},
  };
}

// Draws only ability; the completer columns read no Student field other than id.
void _no_profile(Student& s, Rng& r, const YearInfo&) {
  s.ability = r.normal(0, 1);
}

bool _is_y6(const std::string& y) {
  // The six years in which Y6 columns and datasets exist.
  for (const char* v : {"2019-20", "2020-21", "2021-22", "2022-23", "2023-24", "2024-25"})
    if (y == v) return true;
  return false;
}

}  // namespace

// Keeps only the alphanumerics of the tag, pads them with zeros and cuts them to four: tag "19-20"
// gives key_suffix "_1920", and a tag of "5" gives "_5000".
YearInfo year_info(const std::string& year) {
  YearInfo yi;
  yi.year = year;
  yi.tag = year_tag(year);  // as the program looks the sheet up
  std::string digits;
  for (char c : yi.tag)
    if (std::isalnum(static_cast<unsigned char>(c))) digits += c;
  digits = (digits + "0000").substr(0, 4);
  yi.key_suffix = "_" + digits;
  // start_year is parsed only when the first four characters are digits; otherwise it keeps its
  // default.
  if (year.size() >= 4 && std::all_of(year.begin(), year.begin() + 4, ::isdigit))
    yi.start_year = std::stoi(year.substr(0, 4));
  // Only "2025-26" uses the compact Instructions layout. Y3 and Y1 are subsets of the Y6 years.
  yi.compact_layout = year == "2025-26";
  yi.y6 = _is_y6(year);
  yi.y3 = year == "2019-20" || year == "2020-21" || year == "2021-22";
  yi.y1 = year == "2019-20";
  return yi;
}

const std::vector<DatasetGen>& dataset_gens() {
  // Built once on the first call. The weights are the relative shares among which the student
  // total is divided.
  static const std::vector<DatasetGen> gens = {
      {"UGAdm", "Undergraduate Admissions", Years::All, 40, _ug_profile, _ug_columns()},
      {"UGComp", "Undergraduate Completers", Years::Y6, 15, _no_profile,
       _comp_columns(_comp_gpa_ug)},
      {"GRAdm", "Graduate Admissions", Years::All, 30, _gr_profile, _gr_columns()},
      {"GRComp", "Graduate Completers", Years::Y6, 12, _no_profile, _comp_columns(_comp_gpa_gr)},
  };
  return gens;
}

// Exact match on the short name; unknown names give nullptr, which parse_options turns into an
// error.
const DatasetGen* find_dataset_gen(std::string_view name) {
  for (const DatasetGen& d : dataset_gens())
    if (name == d.name) return &d;
  return nullptr;
}

std::vector<std::string> column_names(const DatasetGen& ds, const YearInfo& yi) {
  // Keeps table order, so stu_id stays first whenever it exists in the year.
  std::vector<std::string> out;
  for (const ColumnGen& c : ds.columns)
    if (yi.has(c.years)) out.emplace_back(c.name);
  return out;
}

}  // namespace vorn::sample
