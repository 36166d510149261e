// Lines on standard error, each in one write of the whole line, so that the lines of the
// serving process and of its workers (all on one descriptor) never interleave mid-line.
#pragma once

#include <string>

namespace qiro::host {

// Writes `text` and a line break with one write(2) (retried only for what a signal cut off).
void WriteLogLine(const std::string& text);

}  // namespace qiro::host
