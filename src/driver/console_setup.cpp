/*
 * Switches the Windows console to UTF-8, and keeps a console window that the program has to itself
 * open until Enter is pressed; on other platforms both functions do nothing.
 */
#include "driver/console_setup.hpp"

#ifdef _WIN32
#include <windows.h>

#include <iostream>
#include <string>
#endif

namespace vorn {

void prepare_console() {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
#endif
}

void hold_own_console_window() {
#ifdef _WIN32
  DWORD processes[2];
  // A count of one means no other process shares this console, so the window would close as soon
  // as this process ends.
  if (GetConsoleProcessList(processes, 2) != 1) return;
  if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_CHAR) return;
  std::cin.clear();
  std::cout << "\nPress Enter to close this window." << std::flush;
  std::string line;
  std::getline(std::cin, line);
#endif
}

}  // namespace vorn
