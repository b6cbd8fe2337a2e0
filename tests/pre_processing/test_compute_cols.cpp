/*
 * Exercises the computed-column engine on small hand-built tables. The tests cover how definitions
 * are ordered into generations, the exact trace text the engine prints, the errors it raises for
 * malformed definitions, and each transform on its own. Helpers build tables by letting
 * Column::infer pick each column's dtype, and build mapping, flag and quantile-bin definitions.
 * TraceCapture points the engine's trace stream at a string buffer so the text can be compared
 * exactly. The apply_computed_columns tests go through the whole run, while the transform_* tests
 * call a single transform and read back its target column. Bin maps are keyed by cohort ("DEFAULT"
 * here), then by target column, then by bin key.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "pre_processing/compute_cols.hpp"

namespace vorn {
namespace {

using Cells = std::vector<Value>;

// Columns are added in list order, each with the dtype Column::infer picks from its cells.
Table make_table(std::initializer_list<std::pair<std::string, Cells>> cols) {
  Table t;
  for (const auto& [name, cells] : cols) t.set(name, Column::infer(cells));
  return t;
}

// Captures the trace lines for the lifetime of the object.
struct TraceCapture {
  std::ostringstream out;
  // Points the engine's trace at this buffer, and the destructor sets it back to null. A capture
  // built while another is alive takes over the output, as 'silent' does in the trace test, and
  // either destructor leaves the stream null.
  TraceCapture() { detail::set_trace_stream(&out); }
  ~TraceCapture() { detail::set_trace_stream(nullptr); }
  std::string text() const { return out.str(); }
};

// Only the dependencies passed here are declared, so a column read through the source list alone
// is not a declared dependency.
ComputedColDef mapping(std::vector<std::string> source, std::vector<MappingSet> sets,
                       std::vector<std::string> deps = {}) {
  ComputedColDef d;
  d.type = TransformType::Mapping;
  d.source = Source::list(std::move(source));
  d.mapping_sets = std::move(sets);
  d.dependencies = std::move(deps);
  return d;
}

// A flag definition has no source and no dependencies, so nothing it needs can be missing.
ComputedColDef flag() {
  ComputedColDef d;
  d.type = TransformType::Flag;
  return d;
}

// The source lists the score first and then the group variables, and the target is the score plus
// '_5'; quintiles("s", 0, {"field"}) reads s and field and writes s_5.
ComputedColDef quintiles(const std::string& score, int precision,
                         std::vector<std::string> group_vars = {}) {
  ComputedColDef d;
  d.type = TransformType::QuantileBins;
  std::vector<std::string> source{score};
  source.insert(source.end(), group_vars.begin(), group_vars.end());
  d.source = Source::list(source);
  d.precision = precision;
  d.group_vars = std::move(group_vars);
  d.target = score + "_5";
  return d;
}

// These are byte sequences the engine puts in its trace: the first opens warning and skip lines,
// the second opens compute lines, and the third joins the two ends of a bin label.
const char* const WARN = "\xE2\x9A\xA0\xEF\xB8\x8F";
const char* const ARROW = "\xE2\x86\x92";
const char* const DASH = "\xE2\x80\x93";

// Cell-by-cell equality in which missing matches missing, and kinds must agree.
void expect_cells(const Column& c, const Cells& want) {
  ASSERT_EQ(c.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // same_key decides the match, with missing matching missing; the separate kind check fails an
    // int cell where a real is expected, whatever same_key says about the two.
    EXPECT_TRUE(c[i].same_key(want[i])) << "row " << i << ": " << c[i].to_text();
    EXPECT_EQ(c[i].kind(), want[i].kind()) << "row " << i;
  }
}

// Builds the expected label text for a bin, for example range("10", "14") for bin 3 of the first
// quantile test.
std::string range(const std::string& lo, const std::string& hi) {
  return lo + DASH + hi;
}

TEST(ComputeColsRegistry, HoldsExactlyTheSixTransforms) {
  std::vector<std::string_view> names;
  // The registry's key order is compared through the type names, so adding, removing or reordering
  // a transform breaks this test.
  for (TransformType t : TRANSFORM_REGISTRY.keys()) names.push_back(transform_type_name(t));
  EXPECT_EQ(names, (std::vector<std::string_view>{"flag", "quantile_bins", "mapping", "derived",
                                                  "zero_out", "aggregated"}));
}

TEST(ComputeColsOrder, RunsGenerationByGeneration) {
  // Nodes: applied, level, field; "by_level" completes when "level" is walked, before
  // "by_field", although it comes later in the table.
  DefinitionSet defs;
  defs.insert_or_assign("applied", flag());
  defs.insert_or_assign("level", flag());
  defs.insert_or_assign("field", flag());
  defs.insert_or_assign("by_field", mapping({}, {}, {"field", "applied"}));
  defs.insert_or_assign("by_level", mapping({}, {}, {"level", "applied"}));
  defs.insert_or_assign("overall", mapping({}, {}, {"applied"}));
  // Reads a generation-0 column without declaring it; declares a plain input column.
  defs.insert_or_assign("late", mapping({"by_level"}, {}, {"raw_input", "by_field"}));
  defs.insert_or_assign("plain", mapping({"raw_input"}, {}));
  // Generation 0 holds every definition without declared dependencies, in insertion order, so
  // 'plain' joins it even though it reads raw_input. Within generation 1, the order follows which
  // parent releases each node: applied frees overall, then level frees by_level, then field frees
  // by_field. 'late' waits for by_field, and raw_input, which no definition produces, is never
  // run.
  EXPECT_EQ(detail::get_execution_order(defs),
            (std::vector<std::string>{"applied", "level", "field", "plain", "overall", "by_level",
                                      "by_field", "late"}));

  // Nodes follow insertion order, with a dependency that is not a definition appended right after
  // the first definition that declares it; so raw_input follows late and comes before plain.
  DependencyGraph g = detail::get_dependency_graph(defs);
  EXPECT_EQ(g.nodes, (std::vector<std::string>{"applied", "level", "field", "by_field", "by_level",
                                               "overall", "late", "raw_input", "plain"}));
}

TEST(ComputeColsOrder, RejectsCycles) {
  DefinitionSet defs;
  defs.insert_or_assign("ok", flag());
  defs.insert_or_assign("a", mapping({}, {}, {"b"}));
  defs.insert_or_assign("b", mapping({}, {}, {"a"}));
  TraceCapture trace;
  Table t = make_table({{"x", {1, 2}}});
  // The whole set is ordered before anything runs, so the a/b cycle throws before 'ok', which
  // depends on nothing, is computed.
  try {
    apply_computed_columns(t, defs);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Circular dependency detected among computed columns.");
  }
  EXPECT_FALSE(t.has("ok"));  // nothing ran
  // A definition that lists itself is a cycle of one.
  DefinitionSet self;
  self.insert_or_assign("s", mapping({}, {}, {"s"}));
  EXPECT_THROW(detail::get_execution_order(self), std::runtime_error);
}

TEST(ComputeColsTrace, PrintsWarningsSkipsAndComputeLines) {
  DefinitionSet defs;
  defs.insert_or_assign("applied", flag());
  defs.insert_or_assign("not_x", mapping({"x", "gone"}, {{1, "x", {0}}}));
  defs.insert_or_assign("later", mapping({"not_x"}, {{1, "not_x", {1}}}, {"not_x", "absent"}));
  defs.insert_or_assign("flag_y", mapping({"x"}, {{1, "x", {1}}}));
  Table t = make_table({{"x", {0, 1}}});
  TraceCapture trace;
  apply_computed_columns(t, defs);
  std::string w = std::string(WARN);
  std::string a = std::string(ARROW);
  // Warnings come first, one per name that is neither a table column nor a definition, and source
  // names count as well as declared dependencies, since 'gone' appears only in not_x's source.
  // not_x is itself a definition, so 'later' warns only about 'absent'. The run then goes in
  // generation order. Because not_x was skipped, 'later' lists it as missing ahead of 'absent'.
  EXPECT_EQ(trace.text(), w + " Warning: 'not_x' depends on missing column 'gone'\n" + w +
                              " Warning: 'later' depends on missing column 'absent'\n" + a +
                              " Computing applied (flag)\n" + w +
                              " Skipping not_x: missing dependencies ['gone']\n" + a +
                              " Computing flag_y (mapping)\n" + w +
                              " Skipping later: missing dependencies ['not_x', 'absent']\n");
  EXPECT_FALSE(t.has("not_x"));
  EXPECT_FALSE(t.has("later"));
  EXPECT_TRUE(t.has("flag_y"));

  Table quiet = make_table({{"x", {0, 1}}});
  TraceCapture silent;
  // With verbose off nothing is printed, but flag_y is still computed.
  apply_computed_columns(quiet, defs, /*verbose=*/false);
  EXPECT_EQ(silent.text(), "");
  EXPECT_TRUE(quiet.has("flag_y"));
}

TEST(ComputeColsErrors, MalformedDefinitionsStopWithTheirMessages) {
  // Runs a single definition named 'tgt' on a copy of the table, since t is taken by value, and
  // returns the error text or "no error".
  auto message = [](ComputedColDef def, Table t) {
    DefinitionSet defs;
    defs.insert_or_assign("tgt", std::move(def));
    TraceCapture trace;
    try {
      apply_computed_columns(t, defs);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  Table t = make_table({{"a", {1}}, {"b", {2}}});

  // A type value one past the named types has no transform and is printed as 'unknown'.
  ComputedColDef unknown;
  unknown.type = static_cast<TransformType>(TRANSFORM_TYPE_NAMES.size());  // no transform
  unknown.source = Source::list({"missing_col"});  // the type test comes first
  EXPECT_EQ(message(unknown, t), "Unknown transform type: unknown");

  ComputedColDef zero;
  zero.type = TransformType::ZeroOut;
  // zero_out needs exactly one source: none and two both fail with a message prefixed "Could not
  // compute tgt:", while a single name works.
  EXPECT_EQ(message(zero, t), "Could not compute tgt: No source variable specified.");
  zero.source = Source::list({"a", "b"});
  EXPECT_EQ(message(zero, t),
            "Could not compute tgt: More than one source variable specified for zero_out.");
  zero.source = Source::name("a");
  EXPECT_EQ(message(zero, t), "no error");

  ComputedColDef agg;
  agg.type = TransformType::Aggregated;
  agg.source = Source::list({"a"});
  // aggregated needs both a row function and a list source; a list without a function and a
  // function with a single-name source give the same message.
  EXPECT_EQ(message(agg, t), "Invalid function or sources in aggregation operation for tgt");
  agg.row_function = row_sum;
  agg.source = Source::name("a");
  EXPECT_EQ(message(agg, t), "Invalid function or sources in aggregation operation for tgt");

  ComputedColDef derived;
  derived.type = TransformType::Derived;
  derived.derived_operations = {{ColumnFunction(), "a"}};
  // An empty ColumnFunction is rejected with its own message.
  EXPECT_EQ(message(derived, t), "Invalid function in derived operation for tgt");

  ComputedColDef bins = quintiles("a", 0);
  // Without a precision the quantile transform fails; only the fact that it fails is checked.
  bins.precision.reset();
  EXPECT_NE(message(bins, t), "no error");
}

TEST(ComputeColsMapping, AppliesSetsConditionsAndValueTypes) {
  Table t = make_table({{"code", {0, 1, -1, 2, Value()}},
                        {"gate", {1, 1, 1, 0, 1}},
                        {"cip", {" 22.01", "51.00", Value(), "22.01 ", "13.01"}},
                        {"real", {1.0, 0.5, 2.0, 3.0, Value()}}});
  // Later sets overwrite earlier ones; conditions narrow the rows.
  ComputedColDef plain = mapping({"code"}, {{1, "code", {0, 1}}, {0, "code", {1}}});
  plain.target = "plain";
  plain.conditions.insert_or_assign("gate", std::vector<Value>{1});
  transform_mapping(t, plain);
  EXPECT_EQ(t.col("plain").dtype, Dtype::Int);
  // Row 0 (code 0) takes 1. Row 1 (code 1) takes 1 from the first set, then 0 from the second. Row
  // 2 (-1) matches no set, row 3 fails gate==1, and row 4 is missing. Every row left out gets -99,
  // and the column is Int.
  expect_cells(t.col("plain"), {1, 0, -99, -99, -99});

  // With or_operator every selected row gets the last set's value.
  ComputedColDef any = mapping({"code"}, {{1, "code", {0}}, {2, "real", {1}}});
  any.target = "any";
  any.or_operator = true;
  transform_mapping(t, any);
  // Row 0 matches at least the first set (code 0) and gets 2, the last set's target; rows 1 to 4
  // match no set and stay -99.
  expect_cells(t.col("any"), {2, -99, -99, -99, -99});

  // Numeric targets: a numeric text becomes its integer part.
  ComputedColDef num = mapping({"code"}, {{"7.9", "code", {2}}, {3.5, "code", {-1}}});
  num.target = "num";
  transform_mapping(t, num);
  // Row 2 (code -1) maps to 3.5 and keeps 3; row 3 (code 2) maps to the text "7.9" and keeps 7,
  // stored as an int.
  expect_cells(t.col("num"), {-99, -99, 3, 7, -99});
  EXPECT_TRUE(t.col("num")[3].is_int());

  // Code columns compare stripped texts; string targets become texts, -99 stays an integer.
  ComputedColDef field = mapping({"cip"}, {{"Law", "cip", {"22.01"}}, {68, "cip", {"51.00"}}});
  field.target = "field";
  field.code_column = true;
  field.value_type = "string";
  transform_mapping(t, field);
  EXPECT_EQ(t.col("field").dtype, Dtype::Object);
  // With code_column set, " 22.01" and "22.01 " both match "22.01" after stripping, and the int
  // target 68 becomes the text "68". Row 2 (missing) and row 4 ("13.01", in no set) keep the int
  // -99 inside an Object column.
  expect_cells(t.col("field"), {"Law", "68", -99, "Law", -99});
  EXPECT_TRUE(t.col("field")[2].is_int());

  ComputedColDef none = mapping({"cip"}, {{"Law", "cip", {"99.99"}}});
  none.target = "none";
  none.value_type = "string";
  transform_mapping(t, none);
  // No row matches, so every cell is -99 and the column stays Int despite value_type "string".
  EXPECT_EQ(t.col("none").dtype, Dtype::Int);
  expect_cells(t.col("none"), {-99, -99, -99, -99, -99});

  // A text never equals a number.
  Table texts = make_table({{"c", {"1", "0"}}});
  ComputedColDef m = mapping({"c"}, {{1, "c", {1}}});
  m.target = "m";
  transform_mapping(texts, m);
  // The text "1" does not match the int 1, so both rows stay -99.
  expect_cells(texts.col("m"), {-99, -99});
}

TEST(ComputeColsZeroOutAndAggregated, KeepDtypesAndSumQualifyingRows) {
  Table t = make_table(
      {{"award", {500, -3, -1, 0}}, {"other", {-3.0, 2.5, Value(), 1.0}}, {"ok", {1, 1, 0, 1}}});
  ComputedColDef zero;
  zero.type = TransformType::ZeroOut;
  zero.source = Source::list({"award"});
  zero.mapping_sets = {{0, "award", {-1, -3}}};
  zero.target = "award_val";
  transform_zero_out(t, zero);
  EXPECT_EQ(t.col("award_val").dtype, Dtype::Int);
  // -3 and -1 become 0, while 500 and the existing 0 are kept; an int source gives an Int result.
  expect_cells(t.col("award_val"), {500, 0, 0, 0});
  zero.source = Source::name("other");
  zero.mapping_sets = {{0, "other", {-1, -3}}};
  zero.target = "other_val";
  transform_zero_out(t, zero);
  EXPECT_EQ(t.col("other_val").dtype, Dtype::Real);
  EXPECT_TRUE(t.col("other_val")[0].is_real());
  EXPECT_EQ(t.col("other_val")[0], Value(0.0));
  // A real column gets the real 0.0 for -3, and its missing cell stays missing.
  EXPECT_TRUE(t.col("other_val")[2].is_missing());

  ComputedColDef sum;
  sum.type = TransformType::Aggregated;
  sum.source = Source::list({"award_val", "other"});
  sum.row_function = row_sum;
  sum.conditions.insert_or_assign("ok", std::vector<Value>{1});
  sum.target = "total";
  transform_aggregated(t, sum);
  const Column& total = t.col("total");
  EXPECT_EQ(total.dtype, Dtype::Real);
  // Rows with ok 1 add award_val and other: 500 + -3.0 = 497.0, 0 + 2.5 = 2.5 and 0 + 1.0 = 1.0,
  // each as a real. Row 2 (ok 0) is left missing.
  EXPECT_EQ(total[0], Value(497.0));
  EXPECT_EQ(total[1], Value(2.5));
  EXPECT_TRUE(total[2].is_missing());
  EXPECT_EQ(total[3], Value(1.0));
  EXPECT_TRUE(total[3].is_real());

  sum.row_function = row_max;
  sum.source = Source::list({"other", "award"});
  sum.conditions = {};
  sum.target = "most";
  transform_aggregated(t, sum);
  // With no conditions every row qualifies: max(-3.0, 500) = 500.0 and max(2.5, -3) = 2.5, while
  // row 2, a missing 'other' with an award of -1, is expected to give 0.0.
  expect_cells(t.col("most"), {500.0, 2.5, 0.0, 1.0});

  sum.conditions.insert_or_assign("ok", std::vector<Value>{7});
  sum.target = "nobody";
  transform_aggregated(t, sum);
  // A condition that no row meets leaves the whole target missing.
  for (const Value& v : t.col("nobody").cells) EXPECT_TRUE(v.is_missing());
}

TEST(ComputeColsDerivedAndFlag, WriteWholeColumns) {
  Table t = make_table({{"a", {1, 2}}, {"b", {3, 4}}});
  ComputedColDef d;
  d.type = TransformType::Derived;
  d.target = "twice";
  auto twice = [](const Column& c) {
    Column out = c;
    for (Value& v : out.cells) v = Value::integer(v.as_int() * 2);
    return out;
  };
  // Each operation writes a whole column to the same target, so the last one wins: doubling b
  // gives 6 and 8, replacing the doubled a.
  d.derived_operations = {{twice, "a"}, {twice, "b"}};
  transform_derived(t, d);
  expect_cells(t.col("twice"), {6, 8});

  ComputedColDef f = flag();
  f.target = "applied";
  transform_flag(t, f);
  EXPECT_EQ(t.col("applied").dtype, Dtype::Int);
  // A flag writes the int 1 on every row.
  expect_cells(t.col("applied"), {1, 1});
}

TEST(ComputeColsQuantileBins, CutsTiesAndLabels) {
  // 10, 10, 10, 20, 20: cut points 10, 10, 10, 14, 20, 20.
  Table t = make_table({{"s", {10, 20, 10, -1, 20, 10, -3, Value(), -2}}});
  ComputedColDef d = quintiles("s", 0);
  auto bins = transform_quantile_bins(t, d);
  ASSERT_TRUE(bins);
  const Column& c = t.col("s_5");
  EXPECT_EQ(c.dtype, Dtype::Object);
  Value b3 = Value::tuple({"3"}), b5 = Value::tuple({"5"}), unk = Value::tuple({"-1"});
  // The valid scores are 10, 10, 10, 20, 20. The bin is how many of the first five cuts are at or
  // below the score: 10 reaches three (bin 3) and 20 reaches all five (bin 5). -1 and -3 go to the
  // unknown bin "-1", while -2 and the missing cell stay missing. Cells are one-element tuples in
  // an Object column.
  expect_cells(c, {b3, b5, b3, unk, b5, b3, unk, Value(), Value()});
  const BinLabels& labels = bins->at("DEFAULT").at("s_5");
  // Five ranges plus 'Unknown' for the "-1" key.
  EXPECT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels.at(Value("1")), range("10", "10"));
  EXPECT_EQ(labels.at(Value("2")), range("10", "10"));
  EXPECT_EQ(labels.at(Value("3")), range("10", "14"));
  EXPECT_EQ(labels.at(Value("4")), range("14", "20"));
  EXPECT_EQ(labels.at(Value("5")), range("20", "20"));
  EXPECT_EQ(labels.at(Value("-1")), "Unknown");
  EXPECT_TRUE(labels.begin()->first.is_text());  // plain text keys, not tuples

  // A score on the 20% cut point and below the 40% one goes to bin 2.
  Table u = make_table({{"s", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}});
  transform_quantile_bins(u, d);
  // The eleven scores 0 to 10 put the cuts at 0, 2, 4, 6, 8, 10. The score 2 reaches two cuts (bin
  // 2), 1 reaches only the first (bin 1), and 10 goes to bin 5.
  EXPECT_EQ(u.col("s_5")[2], Value::tuple({"2"}));
  EXPECT_EQ(u.col("s_5")[1], Value::tuple({"1"}));
  EXPECT_EQ(u.col("s_5")[10], Value::tuple({"5"}));
}

TEST(ComputeColsQuantileBins, InterpolatesLiterallyAndRoundsHalfUp) {
  struct Case {
    Cells scores;
    int precision;
    std::vector<std::string> ends;
  } cases[] = {
      // 0.6 of the way from 0 to 1.75 is 1.05 in this arithmetic (not 1.0499999999999998).
      {{0.0, 1.75}, 1, {"0.0", "0.4", "0.7", "1.1", "1.4", "1.8"}},
      {{0.0, 2.25}, 1, {"0.0", "0.5", "0.9", "1.3", "1.8", "2.3"}},
      {{1.0, 2.0, 3.5, 4.0}, 2, {"1.0", "1.6", "2.3", "3.2", "3.7", "4.0"}},
      {{149.5, 150.0, 158.25, 160.0}, 0, {"150", "150", "152", "157", "159", "160"}},
  };
  // Cuts fall at 0, 20, 40, 60, 80 and 100 percent of the way through the sorted scores with
  // linear interpolation, then round half up. For 149.5, 150, 158.25, 160 at precision 0 that
  // gives 149.5→150, 149.8→150, 151.65→152, 156.6→157, 158.95→159 and 160. Precision 2 still
  // writes 1.6 and 4.0, so trailing zeros past one decimal are not printed.
  for (const auto& c : cases) {
    Table t = make_table({{"s", c.scores}});
    // In the second case the fourth end is 1.35 on paper but is expected as "1.3", so the rounding
    // acts on the computed double.
    auto bins = transform_quantile_bins(t, quintiles("s", c.precision));
    const BinLabels& labels = bins->at("DEFAULT").at("s_5");
    // Only five labels, because none of these scores is -1 and so there is no 'Unknown' entry.
    ASSERT_EQ(labels.size(), 5u);
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(labels.at(Value(std::to_string(k))),
                range(c.ends[static_cast<size_t>(k - 1)], c.ends[static_cast<size_t>(k)]))
          << "bin " << k << " of " << c.scores[0].to_text();
  }
}

TEST(ComputeColsQuantileBins, BlocksWithoutSpreadAndEmptySelections) {
  // All valid scores equal: every row missing, -1 included; no labels.
  Table same = make_table({{"s", {5, 5, -1, 5}}});
  auto bins = transform_quantile_bins(same, quintiles("s", 0));
  for (const Value& v : same.col("s_5").cells) EXPECT_TRUE(v.is_missing());
  EXPECT_TRUE(bins->at("DEFAULT").at("s_5").empty());

  // No valid score at all.
  Table none = make_table({{"s", {-1, -3, Value(), -3}}});
  bins = transform_quantile_bins(none, quintiles("s", 0));
  for (const Value& v : none.col("s_5").cells) EXPECT_TRUE(v.is_missing());
  EXPECT_TRUE(bins->at("DEFAULT").at("s_5").empty());

  // Conditions that select nothing: the column exists, all missing, an empty inner map.
  Table t = make_table({{"s", {1, 2, 3}}, {"applied", {1, 1, 1}}});
  ComputedColDef d = quintiles("s", 0);
  d.conditions.insert_or_assign("applied", std::vector<Value>{0});
  bins = transform_quantile_bins(t, d);
  ASSERT_TRUE(t.has("s_5"));
  for (const Value& v : t.col("s_5").cells) EXPECT_TRUE(v.is_missing());
  ASSERT_TRUE(bins->at("DEFAULT").contains("s_5"));
  EXPECT_TRUE(bins->at("DEFAULT").at("s_5").empty());
}

TEST(ComputeColsQuantileBins, GroupedBlocksUseTupleKeys) {
  Table t = make_table(
      {{"s", {1, 2, 3, 4, 5, 9, 9, -1, 7, -3, -1}},
       {"field",
        {"Law", "Law", "Law", "Law", "Law", "STEM", "STEM", "STEM", "Health", "Health", "Law"}},
       {"level", {"7", "7", "7", "7", "7", "68", "68", "68", "7", "7", "7"}}});
  // Each field and level group is binned on its own. Law/7 holds 1 to 5, so the cuts are 1, 1.8,
  // 2.6, 3.4, 4.2, 5, which round at precision 0 to 1, 2, 3, 3, 4, 5; that gives the label 2–3 for
  // bin 2. Both the cells and the label keys are tuples of bin, field and level.
  auto bins = transform_quantile_bins(t, quintiles("s", 0, {"field", "level"}));
  const Column& c = t.col("s_5");
  EXPECT_EQ(c[0], Value::tuple({"1", "Law", "7"}));
  EXPECT_EQ(c[4], Value::tuple({"5", "Law", "7"}));
  EXPECT_EQ(c[10], Value::tuple({"-1", "Law", "7"}));
  // STEM has one distinct valid score and Health one: no bins, unknown rows missing too.
  EXPECT_TRUE(c[5].is_missing());
  EXPECT_TRUE(c[7].is_missing());
  EXPECT_TRUE(c[9].is_missing());
  const BinLabels& labels = bins->at("DEFAULT").at("s_5");
  EXPECT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels.at(Value::tuple({"-1", "Law", "7"})), "Unknown");
  EXPECT_EQ(labels.at(Value::tuple({"2", "Law", "7"})), range("2", "3"));
  // Grouped labels have no plain-text keys.
  EXPECT_FALSE(labels.contains(Value("2")));
}

TEST(ComputeColsEngine, MergesBinMapsAndBuildsCipSets) {
  Table t = make_table({{"a", {1, 2, 3, -1}}, {"b", {4, 5, 6, 7}}});
  DefinitionSet defs;
  ComputedColDef qa = quintiles("a", 0), qb = quintiles("b", 0);
  defs.insert_or_assign("a_5", qa);
  defs.insert_or_assign("b_5", qb);
  TraceCapture trace;
  CohortBinMap merged = apply_computed_columns(t, defs);
  // Both quintile maps land under the single cohort "DEFAULT", with their targets in definition
  // order.
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged.at("DEFAULT").keys(), (std::vector<std::string>{"a_5", "b_5"}));
  EXPECT_EQ(merged.at("DEFAULT").at("a_5").at(Value("-1")), "Unknown");

  CohortBinMap more;
  more["DEFAULT"]["a_5"].insert_or_assign(Value("1"), "x");
  // Merging replaces an existing label with the one from the second map.
  detail::merge_bin_maps(merged, more);
  EXPECT_EQ(merged.at("DEFAULT").at("a_5").at(Value("1")), "x");

  OrderedMap<std::string, std::string> cip = {
      {"99.99", "Not provided"}, {"22.01", "Law"}, {"51.00", "Health"}, {"22.00", "Law"}};
  // Codes are grouped by field in order of first appearance (Not provided, Law, Health); each set
  // reads column cip4 and keeps its codes in input order.
  std::vector<MappingSet> sets = build_mapping_sets(cip);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[1].target, Value("Law"));
  EXPECT_EQ(sets[1].column, "cip4");
  EXPECT_EQ(sets[1].values, (Cells{"22.01", "22.00"}));
}

}  // namespace
}  // namespace vorn
