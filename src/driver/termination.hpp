// How the process ends when its environment ends it: a termination signal removes the run's
// temporary files before the process ends the conventional way, and a file-size limit makes
// the write that crosses it fail (EFBIG) instead of killing the process.
#pragma once

namespace vorn {

// Installs the handling for the life of the process. SIGHUP, SIGINT and SIGTERM remove every
// temporary file and folder of the run (temp_files.hpp), then end the process by the same
// signal with its default action (status 128 + signal number); a signal ignored when the
// program started stays ignored. SIGXFSZ is ignored, so an oversized write reports "File too
// large" and the run stops with an ERROR line naming the file. On Windows, Ctrl-C, Ctrl-Break and
// closing the console remove them, then the process ends as Windows ends it.
void install_termination_handling();

}  // namespace vorn
