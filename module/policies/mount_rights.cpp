// The two mount privileges of everyone, read and written only under the mount
// configuration's file lock.
#include "settings/settings_handler.h"

#include "platform/mount_conf.h"
#include "platform/qlib_service.h"
#include "settings/module_log.h"

namespace Vostrel {

namespace {

constexpr const char* kMountConfPath = "/usr/qiro/etc/mount.conf";
constexpr unsigned int kMountReadLock = 0x2000005;
constexpr unsigned int kMountWriteLock = 0x2000006;
constexpr unsigned int kMountLockRelease = 0x2000000;
constexpr int kLockTimeoutSeconds = 5;

const char* RightWord(unsigned char granted) { return granted ? "everyone" : "admin"; }

// A request value grants a right to everyone only as the exact text "everyone"; a value of
// another JSON type grants nothing.
bool GrantsEveryone(const Json::Value& value) {
    return value.isString() && value.asString() == "everyone";
}

}  // namespace

bool VostrelSettingHandler::LoadMountData(Json::Value& record) {
    Conf conf;
    _TAG_QIROMNT_PRIVILEGE privilege = {0, 0};
    const bool loaded = QLIBCFileLock(kMountReadLock, kLockTimeoutSeconds) == 0 &&
                        conf.init(kMountConfPath) >= 0 &&
                        conf.getPrivilege(nullptr, &privilege) >= 0;
    if (loaded) {
        record["rf_allow"] = RightWord(privilege.rfEveryone);
        record["vd_allow"] = RightWord(privilege.vdEveryone);
    } else {
        SetError(401);
    }
    // Released also after a lock call that failed.
    QLIBCFileUnlock(kMountLockRelease);
    return loaded;
}

bool VostrelSettingHandler::ApplyMountData(Json::Value&) {
    Conf conf;
    _TAG_QIROMNT_PRIVILEGE privilege = {0, 0};
    // Both privileges are read before anything is written, and the file is written once.
    auto write = [&]() {
        if (QLIBCFileLock(kMountWriteLock, kLockTimeoutSeconds) != 0) {
            SetError(401);
            return false;
        }
        if (conf.init(kMountConfPath) < 0) return FailWithLibraryError(kLineMountConfInit, "Fail to init mount conf");
        privilege.vdEveryone = GrantsEveryone(request->GetParam("vd_allow", Json::Value("everyone")));
        const Json::Value rf = request->GetParam("rf_allow", Json::Value("everyone"));
        if (GrantsEveryone(rf)) {
            if (QIROServiceUserHomeIsEnabled(1, 0) == 0) {
                SetError(450);
                return false;
            }
            privilege.rfEveryone = 1;
        } else {
            privilege.rfEveryone = 0;
        }
        if (conf.setPrivilege("everyone", privilege) < 0)
            return FailWithLibraryError(kLineMountPrivilegeWrite, "Fail to set mount privilege");
        if (conf.dumpToFile(kMountConfPath) < 0) {
            SetError(401);
            return false;
        }
        return true;
    };
    const bool written = write();
    QLIBCFileUnlock(kMountLockRelease);
    return written;
}

}  // namespace Vostrel
