// `Conf`, the platform's mount configuration class, over the mount store's text file.
#include "platform/mount_conf.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/root.h"
#include "appliance/mount/mount_conf_store.h"

#include <cstring>
#include <new>

using qiro::standin::ArgList;
using qiro::standin::FaultAsInt;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;
using qiro::standin::UnstoppableCall;

// The state behind a Conf, allocated by its constructor and deleted by its destructor.
struct Conf::Data {
    qiro::standin::MountConfText conf;
    // Set by a successful init and not cleared afterwards. The other methods refuse to work until
    // then, so values that came from no file are neither reported nor saved.
    bool loaded = false;
};

namespace {

constexpr int kFailed = -1;

// Everyone is the only principal this configuration keeps; reading also takes a null name.
bool NamesEveryone(const char* name) { return name && std::strcmp(name, "everyone") == 0; }

Json::Value PrivilegeArg(const _TAG_QIROMNT_PRIVILEGE& privilege) {
    Json::Value arg(Json::objectValue);
    arg["vd_everyone"] = static_cast<int>(privilege.vdEveryone);
    arg["rf_everyone"] = static_cast<int>(privilege.rfEveryone);
    return arg;
}

}  // namespace

// The nothrow form leaves `data_` null when memory runs out. The object still exists then, and
// init reports kErrNoMemory, which is why each method tests `data_` before using it.
Conf::Conf() : data_(nullptr) {
    UnstoppableCall(qiro::standin::Call::kConfConstruct, [] { return ArgList({}); }, [this] { data_ = new (std::nothrow) Data; });
}

Conf::~Conf() {
    UnstoppableCall(qiro::standin::Call::kConfDestroy, [] { return ArgList({}); }, [this] { delete data_; });
}

int Conf::init(const char* path) {
    return PlatformCall(qiro::standin::Call::kConfInit, [&] { return ArgList({TextArg(path)}); }, FaultAsInt, [&] {
        if (!data_) return qiro::standin::FailWith(qiro::standin::kErrNoMemory);
        if (!path) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        std::string hostPath;
        // Read into a local first, so that a failed init leaves an earlier configuration in place.
        // A second init that succeeds replaces it, along with any setPrivilege changes not yet
        // dumped.
        qiro::standin::MountConfText loaded;
        if (!qiro::standin::ResolvePath(path, &hostPath) || !qiro::standin::LoadMountConf(hostPath, &loaded))
            return kFailed;
        data_->conf = loaded;
        data_->loaded = true;
        return 0;
    });
}

int Conf::getPrivilege(const char* name, _TAG_QIROMNT_PRIVILEGE* privilege) const {
    return PlatformCall(qiro::standin::Call::kConfGetPrivilege, [&] { return ArgList({TextArg(name)}); }, FaultAsInt, [&] {
        // The name is checked first, so an unknown one gives kErrNotFound even before init. A null
        // name skips this test and reads the values kept for everyone.
        if (name && !NamesEveryone(name)) return qiro::standin::FailWith(qiro::standin::kErrNotFound);
        if (!privilege || !data_ || !data_->loaded) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        privilege->vdEveryone = data_->conf.vdEveryone;
        privilege->rfEveryone = data_->conf.rfEveryone;
        return 0;
    });
}

// Changes the copy in memory only; it takes a later dumpToFile to put the new values on disk.
int Conf::setPrivilege(const char* name, _TAG_QIROMNT_PRIVILEGE privilege) {
    auto args = [&] { return ArgList({TextArg(name), PrivilegeArg(privilege)}); };
    return PlatformCall(qiro::standin::Call::kConfSetPrivilege, args, FaultAsInt, [&] {
        // A null name is accepted for reading but refused here, so a change has to name its
        // principal.
        if (!name) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        if (!NamesEveryone(name)) return qiro::standin::FailWith(qiro::standin::kErrNotFound);
        if (!data_ || !data_->loaded) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        data_->conf.vdEveryone = privilege.vdEveryone;
        data_->conf.rfEveryone = privilege.rfEveryone;
        return 0;
    });
}

// `path` need not be the one given to init: the configuration in memory is written to whatever
// place it names under the root.
int Conf::dumpToFile(const char* path) {
    return PlatformCall(qiro::standin::Call::kConfDumpToFile, [&] { return ArgList({TextArg(path)}); }, FaultAsInt, [&] {
        if (!path || !data_ || !data_->loaded) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        std::string hostPath;
        if (!qiro::standin::ResolvePath(path, &hostPath) ||
            !qiro::standin::SaveMountConf(qiro::standin::ApplianceRoot(), hostPath, data_->conf))
            return kFailed;
        return 0;
    });
}
