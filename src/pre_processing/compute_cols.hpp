// The derived-column engine: runs a set of derived-column definitions over one cohort table in
// dependency order, prints a trace line per definition and collects the score quintile labels.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "constants/computed_col_types.hpp"
#include "core/ordered_map.hpp"
#include "core/table.hpp"
#include "core/types.hpp"
#include "core/value.hpp"

namespace vorn {

// A transform writes the definition's target column into the table; QuantileBins also returns
// its bin map.
using Transform = std::function<std::optional<CohortBinMap>(Table&, const ComputedColDef&)>;
using TransformRegistry = OrderedMap<TransformType, Transform>;

// Transform type -> transform, one for each type in TRANSFORM_TYPE_NAMES order.
extern TransformRegistry& TRANSFORM_REGISTRY;
void register_transform(TransformType type, Transform transform);

// The stream the trace lines go to (standard output unless a test redirects it, or this thread
// holds a TraceBuffer).
std::ostream& trace_stream();

// While it lives, the trace lines of the thread that made it are kept in it instead: work done
// on several threads hands its lines over in the order a one-thread run would print them.
class TraceBuffer {
 public:
  TraceBuffer();
  ~TraceBuffer();
  TraceBuffer(const TraceBuffer&) = delete;
  TraceBuffer& operator=(const TraceBuffer&) = delete;
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::ostream* before_;
};
namespace detail {
void set_trace_stream(std::ostream* out);
}  // namespace detail

// Prints "⚠️ Warning: '{name}' depends on missing column '{col}'" for every name in a
// definition's source or dependencies that is neither a table column nor a target of the set.
void validate_dependencies(const Table& df, const DefinitionSet& defs);

// Names of the definition's source and dependencies (each once) that the table lacks.
std::vector<std::string> can_compute_column(const Table& df, const ComputedColDef& def);

// The dependency graph: nodes in order of first appearance, successors in edge order.
struct DependencyGraph {
  std::vector<std::string> nodes;
  std::vector<std::vector<size_t>> successors;
  std::vector<size_t> in_degree;
};
namespace detail {
DependencyGraph get_dependency_graph(const DefinitionSet& defs);

// Targets in execution order: generation by generation, targets only. Throws
// std::runtime_error "Circular dependency detected among computed columns." on a cycle.
std::vector<std::string> get_execution_order(const DefinitionSet& defs);
}  // namespace detail

// Adds the derived columns of `defs` to `df` in place and returns the merged bin map.
CohortBinMap apply_computed_columns(Table& df, const DefinitionSet& defs, bool verbose = true);

namespace detail {
// Adds the entries of `from` into `into` (same keys: the later entry wins).
void merge_bin_maps(CohortBinMap& into, const CohortBinMap& from);
}  // namespace detail

// One mapping set (category, "cip4", codes) per field-of-study category of a code -> category
// map: categories in order of first appearance, codes in map order.
std::vector<MappingSet> build_mapping_sets(const OrderedMap<std::string, std::string>& cip_map);

// The six transforms.
std::optional<CohortBinMap> transform_flag(Table& df, const ComputedColDef& def);
std::optional<CohortBinMap> transform_mapping(Table& df, const ComputedColDef& def);
std::optional<CohortBinMap> transform_zero_out(Table& df, const ComputedColDef& def);
std::optional<CohortBinMap> transform_aggregated(Table& df, const ComputedColDef& def);
std::optional<CohortBinMap> transform_derived(Table& df, const ComputedColDef& def);
std::optional<CohortBinMap> transform_quantile_bins(Table& df, const ComputedColDef& def);

}  // namespace vorn
