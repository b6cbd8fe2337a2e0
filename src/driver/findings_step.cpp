/*
 * make() writes the findings workbook once under a temporary name and keeps any exception text in
 * failure_ instead of throwing. commit() calls make() if it has not run, then finishes the file
 * and announces it. Nothing is made unless the value checks ran and an input workbook is open.
 */
#include "driver/findings_step.hpp"

#include <exception>
#include <iostream>

#include "core/log.hpp"
#include "driver/output_files.hpp"
#include "post_processing/findings_workbook.hpp"

namespace vorn {

void FindingsStep::make() {
  if (made_) return;
  made_ = true;
  if (!ctx_.findings.checked || !ctx_.workbook) return;
  path_ = output_path(ctx_, output_name(ctx_, FINDINGS_WORKBOOK));
  try {
    workbook_ = finished_findings_workbook(
        ctx_.findings, *ctx_.workbook,
        input_link_target(ctx_.params.input_path, ctx_.params.output_folder), path_);
  } catch (const std::exception& e) {
    failure_ = e.what();
  }
}

void FindingsStep::commit() {
  make();
  // No workbook and no failure means make() skipped the workbook, so nothing is said.
  if (!workbook_ && failure_.empty()) return;
  if (workbook_) {
    try {
      workbook_->commit();
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
    workbook_.reset();
  }
  if (!failure_.empty()) {
    log_warning("The findings workbook was not written: " + failure_);
    return;
  }
  ctx_.written.push_back(output_name(ctx_, FINDINGS_WORKBOOK));
  std::ostream& out = ctx_.out ? *ctx_.out : std::cout;
  out << "Findings with cell locations: " << path_ << " "
      << findings_brief(ctx_.findings, *ctx_.workbook) << std::endl;
}

}  // namespace vorn
