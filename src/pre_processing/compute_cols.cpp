/*
 * Runs derived-column definitions over a table. Transforms are looked up by type in a registry
 * that is filled on first use. Targets are ordered by their declared dependencies, generation by
 * generation, and a cycle throws. apply_computed_columns then runs each target in that order,
 * skips any whose inputs the table lacks, and merges the bin maps the transforms return. Trace
 * lines go to a shared stream unless the current thread holds a TraceBuffer.
 */
#include "pre_processing/compute_cols.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <iostream>
#include <stdexcept>

namespace vorn {
namespace {

constexpr const char* WARNING_SIGN = "\xE2\x9A\xA0\xEF\xB8\x8F";  // U+26A0 U+FE0F
constexpr const char* ARROW = "\xE2\x86\x92";                     // U+2192

// The registry is a function-local static, filled with the six built-in transforms on the first
// call; later register_transform calls add entries or replace them.
TransformRegistry& _registry() {
  static TransformRegistry registry;
  static bool ready = false;
  if (!ready) {
    ready = true;
    registry.insert_or_assign(TransformType::Flag, transform_flag);
    registry.insert_or_assign(TransformType::QuantileBins, transform_quantile_bins);
    registry.insert_or_assign(TransformType::Mapping, transform_mapping);
    registry.insert_or_assign(TransformType::Derived, transform_derived);
    registry.insert_or_assign(TransformType::ZeroOut, transform_zero_out);
    registry.insert_or_assign(TransformType::Aggregated, transform_aggregated);
  }
  return registry;
}

// The process-wide fallback stream; set_trace_stream swaps it, and a null argument restores
// standard output.
std::ostream* _trace = &std::cout;
// This thread's trace buffer, when it holds one.
thread_local std::ostream* _thread_trace = nullptr;

// The names a definition reads for the missing-column tests: source, then dependencies, each
// name once.
std::vector<std::string> _input_names(const ComputedColDef& def) {
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    for (const auto& seen : names)
      if (seen == n) return;
    names.push_back(n);
  };
  for (const auto& n : def.source.names) add(n);
  for (const auto& n : def.dependencies) add(n);
  return names;
}

std::string _quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "]";
}

}  // namespace

TransformRegistry& TRANSFORM_REGISTRY = _registry();

void register_transform(TransformType type, Transform transform) {
  _registry().insert_or_assign(type, std::move(transform));
}

std::ostream& trace_stream() {
  return _thread_trace ? *_thread_trace : *_trace;
}

// The constructor saves whatever buffer the thread already had, and the destructor restores it, so
// nested buffers must end in reverse order of creation.
TraceBuffer::TraceBuffer() : before_(_thread_trace) {
  _thread_trace = &out_;
}
TraceBuffer::~TraceBuffer() {
  _thread_trace = before_;
}
namespace detail {
void set_trace_stream(std::ostream* out) {
  _trace = out ? out : &std::cout;
}
}  // namespace detail

void validate_dependencies(const Table& df, const DefinitionSet& defs) {
  absl::flat_hash_set<std::string> targets;
  // Targets count as present: a column the set itself will produce is not reported, even though
  // the table does not have it yet.
  for (const auto& [name, def] : defs) targets.insert(name);
  for (const auto& [name, def] : defs)
    for (const auto& col : _input_names(def))
      if (!df.has(col) && !targets.contains(col))
        trace_stream() << WARNING_SIGN << " Warning: '" << name << "' depends on missing column '"
                       << col << "'\n";
}

std::vector<std::string> can_compute_column(const Table& df, const ComputedColDef& def) {
  std::vector<std::string> missing;
  for (const auto& col : _input_names(def))
    if (!df.has(col)) missing.push_back(col);
  return missing;
}

namespace detail {
DependencyGraph get_dependency_graph(const DefinitionSet& defs) {
  DependencyGraph g;
  absl::flat_hash_map<std::string, size_t> index;
  auto node = [&](const std::string& name) {
    // The first sight of a name assigns it the next index and grows all three vectors together,
    // keeping them parallel. Names that appear only as dependencies become nodes too.
    auto [it, fresh] = index.try_emplace(name, g.nodes.size());
    if (fresh) {
      g.nodes.push_back(name);
      g.successors.emplace_back();
      g.in_degree.push_back(0);
    }
    return it->second;
  };
  for (const auto& [target, def] : defs) {
    size_t t = node(target);
    for (const auto& dep : def.dependencies) {
      size_t d = node(dep);
      auto& succ = g.successors[d];
      bool present = false;
      // Example: a definition that lists dependency x twice gets one edge from x to the target and
      // an in-degree of 1, so the repeated name cannot hold the target back forever.
      for (size_t s : succ) present = present || s == t;
      if (present) continue;  // one edge per pair
      succ.push_back(t);
      ++g.in_degree[t];
    }
  }
  return g;
}

std::vector<std::string> get_execution_order(const DefinitionSet& defs) {
  DependencyGraph g = detail::get_dependency_graph(defs);
  // Ordering uses in-degrees: every node with no remaining incoming edges runs before any node it
  // unlocks. Only dependencies make edges; source names play no part in the order.
  std::vector<size_t> remaining = g.in_degree;
  std::vector<size_t> generation;
  for (size_t i = 0; i < g.nodes.size(); ++i)
    if (remaining[i] == 0) generation.push_back(i);
  std::vector<size_t> order;
  while (!generation.empty()) {
    std::vector<size_t> next;
    for (size_t node : generation) {
      order.push_back(node);
      for (size_t s : g.successors[node])
        if (--remaining[s] == 0) next.push_back(s);
    }
    generation = std::move(next);
  }
  // Nodes on a cycle never reach in-degree zero. Example: a depends on b and b on a; both start at
  // 1, the first generation is empty, the order holds 0 of 2 nodes, and this throws.
  if (order.size() != g.nodes.size())
    throw std::runtime_error("Circular dependency detected among computed columns.");
  std::vector<std::string> targets;
  // Nodes that are only dependencies are dropped here, leaving just the definition keys.
  for (size_t node : order)
    if (defs.contains(g.nodes[node])) targets.push_back(g.nodes[node]);
  return targets;
}

void merge_bin_maps(CohortBinMap& into, const CohortBinMap& from) {
  for (const auto& [dataset, targets] : from) {
    auto& into_targets = into[dataset];
    for (const auto& [target, labels] : targets) {
      BinLabels& into_labels = into_targets[target];
      for (const auto& [key, label] : labels) into_labels.insert_or_assign(key, label);
    }
  }
}
}  // namespace detail

CohortBinMap apply_computed_columns(Table& df, const DefinitionSet& defs, bool verbose) {
  if (verbose) validate_dependencies(df, defs);
  // The order is computed before any transform runs, so a cycle throws while df is still
  // unchanged.
  std::vector<std::string> order = detail::get_execution_order(defs);
  CohortBinMap merged;
  const TransformRegistry& registry = _registry();
  for (const auto& col : order) {
    // The definition is copied so the target can be set to the map key without altering defs.
    ComputedColDef def = defs.at(col);
    def.target = col;
    auto it = registry.find(def.type);
    // Columns added earlier in the loop stay in df when this throws.
    if (it == registry.end())
      throw std::runtime_error("Unknown transform type: " +
                               std::string(transform_type_name(def.type)));
    // The check is made against df as it stands now, so when one target is skipped, every later
    // target that needs its column is skipped too.
    std::vector<std::string> missing = can_compute_column(df, def);
    if (!missing.empty()) {
      if (verbose)
        trace_stream() << WARNING_SIGN << " Skipping " << col << ": missing dependencies "
                       << _quoted_list(missing) << "\n";
      continue;
    }
    if (verbose)
      trace_stream() << ARROW << " Computing " << col << " (" << transform_type_name(def.type)
                     << ")\n";
    // Only a transform that returns a map adds to the result; its entries override earlier ones
    // with the same keys.
    std::optional<CohortBinMap> bins = it->second(df, def);
    if (bins) detail::merge_bin_maps(merged, *bins);
  }
  return merged;
}

std::vector<MappingSet> build_mapping_sets(const OrderedMap<std::string, std::string>& cip_map) {
  std::vector<MappingSet> sets;
  absl::flat_hash_map<std::string, size_t> by_category;
  for (const auto& [code, category] : cip_map) {
    // Example: codes 01 → A, 02 → B, 03 → A give set A with [01, 03] and set B with [02].
    auto [it, fresh] = by_category.try_emplace(category, sets.size());
    if (fresh) sets.push_back({Value(category), "cip4", {}});
    sets[it->second].values.push_back(Value(code));
  }
  return sets;
}

}  // namespace vorn
