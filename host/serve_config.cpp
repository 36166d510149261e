/*
 * Merges a configuration file into the argument list before the parser runs, so that the parser
 * deals with one list. ExpandServeConfig() looks for the file's name, has FileOptions() turn its
 * lines into option text, and inserts that text ahead of the user's own options. Precedence rests
 * on this order together with the parser's take-the-last rule.
 */
#include "host/serve_config.h"

#include <CLI/CLI.hpp>

namespace qiro::host {

namespace {

constexpr const char* kConfigOption = "--config";

// The file named by --config FILE or --config=FILE after "serve"; empty when there is none.
std::string ConfigFileOf(const std::vector<std::string>& args) {
    const std::string withValue = std::string(kConfigOption) + "=";
    std::string file;
    // Starts after the program name and "serve". The last mention wins, as in the parser:
    // `--config a --config=b` gives b. A closing --config without a value names no file here.
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == kConfigOption && i + 1 < args.size()) file = args[i + 1];
        if (args[i].compare(0, withValue.size(), withValue) == 0) file = args[i].substr(withValue.size());
    }
    return file;
}

Result<std::vector<std::string>> FileOptions(const std::string& file) {
    std::vector<CLI::ConfigItem> items;
    try {
        items = CLI::ConfigTOML().from_file(file);
    } catch (const CLI::Error& e) {
        return Failure(file + ": " + e.what());
    }
    std::vector<std::string> options;
    for (const CLI::ConfigItem& item : items) {
        // A key `cert` under `[tls]` has the parent "tls" and is refused, since the command line
        // has no counterpart to sections.
        if (!item.parents.empty()) return Failure(file + ": sections are not read (\"" + item.parents.front() + "\")");
        // The search for a file name runs once, over the original arguments, so the content of a
        // nested file would never be merged.
        if (item.name == "config") return Failure(file + ": a configuration file names no other");
        // One value as --NAME=VALUE, which flags take too; a list as --NAME VALUE...
        if (item.inputs.size() == 1) {
            // `workers = 4` becomes the one argument "--workers=4".
            options.push_back("--" + item.name + "=" + item.inputs.front());
            continue;
        }
        options.push_back("--" + item.name);
        options.insert(options.end(), item.inputs.begin(), item.inputs.end());
    }
    return options;
}

}  // namespace

Result<std::vector<std::string>> ExpandServeConfig(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] != "serve") return args;
    const std::string file = ConfigFileOf(args);
    if (file.empty()) return args;
    const Result<std::vector<std::string>> options = FileOptions(file);
    if (!options.Ok()) return options.GetStatus();
    std::vector<std::string> expanded = args;
    // With `workers = 4` in file f, {prog, serve, --config, f, --workers, 2} becomes {prog, serve,
    // --workers=4, --config, f, --workers, 2}, and the parser takes 2.
    expanded.insert(expanded.begin() + 2, options.Value().begin(), options.Value().end());
    return expanded;
}

}  // namespace qiro::host
