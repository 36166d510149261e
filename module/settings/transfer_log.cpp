// The file-transfer log: its state as loading reports it, and the switch that "set" makes:
// volume check, configuration key, event, log-daemon restart, and the switch back off when
// the daemon cannot be restarted.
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

}  // namespace

bool VostrelSettingHandler::TransferLogIsOn(QIRO::QiroConf& conf, bool pgsqlRunning) {
    return IsYesIgnoringCase(conf.Info("filebrowserxferlog", "")) && pgsqlRunning;
}

void VostrelSettingHandler::LoadTransferLog(QIRO::QiroConf& conf, bool pgsqlRunning,
                                            Json::Value& record) {
    record["transfer_log_enable"] = TransferLogIsOn(conf, pgsqlRunning);
}

bool VostrelSettingHandler::ApplyTransferLog(bool wasEnabled, bool requested) {
    // The volume list lives as long as the operation.
    std::optional<QIRO::KDV::STORAGE_WEBUTILS::Volume> volume;
    if (requested) {
        volume.emplace(1);
        Json::Value list;
        if (!volume->VolumeListGet(list, false) || list["volume_count"].asInt() == 0) {
            syslog(LOG_ERR, "%s:%d Failed to enable file transfer log, error: No volume on QB",
                   kSettingsSource, kLineTransferLogNoVolume);
            SetError(423);
            return false;
        }
    }
    if (wasEnabled == requested) return true;

    if (QLIBServiceIsRunning("pgsql") != 0) {
        if (QLIBCINFOSetKeyValue("filebrowserxferlog", requested ? "yes" : "no") < 0)
            return FailWithLibraryError(kLineTransferLogWrite, UpdateFailure("filebrowserxferlog"));
        QIROLogSet1(2, 1, requested ? kEventTransferLogOn : kEventTransferLogOff, "", "", "", "");
    }

    if (QIROQirologd(1) >= 0) return true;

    // The log cannot run without its daemon: switch it off again.
    if (QLIBCINFOSetKeyValue("filebrowserxferlog", "no") < 0)
        LogWithErrorRecord(kLineTransferLogUndo, UpdateFailure("filebrowserxferlog"), FetchLibraryError());
    syslog(LOG_ERR, "%s:%d [%X] Failed to restart qirologd.", kSettingsSource, kLineLogDaemonRestart, QLIBCErrGet());
    if (QIROQirologd(0) < 0)
        syslog(LOG_ERR, "%s:%d [%X] Failed to update qirologd runkey.", kSettingsSource, kLineLogDaemonRunKey,
               QLIBCErrGet());
    SetError(401);
    char volumeName[256];
    if (QIROShareServiceVolumeGetbyLink("pgsql", volumeName, sizeof(volumeName)) <= 0) SetError(423);
    return false;
}

}  // namespace Vostrel
