// The line field of each log message of the settings handler
// ("QIRO.Vostrel.Settings:<line> <message>"): fixed numbers that name the messages, not lines of
// this code, kept in one table so that each is written once, beside its message's name.
#pragma once

namespace Vostrel {

enum LogLine : int {
    kLineMountConfInit = 64,             // Fail to init mount conf
    kLineMountPrivilegeWrite = 86,       // Fail to set mount privilege
    kLinePrivilegeListAllocation = 172,  // memory allocation failed
    kLinePrivilegeListSplit = 178,       // QLIBCStrSep failed
    kLineModeWriteAdmin = 210,           // ApplyData: Failed to set <mode key> (admin_only)
    kLineModeWriteEveryone = 215,        // ... (all_user)
    kLineModeWritePerUser = 220,         // ... (per_user)
    kLineHtmlSettingRead = 282,          // LoadData: QLIBCFileGetKeyValue failed
    kLineTavlinProtocolRead = 291,
    kLineCustomSettingRead = 300,
    kLineSharingModeRead = 309,
    kLinePrivilegeListRead = 318,        // GetSharingPriv failed for profile <n>
    kLineFileRequestModeRead = 330,
    kLineDefaultLimitRead = 352,
    kLineLimitListRead = 356,            // GetSharingLimit failed
    kLineBandwidthRead = 361,            // QIROBandwidthGlobalConfGet failed for Vostrel
    kLineHtmlSettingWrite = 388,         // ApplyData: Failed to set FB_SHARING_HTML_SETTING
    kLineTavlinProtocolWrite = 395,
    kLineCustomSettingWrite = 401,
    kLineUnixPermissionWrite = 449,      // Failed to update webfm_use_unix_perm in ...
    kLineListUsersWrite = 456,           // Failed to update enable_list_usergrp in ...
    kLineTransferLogNoVolume = 463,      // Failed to enable file transfer log, error: No volume on QB
    kLineTransferLogWrite = 470,         // Failed to update filebrowserxferlog in ...
    kLineTransferLogUndo = 485,          // the same, switching the log off again
    kLineLogDaemonRestart = 487,         // Failed to restart qirologd.
    kLineLogDaemonRunKey = 490,          // Failed to update qirologd runkey.
    kLineBandwidthReadBeforeWrite = 515, // QIROBandwidthGlobalConfGet failed for Vostrel
    kLineBandwidthWrite = 524,           // QIROBandwidthGlobalConfSet failed for Vostrel
    kLineDefaultLimitWrite = 534,        // the default sharing-link limit
    kLineGetUnsupported = 563,           // Not support filesystem ("get")
    kLineSetUnsupported = 582,           // Not support filesystem ("set")
};

}  // namespace Vostrel
