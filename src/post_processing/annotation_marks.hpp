// The marks of the annotated copy of the input workbook, from the located findings: every cell of
// a value finding (blank cells filled with a code as notes), every cell of a rule violation, the
// header cell of an unexpected column, the first cell of each block of empty rows, and the first
// header cell of a sheet for a missing column or an empty sheet. Each mark's text says in plain
// words what is wrong, the value and what is allowed, or the rule.
#pragma once

#include <vector>

#include "io/xlsx/annotate/xlsx_annotate.hpp"
#include "io/xlsx/read/xlsx_reader.hpp"
#include "validators/findings.hpp"

namespace vorn {

// The marks of `findings`; cell values for the texts are read from `input`, the workbook the
// findings were made from. Stops counting past `max_marks` (the result is then longer than it).
std::vector<CellMark> annotation_marks(const Findings& findings, Workbook& input, size_t max_marks);

}  // namespace vorn
