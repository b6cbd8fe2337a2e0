// The output assembly from the aggregate tables to the final table `first_look`: level merges,
// missing-value codes, pruning, the final merge, label recoding and presentation rules.
#pragma once

#include <string>
#include <vector>

#include "core/table.hpp"
#include "core/types.hpp"
#include "post_processing/missing_values.hpp"
#include "post_processing/pruning.hpp"

namespace vorn {

struct AssemblyInputs {
  TableMap agg_file;         // dataset -> aggregate table; released level by level as merged
  const ElidedMap& elided;   // dataset -> its rows left out by count_pruning_before_codes
  const TableMap& quants;    // dataset -> quantile cut-point table
  const BinMap& bin_map;     // quintile range labels
  const Codebook& codebook;  // the year's codebook
  const std::vector<std::string>& available_tabs;  // analysis dataset names
  // The count and quantile task tables (built with the run's blank_status), as outlines.
  const std::vector<CountTaskOutline>& count_tasks;
  const std::vector<QuantileTaskOutline>& quantile_tasks;
  const std::string& unitid;
  const std::string& academic_year;
  size_t threads = 1;  // the most threads the column passes use
};

// The prune conditions of the count rows when they read only columns that the missing-value
// codes never change (keys, labels, level): the rows they drop can then go before the codes are
// applied, as the count tables are merged or even built. Null otherwise.
const TablePruneConditions* count_pruning_before_codes(
    const std::vector<CountTaskOutline>& count_tasks,
    const std::vector<std::string>& available_tabs);

// Runs the output assembly and returns `first_look`, logging its progress lines. Pass the
// aggregate tables moved in: they are the largest tables of a run.
Table assemble_output(AssemblyInputs in);

namespace detail {
// The file table of a run without data: the column-name row and the label row only.
Table empty_export_table();
}  // namespace detail

}  // namespace vorn
