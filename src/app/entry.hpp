// Program entry pieces that tests drive: the project named on the command
// line, and the text of a command-line argument as the log shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

class QuorvaneApp;

// Picks the first argument that ends in ".qvn" (any letter case) and names
// an existing regular file, and schedules its opening (absolute path) on
// the event loop after 0 ms.  Returns whether one was scheduled.  A failed
// opening is logged as "Could not open %s from the command line" with the
// argument as typed; the program runs on.
bool open_argv_project(QuorvaneApp& app, const std::vector<std::string>& args);

// `text` with control characters written as \n, \t, \r or \xHH, so an
// argument cannot forge log lines.
std::string escape_controls(std::string_view text);

}  // namespace app
