// The configuration file of `qiro-webapi serve --config FILE` (serve.conf): one `NAME = VALUE`
// line per option of the command line, without its dashes. The file's options go before the
// command line's, so that an option given on the command line wins.
#pragma once

#include "host/result.h"

#include <string>
#include <vector>

namespace qiro::host {

// args as main receives them. Without `serve ... --config FILE`, the answer is args itself;
// with it, the file's options are put right after "serve". A failure for a file that cannot be
// read or that holds a section or a `config` line.
Result<std::vector<std::string>> ExpandServeConfig(const std::vector<std::string>& args);

}  // namespace qiro::host
