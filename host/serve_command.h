// `qiro-webapi serve`: the appliance's web API over HTTP.
#pragma once

#include "host/http/serve_options.h"

#include <CLI/CLI.hpp>

namespace qiro::host {

class ServeCommand {
public:
    explicit ServeCommand(CLI::App& app);
    bool Parsed() const { return command_->parsed(); }
    int Run() const;

private:
    CLI::App* command_;
    ServeOptions options_;
    std::string config_;  // read before parsing: ExpandServeConfig
};

}  // namespace qiro::host
