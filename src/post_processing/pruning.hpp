// Drops the rows of the score-quintile subgroups at field and credential-level combinations that
// the prune conditions exclude.
#pragma once

#include <vector>

#include "constants/output_schema.hpp"
#include "core/types.hpp"

namespace vorn {

// The prune conditions of one table: driver column -> driver value -> filter column -> allowed.
using TablePruneConditions = PruneConditions::value_type::second_type;

// One mark per row of `table`: 1 where the conditions exclude the row.
std::vector<char> pruned_rows(const Table& table, const TablePruneConditions& conditions);

// The tables of `tables` with the excluded rows removed, under the same names. Every table name
// must have an entry in `conditions` (std::out_of_range otherwise).
// The columns the conditions read: drivers and filters, each once, in order of appearance.
std::vector<std::string> condition_columns(const TablePruneConditions& conditions);

TableMap prune_rows(TableMap tables, const PruneConditions& conditions = CONDITIONS);

}  // namespace vorn
