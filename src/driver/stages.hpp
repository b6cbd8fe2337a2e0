// The step groups of a run after the workbook has been opened, in run order; run_stages calls
// them one after the other, and the benchmarks time them one by one.
#pragma once

#include <functional>

#include "core/table.hpp"
#include "driver/pipeline.hpp"

namespace vorn {

// Availability check; a failed check writes workbook.json and stops the run.
void check_availability(RunContext& ctx);
// Loads and checks every available cohort sheet, writes review_file.json, applies the decision.
void load_and_review(RunContext& ctx);
// Runs the business rules, writes business.json and applies the rule decision.
void check_business_rules(RunContext& ctx);
// Derives the analysis datasets and the quintile bin labels.
void derive_datasets(RunContext& ctx);
// Aggregates the analysis datasets into counts and cut points, then releases the datasets.
void aggregate(RunContext& ctx);
// Merges, normalises, prunes, recodes and rounds the aggregates into ctx.first_look.
void assemble(RunContext& ctx);
// Writes the review workbook, then the aggregation file (even when the workbook fails), each
// under its final name in that order; the aggregation file is made from `first_look`'s columns
// in place. With several threads the file is made in parts and flushed while the workbook is
// written, and `alongside` (when given) runs on the threads too, as one more piece of work that
// writes no log line.
void write_outputs(RunContext& ctx, Table first_look, const std::function<void()>& alongside = {});
// The outputs of a run in which no cohort is marked available.
void write_empty_outputs(RunContext& ctx);

}  // namespace vorn
