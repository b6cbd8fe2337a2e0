// Level merge (the per-dataset aggregate tables of a level side by side, levels stacked) and the
// final merge (quantile cut points joined onto the count rows).
#pragma once

#include <string>
#include <vector>

#include "constants/output_schema.hpp"
#include "core/table.hpp"
#include "core/types.hpp"
#include "post_processing/pruning.hpp"

namespace vorn {

// The level table of one level: the tables of `datasets` present in `df_dict` joined on
// `key_cols` (full outer join), without `dataset`, with the first dataset's
// `subgroup_value_label` ("" on rows only later datasets have) and a `level` column. Rows sorted
// by the keys when two or more datasets were joined. Empty when no dataset is present.
Table merge_levels(const TableMap& df_dict, const std::string& level_name,
                   const std::vector<std::string>& datasets,
                   const std::vector<std::string>& key_cols = KEY_COLS,
                   const std::vector<std::string>& all_fixed_dims = ALL_FIXED_DIMS);

// The non-empty level tables of every level of `merge_map`, stacked in level order. A table
// without columns when every level is empty.
//
// With `prune`, the rows those conditions exclude are left out as they are merged: the result is
// that of prune_rows on the whole merged table, column types included, without building the
// whole table.
//
// With `elided`, the tables of `df_dict` named there lack rows (the ones `prune` would drop,
// decided by their keys alone): the result is that of the merge of the whole tables with `prune`.
// A level table's columns are made on up to `threads` threads.
Table merge_all_levels(const TableMap& df_dict, const MergeMap& merge_map = MERGE_MAP,
                       const std::vector<std::string>& key_cols = KEY_COLS,
                       const std::vector<std::string>& all_fixed_dims = ALL_FIXED_DIMS,
                       const TablePruneConditions* prune = nullptr,
                       const ElidedMap* elided = nullptr, size_t threads = 1);
// The same, releasing the tables of each level once the level is merged.
Table merge_all_levels(TableMap&& df_dict, const MergeMap& merge_map = MERGE_MAP,
                       const std::vector<std::string>& key_cols = KEY_COLS,
                       const std::vector<std::string>& all_fixed_dims = ALL_FIXED_DIMS,
                       const TablePruneConditions* prune = nullptr,
                       const ElidedMap* elided = nullptr, size_t threads = 1);

// The count rows with the cut points of their matching quantile rows, ordered by the text keys of
// `level` and `key_cols`. Quantile rows without a count partner are reported on standard error
// and dropped. Throws std::runtime_error when the keys of either side are not unique. The columns
// are moved and made on up to `threads` threads.
Table final_merge(Table agg_data, const Table& quants, size_t threads = 1);
Table final_merge(Table agg_data, const Table& quants, const std::vector<std::string>& merge_cols,
                  size_t threads = 1);

// The warning text for `n` quantile-only rows with the example key table (without a prefix).
std::string quant_only_warning(size_t n, const std::vector<std::string>& key_names,
                               const std::vector<std::vector<std::string>>& example_rows);

}  // namespace vorn
