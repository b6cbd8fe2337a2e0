/*
 * Builds, once, the map from category key to the reading order of its labels, which the review
 * tables sort their rows by, and hands it out read-only through index_spex(). _build fills one
 * CategoryOrder per key through _order. Every order except "quintiles" starts with "Overall", and
 * only "quintiles" carries a rename list. Tab builders look entries up with spex.at, and aid_table
 * reads positions 1 and 2 of an order as its yes and no labels, so keys and label positions must
 * stay in step with those callers.
 */
#include "constants/review_report/index_spex.hpp"

namespace vorn {

namespace {

// Wraps each C string as a Value, keeping the given sequence, and leaves rename empty.
CategoryOrder _order(std::initializer_list<const char*> labels) {
  CategoryOrder c;
  for (const char* l : labels) c.order.emplace_back(l);
  return c;
}

IndexSpex _build() {
  IndexSpex spex;
  spex["yesno"] = _order({"Overall", "Yes", "No", "Unknown"});
  spex["race_eth"] =
      _order({"Overall", "U.S. Nonresident", "Hispanic/Latino", "American Indian or Alaska Native",
              "Asian", "Black or African American", "Native Hawaiian or Other Pacific Islander",
              "White", "Two or more races", "Race and ethnicity unknown"});
  spex["sex"] = _order({"Overall", "Female", "Male", "Not provided"});
  spex["adm_stat"] = _order({"Overall", "Admitted", "Not admitted"});
  spex["enr_stat"] = _order({"Overall", "Enrolled", "Not enrolled"});
  spex["first_full"] = _order({"Overall", "First-time, full-time", "Not first-time, full-time"});
  spex["full_time"] = _order({"Overall", "Full-time", "Not full-time"});
  spex["adm_proc"] = _order(
      {"Overall", "Early Action", "Early Decision", "Regular Admissions Process", "Unknown"});
  // Unlike every other order, this one opens with "Unknown" and has no "Overall" label, so a
  // quintile table lists the unknown bin first, then Quintile 1 to 5.
  CategoryOrder quintiles =
      _order({"Unknown", "Quintile 1", "Quintile 2", "Quintile 3", "Quintile 4", "Quintile 5"});
  // Maps raw bin codes to the labels the order is written in, and every target appears in the
  // order above. For example, a row whose code is "3" becomes "Quintile 3" and sits fourth, after
  // Unknown, Quintile 1 and Quintile 2.
  quintiles.rename = {{Value("-1"), Value("Unknown")},   {Value("1"), Value("Quintile 1")},
                      {Value("2"), Value("Quintile 2")}, {Value("3"), Value("Quintile 3")},
                      {Value("4"), Value("Quintile 4")}, {Value("5"), Value("Quintile 5")}};
  spex["quintiles"] = quintiles;
  spex["pell_elig"] = _order({"Overall", "Not Eligible for Pell Grant program",
                              "Eligible for Pell Grant program", "Unknown"});
  spex["parent_ed"] = _order({"Overall", "Parent(s) do not have a college degree",
                              "Parent(s) has a college degree", "Unknown"});
  spex["remed_crs"] = _order(
      {"Overall", "One or more remedial courses taken", "No remedial courses taken", "Unknown"});
  spex["conted_crs"] = _order({"Overall", "No Continuing Ed courses taken",
                               "One or more Continuing Ed courses taken", "Unknown"});
  spex["fa_stat"] = _order({"Overall", "Aided students", "Unaided students", "Unknown"});
  spex["ba_seek"] = _order({"Overall", "In the bachelor's or equivalent degree-seeking subcohort",
                            "Not in the bachelor's or equivalent degree-seeking subcohort"});
  // For the aid kinds, aid_table takes position 1 as the yes row and position 2 as the no row, so
  // swapping these two labels swaps what the rows mean.
  spex["instaid_award"] = _order({"Overall", "Awarded institutional grant aid",
                                  "Not awarded institutional grant aid", "Unknown"});
  spex["instaid_recd"] = _order({"Overall", "Received institutional grant aid",
                                 "Did not receive institutional grant aid", "Unknown"});
  // The key is also the column stem aid_table uses: from it, it reads needaid_award_count,
  // not_needaid_award_count, unk_needaid_award_count and needaid_award_mean.
  spex["needaid_award"] = _order({"Overall", "Awarded need-based institutional grant aid",
                                  "Not awarded need-based institutional grant aid", "Unknown"});
  spex["needaid_recd"] = _order({"Overall", "Received need-based institutional grant aid",
                                 "Did not receive need-based institutional grant aid", "Unknown"});
  spex["notneedaid_award"] =
      _order({"Overall", "Awarded non-need-based institutional grant aid",
              "Not awarded non-need-based institutional grant aid", "Unknown"});
  spex["notneedaid_recd"] =
      _order({"Overall", "Received non-need-based institutional grant aid",
              "Did not receive non-need-based institutional grant aid", "Unknown"});
  spex["lclstatfedaid_award"] =
      _order({"Overall", "Awarded local, state, or federal grant aid",
              "Not awarded local, state, or federal grant aid", "Unknown"});
  spex["lclstatfedaid_recd"] =
      _order({"Overall", "Received local, state, or federal grant aid",
              "Did not receive local, state, or federal grant aid", "Unknown"});
  spex["credlevel"] =
      _order({"Overall", "Graduate certificate", "Master's degree",
              "Doctor's degree - research/scholarship", "Doctor's degree - professional practice",
              "Doctor's degree - other"});
  spex["field"] = _order({"Overall", "Agriculture-Consumer Services-Trades", "Arts and Humanities",
                          "Business", "Economics and Political Science", "Education", "Health",
                          "Law", "Other Social Sciences", "Public Service", "STEM"});
  return spex;
}

}  // namespace

const IndexSpex& index_spex() {
  // The function-local static is built on the first call, with initialization that C++11 makes
  // thread-safe, and every later call returns that same map.
  static const IndexSpex SPEX = _build();
  return SPEX;
}

}  // namespace vorn
