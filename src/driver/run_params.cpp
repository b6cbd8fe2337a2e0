#include "driver/run_params.hpp"

#include "driver/prompts.hpp"

namespace vorn {

std::string expand_input_template(std::string_view path_template, std::string_view year) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = path_template.find(YEAR_PLACEHOLDER, pos);
    if (hit == std::string_view::npos) break;
    out.append(path_template.substr(pos, hit - pos)).append(year);
    pos = hit + YEAR_PLACEHOLDER.size();
  }
  out.append(path_template.substr(pos));
  return out;
}

RunParams resolve_run_params(const CliOptions& options, bool interactive, std::istream& in,
                             std::ostream& out) {
  if (interactive)
    return prompt_for_runtime_config(in, out, options.unitid, options.year, options.input,
                                     options.output_folder);
  RunParams params;
  params.unitid = options.unitid;
  params.academic_year = options.year;
  params.input_path = expand_input_template(options.input, options.year);
  params.output_folder = options.output_folder;
  params.interactive = false;
  return params;
}

}  // namespace vorn
