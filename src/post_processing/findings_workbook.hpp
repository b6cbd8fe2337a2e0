// The findings workbook: every located finding of the value checks and the business rules, one
// row per cell (or per violating row and dependent column), each linked to its cell in the input
// workbook. Sheets "Summary", "Cells" and "Rules".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "io/xlsx/read/xlsx_reader.hpp"
#include "io/xlsx/write/xlsx_stream_writer.hpp"
#include "validators/findings.hpp"

namespace vorn {

// Most rows under the header of one sheet; the last of them then says how many were left out.
inline constexpr size_t FINDINGS_MAX_SHEET_ROWS = 1000000;

// The header texts of the three sheets.
inline const std::vector<std::string> FINDINGS_SUMMARY_HEADER = {"Check",   "Sheet", "Column",
                                                                 "Finding", "Cells", "What to do"};
inline const std::vector<std::string> FINDINGS_CELLS_HEADER = {
    "Sheet", "Cell", "Row", "Student ID", "Column", "Value", "Finding", "Allowed"};
inline const std::vector<std::string> FINDINGS_RULES_HEADER = {
    "Sheet",           "Row",   "Student ID", "Driver", "Driver value", "Dependent",
    "Dependent value", "Cells", "Rule"};

// The rows a value finding has in the Cells sheet: one per cell, one per block of empty rows.
size_t listed_cells(const ValueFinding& f);

// The findings in one line for the console, after the path of a file made from them: how many
// cells and rule rows are listed and the first of them (sheet, cell, column, value and what is
// wrong), e.g. "(14 cells, 2 rule rows; first: Template_UGAdm_2122!B285 race_eth = 9, not a code
// of this year)"; "(no findings)" when there are none. Values are read from `input`.
std::string findings_brief(const Findings& findings, Workbook& input);

// The hyperlink target of the input workbook as seen from a file in `output_folder`: a relative
// path when the input lies under the output folder's parent, the absolute file URL otherwise.
std::string input_link_target(const std::string& input_path, const std::string& output_folder);

// Writes the findings workbook to `output_path` (whole, through a temporary name). Cell values
// and student IDs are read back from `input`, the workbook the findings were made from, so that
// each row shows the cell as read. Throws std::runtime_error when the file cannot be written.
void write_findings_workbook(const Findings& findings, Workbook& input,
                             const std::string& input_link, const std::string& output_path,
                             size_t max_rows = FINDINGS_MAX_SHEET_ROWS);

// The findings workbook written and flushed under its temporary name, as write_findings_workbook
// writes it; its commit() gives it the final name, and dropping it removes the file.
std::unique_ptr<XlsxStreamWriter> finished_findings_workbook(
    const Findings& findings, Workbook& input, const std::string& input_link,
    const std::string& output_path, size_t max_rows = FINDINGS_MAX_SHEET_ROWS);

}  // namespace vorn
