// The host's system log. Modules call syslog(); the host's definition of it (exported from
// the executable) formats the line, journals it, hands it to the sink and then to the real
// system log.
#pragma once

#include <string>

namespace qiro::host {

// Receives every formatted line ("%m" expanded) with its priority.
using LogSink = void (*)(int priority, const std::string& line, void* context);

// Installs the sink (null removes it). One sink per process.
void SetLogSink(LogSink sink, void* context);

// Whether lines also go to the real system log (on by default).
void SetForwardToSystemLog(bool forward);

}  // namespace qiro::host
