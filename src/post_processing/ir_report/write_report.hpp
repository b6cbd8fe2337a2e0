// The review workbook writer: one formatted sheet per report tab, in report order.
#pragma once

#include <string>

#include "constants/review_report/report_types.hpp"

namespace vorn {

// Writes the report to `output_path`, replacing any earlier file (a symbolic link there is
// replaced, never written through); the file appears only once it is complete, and no temporary
// file or folder is left behind. When the file cannot be created, written or saved, throws
// std::runtime_error "Failed to write Excel workbook to '{output_path}'. Verify the directory
// exists and the file is not currently open." with the underlying failure nested as its cause,
// a std::system_error "Cannot write {output_path}: {reason}" (for example "No space left on
// device"). Other failures propagate unchanged.
void write_report_workbook(const Report& reports, const std::string& output_path);

}  // namespace vorn
