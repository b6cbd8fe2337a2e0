// The run's log: "LEVEL:vorn_scripts.main:message" lines on standard error, threshold INFO.
#pragma once

#include <string_view>

namespace vorn {

inline constexpr std::string_view LOGGER_NAME = "vorn_scripts.main";

void log_info(std::string_view message);
void log_warning(std::string_view message);
void log_error(std::string_view message);

}  // namespace vorn
