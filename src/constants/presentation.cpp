/*
 * Builds PRESENTATION_RULES, the table of label, rounding and text transform for each output
 * column, from the flat ROWS list. _build walks ROWS in order and turns each Row into a
 * PresentationRule keyed by its column name. The label is copied, and a Precision is attached only
 * when the row has a digit count. Rows marked GPA-contingent also get one digit wherever
 * subgroup_variable is the secondary school GPA quintile variable. The table is computed once
 * during static initialization and is only read afterwards.
 */
#include "constants/presentation.hpp"

#include <utility>
#include <vector>

namespace vorn {
namespace {

// One column of the output file as listed in ROWS; _build turns each Row into one
// PresentationRule.
struct Row {
  const char* key;
  const char* label;
  int digits;  // -1: no rounding
  // When true, _build adds a 1-digit override for rows whose subgroup_variable is "Unweighted
  // secondary school GPA quintiles". It is read only when digits is not NONE, because the override
  // lives inside the Precision.
  bool gpa_contingent;
  // Copied verbatim into text_transform. In ROWS it is empty for every column except
  // subgroup_value_label, which uses "range_dash".
  const char* transform;
};

// Sentinel for Row::digits meaning the column gets no Precision at all, so its values are left
// unrounded. It must stay distinct from the 0 and 2 digit counts used in ROWS.
constexpr int NONE = -1;

// Key, label, rounding digits, one decimal in the GPA quintile rows, text transform.
const std::vector<Row> ROWS = {
    {"UNITID", "UNITID", NONE, false, ""},
    {"academic_year", "Academic Year", NONE, false, ""},
    {"level", "UG/G Level", NONE, false, ""},
    {"race_eth", "Race/Ethnicity", NONE, false, ""},
    {"sex", "Sex", NONE, false, ""},
    {"subgroup_variable", "Subgroup label", NONE, false, ""},
    {"subgroup_value", "Subgroup value", NONE, false, ""},
    {"subgroup_value_label", "Subgroup categories", NONE, false, "range_dash"},
    {"field", "Field of Study", NONE, false, ""},
    {"credlevel", "Credential Level", NONE, false, ""},
    {"applied_count", "Applied", 0, false, ""},
    {"adm_stat_count", "Admitted", 0, false, ""},
    {"enr_stat_count", "Enrolled", 0, false, ""},
    {"remed_crs_count", "Enrolled in Remedial Course", 0, false, ""},
    {"not_remed_crs_count", "Not Enrolled in Remedial Course", 0, false, ""},
    {"conted_crs_count", "Enrolled in Continuing Education Course", 0, false, ""},
    {"not_conted_crs_count", "Not Enrolled in Continuing Education Course", 0, false, ""},
    {"gpa_yr1_mean", "First Year GPA", 2, false, ""},
    {"totalaid_award_count", "Total grant/scholarship aid awarded - Count", 0, false, ""},
    {"totalaid_award_sum", "Total grant/scholarship aid awarded Amount", 0, false, ""},
    {"totalaid_award_mean", "Total grant/scholarship aid awarded - Average Amount", 0, false, ""},
    {"totalaid_recd_count", "Total grant/scholarship aid received - Count", 0, false, ""},
    {"totalaid_recd_sum", "Total grant/scholarship aid received - Amount", 0, false, ""},
    {"totalaid_recd_mean", "Total grant/scholarship aid received - Average Amount", 0, false, ""},
    {"instaid_award_count", "Institutional grant/scholarship aid awarded - Count", 0, false, ""},
    {"instaid_award_sum", "Institutional grant/scholarship aid awarded - Amount", 0, false, ""},
    {"instaid_award_mean", "Institutional grant/scholarship aid awarded - Average Amount", 0, false,
     ""},
    {"instaid_recd_count", "Institutional grant/scholarship aid received - Count", 0, false, ""},
    {"instaid_recd_sum", "Institutional grant/scholarship aid received - Amount", 0, false, ""},
    {"instaid_recd_mean", "Institutional grant/scholarship aid received - Average Amount", 0, false,
     ""},
    {"needaid_award_count", "Need-based institutional grant/scholarship aid awarded - Count", 0,
     false, ""},
    {"needaid_award_sum", "Need-based institutional grant/scholarship aid awarded - Amount", 0,
     false, ""},
    {"needaid_award_mean",
     "Need-based institutional grant/scholarship aid awarded - Average Amount", 0, false, ""},
    {"needaid_recd_count", "Need-based institutional grant/scholarship aid received - Count", 0,
     false, ""},
    {"needaid_recd_sum", "Need-based institutional grant/scholarship aid received - Amount", 0,
     false, ""},
    {"needaid_recd_mean",
     "Need-based institutional grant/scholarship aid received - Average Amount", 0, false, ""},
    {"notneedaid_award_count", "Not Need-based institutional grant/scholarship aid awarded - Count",
     0, false, ""},
    {"notneedaid_award_sum", "Not Need-based institutional grant/scholarship aid awarded - Amount",
     0, false, ""},
    {"notneedaid_award_mean",
     "Not Need-based institutional grant/scholarship aid awarded - Average Amount", 0, false, ""},
    {"notneedaid_recd_count", "Not Need-based institutional grant/scholarship aid received - Count",
     0, false, ""},
    {"notneedaid_recd_sum", "Not Need-based institutional grant/scholarship aid received - Amount",
     0, false, ""},
    {"notneedaid_recd_mean",
     "Not Need-based institutional grant/scholarship aid received - Average Amount", 0, false, ""},
    {"lclstatfedaid_award_count", "Local/State/Federal grant/scholarship aid awarded - Count", 0,
     false, ""},
    {"lclstatfedaid_award_sum", "Local, State, Federal grant/scholarship aid awarded - Amount", 0,
     false, ""},
    {"lclstatfedaid_award_mean",
     "Local/State/Federal grant/scholarship aid awarded - Average Amount", 0, false, ""},
    {"lclstatfedaid_recd_count", "Local/State/Federal grant/scholarship aid received - Count", 0,
     false, ""},
    {"lclstatfedaid_recd_sum", "Local, State, Federal grant/scholarship aid received - Amount", 0,
     false, ""},
    {"lclstatfedaid_recd_mean",
     "Local/State/Federal grant/scholarship aid received - Average Amount", 0, false, ""},
    {"revised_grad_count", "GradRates Revised Cohort", 0, false, ""},
    {"grad_exclude_count", "GradRate Exclusions", 0, false, ""},
    {"adjusted_grad_count", "GradRates Adjusted Cohort", 0, false, ""},
    {"comp_100_count", "GradRate Completors 100% (4 year)", 0, false, ""},
    {"comp_150_count", "GradRate Completors 150% (6 year)", 0, false, ""},
    {"tuit_fees_mean", "Tution+Fees", 0, false, ""},
    {"comp_gpa_mean", "Final/Cumulative GPA (average)", 2, false, ""},
    {"applied_low", "Applicants Quintile Startpoint", 0, true, ""},
    {"applied_high", "Applicants Quintile Endpoint", 0, true, ""},
    {"adm_stat_low", "Admissions Quintile Startpoint", 0, true, ""},
    {"adm_stat_high", "Admissions Quintile Endpoint", 0, true, ""},
    {"enr_stat_low", "Enrollment Quintile Startpoint", 0, true, ""},
    {"enr_stat_high", "Enrollment Quintile Endpoint", 0, true, ""},
    {"gpa_yr1_count", "First Year GPA (count)", 0, false, ""},
    {"comp_gpa_count", "Final/Cumulative GPA (count)", 0, false, ""},
    {"unk_conted_crs_count", "Unknown if in Enrolled in Continuing Education Course", 0, false, ""},
    {"unk_remed_crs_count", "Unknown if in Enrolled in Remedial Course", 0, false, ""},
};

// Converts ROWS into keyed rules. The applied_low row (digits 0, gpa_contingent true) yields
// precision {default_digits 0, contingent {subgroup_variable: {GPA quintiles: 1}}}. gpa_yr1_mean
// yields {default_digits 2} with no overrides, and UNITID yields no precision.
PresentationRules _build() {
  PresentationRules out;
  for (const Row& r : ROWS) {
    PresentationRule rule;
    rule.label = r.label;
    // Rows marked NONE keep precision as an empty optional; this is how identifier and label
    // columns such as UNITID and field avoid rounding.
    if (r.digits != NONE) {
      Precision p;
      p.default_digits = r.digits;
      // The override is keyed by column and then by value. A reader checks the row's
      // subgroup_variable cell and uses 1 digit instead of default_digits when it matches.
      if (r.gpa_contingent)
        p.contingent["subgroup_variable"].insert_or_assign(
            Value("Unweighted secondary school GPA quintiles"), 1);
      rule.precision = std::move(p);
    }
    rule.text_transform = r.transform;
    // insert_or_assign keys the rule by column name, so a repeated key in ROWS would overwrite the
    // earlier rule rather than add a second column.
    out.insert_or_assign(r.key, std::move(rule));
  }
  return out;
}

}  // namespace

// ROWS is defined earlier in this same translation unit, so it is already initialized when _build
// runs here. Moving this definition above ROWS would make _build read ROWS before its
// initialization.
const PresentationRules PRESENTATION_RULES = _build();

}  // namespace vorn
