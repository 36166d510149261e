/*
 * Declares the command line of `serve` and starts the server with what was parsed. The constructor
 * ties each option to a field of options_ (or to config_), the parser of the given app later
 * writes those fields, and Run() hands them to Serve(). The order is therefore construct, parse,
 * check Parsed(), then Run(). What a configuration file holds arrives as ordinary arguments, so
 * file and command line pass the same checks here.
 */
#include "host/serve_command.h"

namespace qiro::host {

// CLI11 keeps references to options_ and config_ until parsing is done, so this object must stay
// at its address, neither moved nor destroyed, while the app can still parse.
ServeCommand::ServeCommand(CLI::App& app) {
    command_ = app.add_subcommand("serve", "serve the web API over HTTP until SIGTERM or SIGINT");
    // The configuration file's options come first: a later one, from the command line, wins.
    command_->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Declared so that the parser accepts the argument and checks that the file exists; config_ is
    // not used to load anything here.
    command_->add_option("--config", config_, "a configuration file of NAME = VALUE lines, one per option")
        ->check(CLI::ExistingFile);
    // Being required is checked on the merged arguments, so a `root` line in the configuration
    // file meets it too.
    command_->add_option("--root", options_.root, "the appliance's root folder")->required();
    // capture_default_str() takes the value the field has at this moment for the help text, so the
    // initial values in ServeOptions are the defaults shown.
    command_->add_option("--listen", options_.listen, "HOST:PORT (port 0: a free one), unix:PATH, or systemd (the socket systemd passes)")->capture_default_str();
    command_->add_option("--workers", options_.workers, "worker processes (default: one per processor it may use, at most 8)");
    command_->add_option("--modules", options_.modules, "modules folder (default: the installed one beside the binary)");
    command_->add_option("--page", options_.page, "settings page folder (default: the installed one beside the binary)");
    CLI::Option* cert = command_->add_option("--tls-cert", options_.tlsCert, "TLS certificate (PEM)")
                            ->check(CLI::ExistingFile);
    CLI::Option* key = command_->add_option("--tls-key", options_.tlsKey, "TLS private key (PEM)")
                           ->check(CLI::ExistingFile);
    command_->add_option("--tls-priorities", options_.tlsPriorities, "GnuTLS priority string for TLS")
        ->capture_default_str();
    // Certificate and key are given both or not at all. One may come from the configuration file
    // and the other from the command line, as the parser sees a single list.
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
    command_->add_option("--server-name", options_.serverNames,
                         "a name clients use for this server in Host (repeatable; IP addresses and localhost always work)");
    command_->add_option("--connections-per-address", options_.connectionsPerAddress,
                         "open connections from one client address (an IPv6 client: its /64), over all workers")
        ->capture_default_str();
    command_->add_option("--head-timeout", options_.headTimeoutSeconds,
                         "seconds within which a request's whole head must arrive, however it trickles")
        ->capture_default_str();
    command_->add_option("--worker-requests", options_.workerRequests,
                         "requests after which a worker is replaced")->capture_default_str();
    // The range includes both ends: 1 and 1000000 pass, while 0 ends in a parse error before
    // Run().
    command_->add_option("--history-entries", options_.historyEntries,
                         "changes of the settings that the history keeps")
        ->check(CLI::Range(1, 1000000))->capture_default_str();
    command_->add_option("--body-limit", options_.bodyLimitBytes, "bytes a request body may have (413 beyond)")
        ->capture_default_str();
    command_->add_option("--socket-mode", options_.socketMode, "octal mode of the socket of --listen unix:PATH")
        ->capture_default_str();
    command_->add_option("--socket-group", options_.socketGroup,
                         "group of the socket of --listen unix:PATH (default: the server's own)");
    // TakeAll replaces the TakeLast default set above: proxies named in the file and on the
    // command line add up, so a command line entry does not remove one from the file.
    command_->add_option("--trusted-proxy", options_.trustedProxies,
                         "a proxy whose X-Forwarded-For, Forwarded, X-Forwarded-Host and -Proto are believed: "
                         "ADDR[/BITS], or unix for peers on the unix socket (repeatable)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // A flag also takes a value, so `metrics = true` in the file, which arrives as --metrics=true,
    // works like the bare --metrics.
    command_->add_flag("--metrics", options_.metrics,
                       "answer GET /metrics (Prometheus text) to requests that no proxy forwarded");
}

int ServeCommand::Run() const { return Serve(options_); }

}  // namespace qiro::host
