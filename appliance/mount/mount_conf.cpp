// `Conf`, the platform's mount configuration class, over the mount store's text file.
#include "platform/mount_conf.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/json_file.h"
#include "appliance/core/root.h"
#include "appliance/mount/mount_conf_store.h"

#include <cstring>
#include <new>

using standin::ArgList;
using standin::BoundaryCall;
using standin::TextArg;

struct Conf::Data {
    standin::MountConfText conf;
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

int Fail(unsigned int code, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    standin::RecordError(code, 0, file, line);
    return kFailed;
}

}  // namespace

Conf::Conf() : data_(nullptr) {
    BoundaryCall call("Conf::Conf", [] { return ArgList({}); });
    data_ = new (std::nothrow) Data;
    call.ReturnNothing();
}

Conf::~Conf() {
    BoundaryCall call("Conf::~Conf", [] { return ArgList({}); });
    delete data_;
    call.ReturnNothing();
}

int Conf::init(const char* path) {
    BoundaryCall call("Conf::init", [&] { return ArgList({TextArg(path)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!data_) return call.Return(Fail(standin::kErrNoMemory));
    if (!path) return call.Return(Fail(standin::kErrBadArgument));
    std::string hostPath;
    standin::MountConfText loaded;
    if (!standin::ResolvePath(path, &hostPath) || !standin::LoadMountConf(hostPath, &loaded))
        return call.Return(kFailed);
    data_->conf = loaded;
    data_->loaded = true;
    return call.Return(0);
}

int Conf::getPrivilege(const char* name, _TAG_QIROMNT_PRIVILEGE* privilege) const {
    BoundaryCall call("Conf::getPrivilege", [&] { return ArgList({TextArg(name)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (name && !NamesEveryone(name)) return call.Return(Fail(standin::kErrNotFound));
    if (!privilege || !data_ || !data_->loaded)
        return call.Return(Fail(standin::kErrBadArgument));
    privilege->vdEveryone = data_->conf.vdEveryone;
    privilege->rfEveryone = data_->conf.rfEveryone;
    return call.Return(0);
}

int Conf::setPrivilege(const char* name, _TAG_QIROMNT_PRIVILEGE privilege) {
    BoundaryCall call("Conf::setPrivilege",
                      [&] { return ArgList({TextArg(name), PrivilegeArg(privilege)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!name) return call.Return(Fail(standin::kErrBadArgument));
    if (!NamesEveryone(name)) return call.Return(Fail(standin::kErrNotFound));
    if (!data_ || !data_->loaded) return call.Return(Fail(standin::kErrBadArgument));
    data_->conf.vdEveryone = privilege.vdEveryone;
    data_->conf.rfEveryone = privilege.rfEveryone;
    return call.Return(0);
}

int Conf::dumpToFile(const char* path) {
    BoundaryCall call("Conf::dumpToFile", [&] { return ArgList({TextArg(path)}); });
    if (const Json::Value* fault = call.Fault()) return call.Return(standin::FaultAsInt(*fault));
    if (!path || !data_ || !data_->loaded) return call.Return(Fail(standin::kErrBadArgument));
    std::string hostPath;
    if (!standin::ResolvePath(path, &hostPath) ||
        !standin::SaveMountConf(standin::ApplianceRoot(), hostPath, data_->conf))
        return call.Return(kFailed);
    return call.Return(0);
}
