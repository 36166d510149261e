// The file-transfer log switch: volume check, configuration key, event, log-daemon restart,
// and the switch back off when the daemon cannot be restarted.
#include "settings/settings_handler.h"

#include "platform/event_log.h"
#include "platform/qlib_service.h"
#include "platform/storage.h"
#include "settings/module_log.h"

#include <syslog.h>

#include <optional>

namespace Vostrel {

namespace {

constexpr unsigned int kEventTransferLogOn = 0x11B00850;
constexpr unsigned int kEventTransferLogOff = 0x11B00851;

void LogTransferLogKeyFailure(int line) {
    const LibraryError error = FetchLibraryError();
    syslog(LOG_ERR, "%s:%d Failed to update %s in %s [0x%04X %s:%d]", kSettingsSource, line,
           "filebrowserxferlog", kInfoConfPath, error.code, error.file, error.line);
}

}  // namespace

bool VostrelSettingHandler::ApplyTransferLog(bool wasEnabled, bool requested) {
    // The volume list lives as long as the operation.
    std::optional<QIRO::KDV::STORAGE_WEBUTILS::Volume> volume;
    if (requested) {
        volume.emplace(1);
        Json::Value list;
        if (!volume->VolumeListGet(list, false) || list["volume_count"].asInt() == 0) {
            syslog(LOG_ERR, "%s:%d Failed to enable file transfer log, error: No volume on QB",
                   kSettingsSource, 463);
            SetError(423);
            return false;
        }
    }
    if (wasEnabled == requested) return true;

    if (QLIBServiceIsRunning("pgsql") != 0) {
        if (QLIBCINFOSetKeyValue("filebrowserxferlog", requested ? "yes" : "no") < 0) {
            LogTransferLogKeyFailure(470);
            SetError(401);
            return false;
        }
        QIROLogSet1(2, 1, requested ? kEventTransferLogOn : kEventTransferLogOff, "", "", "", "");
    }

    if (QIROQirologd(1) >= 0) return true;

    // The log cannot run without its daemon: switch it off again.
    if (QLIBCINFOSetKeyValue("filebrowserxferlog", "no") < 0) LogTransferLogKeyFailure(485);
    syslog(LOG_ERR, "%s:%d [%X] Failed to restart qirologd.", kSettingsSource, 487, QLIBCErrGet());
    if (QIROQirologd(0) < 0)
        syslog(LOG_ERR, "%s:%d [%X] Failed to update qirologd runkey.", kSettingsSource, 490,
               QLIBCErrGet());
    SetError(401);
    char volumeName[256];
    if (QIROShareServiceVolumeGetbyLink("pgsql", volumeName, sizeof(volumeName)) <= 0) SetError(423);
    return false;
}

}  // namespace Vostrel
