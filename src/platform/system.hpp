// What the program learns from the system it runs on, where POSIX systems and Windows answer
// differently: the user's home folder, the program's own name, the calendar time in UTC; and
// the one start-up step only POSIX systems have, starting the program anew in its own process.
// posix.cpp and windows.cpp implement it, one of the two for each platform.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vorn {

// The user's home folder as the system records it (POSIX: the password database; Windows: the
// profile folder, USERPROFILE), or an empty text when it has none.
std::string profile_folder();

// The program's name as the command line invoked it (argv[0]), without its folder; on Windows
// without ".exe" either ("C:\Tools\run_vorn.exe" is "run_vorn", as on Linux).
std::string program_name(std::string_view invoked_as);

// The calendar time of `t` in UTC.
std::tm utc_time(std::time_t t);

// True where the program can start itself anew in its own process (POSIX: exec).
extern const bool CAN_RESTART_IN_PLACE;

// Starts the program anew in this process, same arguments, under the environment as it is now;
// returns only when that fails (and at once where CAN_RESTART_IN_PLACE is false).
void restart_in_place(char** argv);

// Sets the environment variable `name` for this process and those it starts; a null `value`
// removes it.
void set_environment(const char* name, const char* value);

}  // namespace vorn
