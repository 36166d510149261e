// The service manager's state under the root: service name -> running.
#pragma once

#include <string>

namespace standin {

// 1 running, 0 not running or unknown; negative (error record set) when the state cannot be read.
int ServiceRunning(const std::string& name);

}  // namespace standin
