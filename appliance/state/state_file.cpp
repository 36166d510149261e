/*
 * Lays a JSON state out as the stores of an appliance root and reads it back, driven in both
 * directions by the table that StateSections returns. A state file passes through ReadStateFile;
 * InitAppliance then resolves the root, checks names and contents, and goes on to folders, stores
 * and lock files. DumpAppliance walks the same table, so its output uses the section names that
 * InitAppliance accepts. Failures travel as an Outcome, and the first one ends the run.
 */
#include "appliance/state/state_file.h"

#include "appliance/config/config_store.h"
#include "appliance/core/json_file.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/core/store_files.h"
#include "appliance/qlibc/file_locks.h"
#include "appliance/state/sections.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <vector>

namespace qiro::standin {

namespace {

const StateSection* FindSection(const std::string& name) {
    int count = 0;
    const StateSection* sections = StateSections(&count);
    for (int i = 0; i < count; ++i)
        if (name == sections[i].name) return &sections[i];
    return nullptr;
}

// A name that is no section is most likely a misspelt one: refuse it rather than lay out
// its defaults in silence.
Outcome CheckSectionNames(const Json::Value& state) {
    for (const std::string& name : state.getMemberNames())
        if (!FindSection(name)) return Outcome{false, "the state has an unknown section \"" + name + "\""};
    return Outcome{};
}

bool IsFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The lock files of the stores, of the two configuration files and of the mount
// configuration's lock word, made beforehand so that a root made read-only later still locks.
std::vector<std::string> LockNames() {
    std::vector<std::string> names(std::begin(kStoreLocks), std::end(kStoreLocks));
    for (const char* conf : kConfPaths) names.push_back(ConfLockName(conf));
    names.push_back(LockWordFileName(kMountConfLockWord));
    return names;
}

Outcome LayOutLockFiles(const std::string& root) {
    for (const std::string& name : LockNames()) {
        const std::string path = LockFileFor(root, name.c_str());
        // Only the file's existence is wanted, so the descriptor is closed at once.
        const int fd = OpenLockFile(path);
        if (fd < 0) return Outcome{false, "cannot make the lock file " + path};
        ::close(fd);
    }
    return Outcome{};
}

}  // namespace

bool HoldsAppliance(const std::string& given) {
    std::string root, why;
    if (!ResolveRoot(given, false, &root, &why)) return false;
    for (const char* path : kAppliancePaths) {
        struct stat info;
        // lstat does not follow links, so even a dangling symbolic link at a store's path counts
        // as something being there.
        if (::lstat((root + path).c_str(), &info) == 0) return true;
    }
    return false;
}

Outcome InitAppliance(const std::string& given, const Json::Value& state) {
    std::string root, why;
    if (!ResolveRoot(given, true, &root, &why)) return Outcome{false, why};
    if (!state.isNull() && !state.isObject()) return Outcome{false, "the state must be a JSON object of sections"};
    // A null state is an empty one: every section is then missing and gets its defaults.
    const Json::Value sectionsGiven = state.isNull() ? Json::Value(Json::objectValue) : state;
    Outcome names = CheckSectionNames(sectionsGiven);
    if (!names.ok) return names;
    int count = 0;
    const StateSection* sections = StateSections(&count);
    // The whole state is checked before anything is written: a refused state leaves no half
    // of an appliance behind.
    std::vector<Json::Value> laidOut(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // get yields null for a section left out. The checked form is kept at the section's own
        // index, so the loop that writes must walk the table in the same order.
        Outcome checked = sections[i].check(sectionsGiven.get(sections[i].name, Json::Value()), &laidOut[i]);
        if (!checked.ok) return checked;
    }
    if (!MakeDirectories(root)) return Outcome{false, "cannot make the root folder " + root};
    // Sections are written in table order, and a failure returns with the earlier ones already on
    // disk.
    for (int i = 0; i < count; ++i) {
        Outcome laid = sections[i].init(root, laidOut[i]);
        if (!laid.ok) return laid;
    }
    return LayOutLockFiles(root);
}

Outcome DumpAppliance(const std::string& given, Json::Value* state) {
    std::string root, why;
    if (!ResolveRoot(given, false, &root, &why)) return Outcome{false, why};
    if (!IsFolder(root)) return Outcome{false, "no appliance at " + given};
    // The sections gather in a local document that is handed over after the last one, so a failed
    // dump leaves the caller's value as it was.
    Json::Value document(Json::objectValue);
    int count = 0;
    const StateSection* sections = StateSections(&count);
    for (int i = 0; i < count; ++i) {
        Json::Value section;
        Outcome dumped = sections[i].dump(root, &section);
        if (!dumped.ok) return dumped;
        document[sections[i].name] = section;
    }
    *state = document;
    return Outcome{};
}

Outcome ReadStateFile(const std::string& path, Json::Value* state) {
    std::string text;
    // A missing file is as much an error as an unreadable one: the caller asked for this state, so
    // no defaults stand in for it.
    if (ReadWholeFile(path, &text) != ReadResult::kRead)
        return Outcome{false, "cannot read the state file " + path};
    std::string fault;
    if (!qiro::common::ParseJsonText(text, state, &fault))
        return Outcome{false, "the state file " + path + " is not JSON: " + fault};
    // A file that holds just null is refused, although InitAppliance itself takes a null value as
    // an empty state.
    if (!state->isObject()) return Outcome{false, "the state file " + path + " is not a JSON object"};
    return Outcome{};
}

}  // namespace qiro::standin
