#include "host/serve_command.h"

namespace qirohost {

ServeCommand::ServeCommand(CLI::App& app) {
    command_ = app.add_subcommand("serve", "serve the web API over HTTP until SIGTERM or SIGINT");
    command_->add_option("--root", options_.root, "the appliance's root folder")->required();
    command_->add_option("--listen", options_.listen, "HOST:PORT (port 0: a free one)")->capture_default_str();
    command_->add_option("--workers", options_.workers, "worker processes (default: the cores, at most 8)");
    command_->add_option("--modules", options_.modules, "modules folder (default: ../modules beside the binary)");
    CLI::Option* cert = command_->add_option("--tls-cert", options_.tlsCert, "TLS certificate (PEM)")
                            ->check(CLI::ExistingFile);
    CLI::Option* key = command_->add_option("--tls-key", options_.tlsKey, "TLS private key (PEM)")
                           ->check(CLI::ExistingFile);
    cert->needs(key);
    key->needs(cert);
    command_->add_option("--request-timeout", options_.requestTimeoutSeconds,
                         "seconds a request may run before its worker is ended")->capture_default_str();
    command_->add_option("--session-idle", options_.sessionIdleSeconds, "seconds a session may stay unused")
        ->capture_default_str();
    command_->add_option("--session-max", options_.sessionMaxSeconds, "seconds a session lasts at most")
        ->capture_default_str();
    command_->add_option("--connection-timeout", options_.connectionTimeoutSeconds,
                         "seconds a silent connection stays open")->capture_default_str();
    command_->add_option("--connection-limit", options_.connectionLimit, "open connections per worker")
        ->capture_default_str();
    command_->add_option("--worker-requests", options_.workerRequests,
                         "requests after which a worker is replaced")->capture_default_str();
    command_->add_option("--history-entries", options_.historyEntries,
                         "changes of the settings that the history keeps")
        ->check(CLI::Range(1, 1000000))->capture_default_str();
    command_->add_option("--body-limit", options_.bodyLimitBytes, "bytes a request body may have (413 beyond)")
        ->capture_default_str();
}

int ServeCommand::Run() const { return Serve(options_); }

}  // namespace qirohost
