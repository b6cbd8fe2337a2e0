/*
 * Flattens the nested count and quantile task maps into flat outline lists, one outline per task,
 * in map iteration order. Of the fixed dimensions, subgroups and filters, only their names are
 * kept.
 */
#include "post_processing/task_outlines.hpp"

namespace vorn {

std::vector<CountTaskOutline> count_task_outlines(const AggregationMap& tasks) {
  std::vector<CountTaskOutline> out;
  for (const auto& [tab, domains] : tasks)
    for (const auto& [domain, domain_tasks] : domains)
      for (const auto& [task, def] : domain_tasks)
        out.push_back({task.df, agg_output_column(task, def),
                       def.fixed ? def.fixed->keys() : std::vector<std::string>{},
                       def.subgroups ? def.subgroups->keys() : std::vector<std::string>{}});
  return out;
}

std::vector<QuantileTaskOutline> quantile_task_outlines(const QuantileMap& tasks) {
  std::vector<QuantileTaskOutline> out;
  for (const auto& [dataset, sections] : tasks)
    for (const auto& [section, section_tasks] : sections)
      for (const auto& [task, def] : section_tasks)
        out.push_back({task.df, task.variable + "_" + std::to_string(task.func), def.fixed.keys(),
                       def.filters.keys(), def.constraints});
  return out;
}

}  // namespace vorn
