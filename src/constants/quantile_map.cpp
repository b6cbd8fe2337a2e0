/*
 * Builds the quintile cut-point task table for the four admissions datasets. Each dataset gets one
 * task per score column under an "Admissions" section: seven undergraduate scores or three
 * graduate scores, each keyed by a QuantTask with 5 bins, giving 20 tasks in all. The definitions
 * share fixed race and sex value lists, and graduate tasks add credential and field lists. Each
 * listed status filter must equal 1, and LSAT is restricted to Law and MCAT to Health.
 */
#include "constants/quantile_map.hpp"

namespace vorn {
namespace {

struct DatasetTasks {
  const char* dataset;
  const char* cohort;  // whose sex list the tasks use
  bool graduate;
  std::vector<const char*> filters;
};

}  // namespace

QuantileMap quantile_map(const BlankStatus& blank_status, bool /*drop_blank*/) {
  OrderedMap<std::string, OrderedMap<std::string, ValueList>> vals;
  // Both cohorts start with sex codes {0, 1}, and fill codes from blank_status are appended after
  // them, so a UGAdm sex fill code c gives {0, 1, c}. Only each cohort's sex list is read below.
  for (const char* c : {"UGAdm", "GRAdm"}) vals[c]["sex"] = int_values({0, 1});
  for (const auto& [cohort, fills] : blank_status)
    for (const auto& [column, code] : fills) vals[cohort][column].push_back(code);

  const ValueList race = int_values({-1, 1, 2, 3, 4, 5, 6, 7, 8});
  const ValueList cred = int_values({-1, 68, 7, 17, 18, 19});
  const ValueList field = text_values(
      {"Arts and Humanities", "Education", "Public Service", "Agriculture-Consumer Services-Trades",
       "Business", "Other Social Sciences", "Economics/Political Science", "STEM", "Health",
       "Medical Residencies", "Other Residency Programs", "Law"});
  const std::vector<const char*> ug_scores = {"secndry_gpa", "sat_ovrall", "sat_math", "sat_read",
                                              "act_comp",    "act_math",   "act_eng"};
  const std::vector<const char*> gr_scores = {"gre_score", "lsat_score", "mcat_score"};
  const std::vector<DatasetTasks> datasets = {{"UGAdm", "UGAdm", false, {"applied", "adm_stat"}},
                                              {"enr_UGAdm", "UGAdm", false, {"enr_stat"}},
                                              {"GRAdm", "GRAdm", true, {"applied", "adm_stat"}},
                                              {"enr_GRAdm", "GRAdm", true, {"enr_stat"}}};

  QuantileMap map;
  for (const DatasetTasks& d : datasets) {
    auto& section = map[d.dataset]["Admissions"];
    for (const char* v : d.graduate ? gr_scores : ug_scores) {
      QuantTaskDef def;
      def.fixed.insert_or_assign("race_eth", race);
      def.fixed.insert_or_assign("sex", vals[d.cohort]["sex"]);
      if (d.graduate) {
        def.fixed.insert_or_assign("credlevel", cred);
        def.fixed.insert_or_assign("field", field);
      }
      for (const char* f : d.filters) def.filters.insert_or_assign(f, int_values({1}));
      if (std::string_view(v) == "lsat_score")
        def.constraints.insert_or_assign("field", text_values({"Law"}));
      if (std::string_view(v) == "mcat_score")
        def.constraints.insert_or_assign("field", text_values({"Health"}));
      // The key carries the dataset as well as the variable, so the admissions and enrolled tasks
      // for the same score stay distinct. insert_or_assign would replace an equal key.
      section.insert_or_assign(QuantTask{v, d.dataset, 5}, std::move(def));
    }
  }
  return map;
}

}  // namespace vorn
