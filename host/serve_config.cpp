#include "host/serve_config.h"

#include <CLI/CLI.hpp>

namespace qirohost {

namespace {

constexpr const char* kConfigOption = "--config";

// The file named by --config FILE or --config=FILE after "serve"; empty when there is none.
std::string ConfigFileOf(const std::vector<std::string>& args) {
    const std::string withValue = std::string(kConfigOption) + "=";
    std::string file;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == kConfigOption && i + 1 < args.size()) file = args[i + 1];
        if (args[i].compare(0, withValue.size(), withValue) == 0) file = args[i].substr(withValue.size());
    }
    return file;
}

bool FileOptions(const std::string& file, std::vector<std::string>* options, std::string* why) {
    std::vector<CLI::ConfigItem> items;
    try {
        items = CLI::ConfigTOML().from_file(file);
    } catch (const CLI::Error& e) {
        *why = file + ": " + e.what();
        return false;
    }
    for (const CLI::ConfigItem& item : items) {
        if (!item.parents.empty()) {
            *why = file + ": sections are not read (\"" + item.parents.front() + "\")";
            return false;
        }
        if (item.name == "config") {
            *why = file + ": a configuration file names no other";
            return false;
        }
        // One value as --NAME=VALUE, which flags take too; a list as --NAME VALUE...
        if (item.inputs.size() == 1) {
            options->push_back("--" + item.name + "=" + item.inputs.front());
            continue;
        }
        options->push_back("--" + item.name);
        options->insert(options->end(), item.inputs.begin(), item.inputs.end());
    }
    return true;
}

}  // namespace

bool ExpandServeConfig(const std::vector<std::string>& args, std::vector<std::string>* out, std::string* why) {
    *out = args;
    if (args.size() < 2 || args[1] != "serve") return true;
    const std::string file = ConfigFileOf(args);
    if (file.empty()) return true;
    std::vector<std::string> options;
    if (!FileOptions(file, &options, why)) return false;
    out->insert(out->begin() + 2, options.begin(), options.end());
    return true;
}

}  // namespace qirohost
