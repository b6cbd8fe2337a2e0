// The last steps of the output assembly: codes to labels, rounding and range texts, and the
// layout of the aggregate data file.
#pragma once

#include "constants/output_schema.hpp"
#include "constants/presentation.hpp"
#include "core/table.hpp"
#include "io/csv_writer.hpp"

namespace vorn {

// A copy of the final merged table with codes replaced by labels (subgroup value labels, race,
// sex, credential level, subgroup variable names) and the subgroup value labels cleaned up into
// texts. Throws std::runtime_error for a specification of an unknown type.
Table recoder(Table df, const RecodeMap& recode_map);

// A copy of the table with the metric columns rounded and the range texts normalised. Rounded
// columns are Int (every cell an integer) or Real (cells reals or missing). The columns are
// treated on up to `threads` threads.
Table apply_presentation_rules(Table df, const PresentationRules& rules = PRESENTATION_RULES,
                               size_t threads = 1);

// The file table: every rule column in order (absent ones filled with the integer -9), the
// label row first, then the table's rows in their order. Each column of `df` is released once
// copied, so a moved-in table never coexists whole with the file table.
Table restructure_for_output(Table df, const PresentationRules& rules = PRESENTATION_RULES);

// The file's columns, the one statement of their layout (restructure_for_output is built on it),
// read from `df` in place
// (it must outlive them): the label as each column's first cell, then its cells in `df`, or
// the integer -9 on every row for a rule column `df` lacks. Writing them needs no copy of `df`.
std::vector<CsvColumn> output_columns(const Table& df,
                                      const PresentationRules& rules = PRESENTATION_RULES);

// "range_dash": a digit, optional blanks, a hyphen-minus, optional blanks and a digit become the
// two digits around " – " (en dash).
std::string range_dash(const std::string& text);

}  // namespace vorn
