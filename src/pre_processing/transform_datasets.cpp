#include "pre_processing/transform_datasets.hpp"

#include <utility>

#include "constants/computed_cols.hpp"
#include "constants/lookups_schema.hpp"
#include "core/log.hpp"

namespace vorn {
namespace {

// The columns of `names` that the table has, in the list's order.
std::vector<std::string> _present(const Table& df, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (df.has(n)) out.push_back(n);
  return out;
}

const std::vector<std::string>& _schema_of(const std::string& dataset) {
  static const std::vector<std::string> none;
  const auto& schema = lookups_schema();
  auto it = schema.find(dataset);
  return it == schema.end() ? none : it->second;
}

// Rows whose cells in both columns read "1" as text; none when a column is absent.
std::vector<size_t> _enrolled_rows(const Table& df, const std::string& test_col) {
  std::vector<size_t> rows;
  if (!df.has("enr_stat") || !df.has(test_col)) return rows;
  const Column& enr = df.col("enr_stat");
  const Column& test = df.col(test_col);
  auto is_one = [](const Value& v) {
    if (v.is_int()) return v.as_int() == 1;
    if (v.is_text()) return v.as_text() == "1";
    return false;  // a real writes as "1.0", a boolean as "True"
  };
  for (size_t r = 0; r < df.num_rows(); ++r)
    if (is_one(enr[r]) && is_one(test[r])) rows.push_back(r);
  return rows;
}

// The named columns of the given rows, in the order of `names`.
Table _gather(const Table& df, const std::vector<std::string>& names,
              const std::vector<size_t>& rows) {
  Table out;
  out.set_num_rows(rows.size());
  for (const auto& name : names) {
    const Column& from = df.col(name);
    std::vector<Value> cells;
    cells.reserve(rows.size());
    for (size_t r : rows) cells.push_back(from[r]);
    out.set(name, Column(std::move(cells), from.dtype()));
  }
  return out;
}

// The named columns, moved out of `df` (which is left without their cells).
Table _take_columns(Table& df, const std::vector<std::string>& names) {
  Table out;
  out.set_num_rows(df.num_rows());
  for (const auto& name : names) out.set(name, std::move(df.col(name)));
  return out;
}

}  // namespace

DerivedDatasets transform_datasets(TableMap raw_lookup,
                                   const std::vector<MappingSet>& cip_mapping_sets) {
  DerivedDatasets out;
  const auto definitions = computed_cols(cip_mapping_sets);
  for (auto& [cohort, raw] : raw_lookup) {
    // Each cohort's table is worked on in place and its unused columns are freed before the
    // next cohort, so the derived columns reuse that memory.
    Table df = std::move(raw);
    auto defs = definitions.find(cohort);
    if (defs == definitions.end()) {
      out.df_lookups.insert_or_assign(cohort, std::move(df));
      continue;
    }
    CohortBinMap bins = apply_computed_columns(df, defs->second);
    if (cohort.find("Adm") == std::string::npos) {
      out.df_lookups.insert_or_assign(cohort, _take_columns(df, _present(df, _schema_of(cohort))));
      continue;
    }
    // The enrolled subset is gathered first: the full dataset then takes the columns over.
    const std::string test_col = cohort.rfind("UG", 0) == 0 ? "first_full" : "full_time";
    const std::string enr_name = "enr_" + cohort;
    Table enr = _gather(df, _present(df, _schema_of(enr_name)), _enrolled_rows(df, test_col));
    out.df_lookups.insert_or_assign(cohort, _take_columns(df, _present(df, _schema_of(cohort))));
    out.df_lookups.insert_or_assign(enr_name, std::move(enr));
    out.bin_map.insert_or_assign(cohort, std::move(bins));
  }
  return out;
}

DerivedDatasets prepare_datasets(TableMap raw_lookup,
                                 const std::vector<MappingSet>& cip_mapping_sets) {
  log_info("Preparing datasets for aggregation...");
  return transform_datasets(std::move(raw_lookup), cip_mapping_sets);
}

}  // namespace vorn
