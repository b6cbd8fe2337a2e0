#include "pre_processing/transform_datasets.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "constants/computed_cols.hpp"
#include "constants/lookups_schema.hpp"
#include "core/log.hpp"
#include "core/parallel.hpp"
#include "pre_processing/compute_cols.hpp"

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

namespace {

// The most cells of cohort tables derived side by side (about 256 MiB of cells).
constexpr size_t MAX_CELLS_AT_ONCE = size_t{16} << 20;

// What one cohort gives: its analysis dataset, for an admissions cohort the enrolled subset and
// the bin labels, and the trace lines printed on the way.
struct CohortResult {
  Table dataset;
  std::optional<Table> enrolled;
  std::optional<CohortBinMap> bins;
  std::string trace;
};

void _derive_cohort(const std::string& cohort, Table df,
                    const OrderedMap<std::string, DefinitionSet>& definitions, CohortResult& out) {
  auto defs = definitions.find(cohort);
  if (defs == definitions.end()) {
    out.dataset = std::move(df);
    return;
  }
  CohortBinMap bins = apply_computed_columns(df, defs->second);
  if (cohort.find("Adm") == std::string::npos) {
    out.dataset = _take_columns(df, _present(df, _schema_of(cohort)));
    return;
  }
  // The enrolled subset is gathered first: the full dataset then takes the columns over.
  const std::string test_col = cohort.rfind("UG", 0) == 0 ? "first_full" : "full_time";
  out.enrolled =
      _gather(df, _present(df, _schema_of("enr_" + cohort)), _enrolled_rows(df, test_col));
  out.dataset = _take_columns(df, _present(df, _schema_of(cohort)));
  out.bins = std::move(bins);
}

}  // namespace

DerivedDatasets transform_datasets(TableMap raw_lookup,
                                   const std::vector<MappingSet>& cip_mapping_sets,
                                   size_t threads) {
  DerivedDatasets out;
  const auto definitions = computed_cols(cip_mapping_sets);
  // Each cohort's table is worked on in place and its unused columns are freed as soon as it is
  // done, so the derived columns reuse that memory. With several threads the cohorts are derived
  // at once, each keeping its trace lines, printed afterwards in cohort order (up to and
  // including the first cohort that failed, whose failure then ends the step).
  const std::vector<std::string> cohorts = raw_lookup.keys();
  std::vector<CohortResult> results(cohorts.size());
  // Cohorts derived side by side hold their derived columns at the same time: only small tables
  // go at once, so that the largest workbooks keep the memory of one cohort at a time.
  size_t cells = 0;
  for (const auto& [cohort, table] : raw_lookup) cells += table.num_rows() * table.num_cols();
  const bool buffered = threads > 1 && cohorts.size() > 1 && cells <= MAX_CELLS_AT_ONCE;
  std::vector<std::exception_ptr> failed =
      run_parallel(cohorts.size(), buffered ? threads : 1, [&](size_t i) {
        std::optional<TraceBuffer> buffer;
        if (buffered) buffer.emplace();
        struct Keep {
          std::optional<TraceBuffer>& buffer;
          std::string& trace;
          ~Keep() {
            if (buffer) trace = buffer->text();
          }
        } keep{buffer, results[i].trace};
        _derive_cohort(cohorts[i], std::move(raw_lookup.at(cohorts[i])), definitions, results[i]);
      });
  for (size_t i = 0; i < cohorts.size(); ++i) {
    trace_stream() << results[i].trace;
    if (failed[i]) {
      trace_stream().flush();
      std::rethrow_exception(failed[i]);
    }
    CohortResult& r = results[i];
    out.df_lookups.insert_or_assign(cohorts[i], std::move(r.dataset));
    if (r.enrolled) out.df_lookups.insert_or_assign("enr_" + cohorts[i], std::move(*r.enrolled));
    if (r.bins) out.bin_map.insert_or_assign(cohorts[i], std::move(*r.bins));
  }
  return out;
}

DerivedDatasets prepare_datasets(TableMap raw_lookup,
                                 const std::vector<MappingSet>& cip_mapping_sets, size_t threads) {
  log_info("Preparing datasets for aggregation...");
  return transform_datasets(std::move(raw_lookup), cip_mapping_sets, threads);
}

}  // namespace vorn
