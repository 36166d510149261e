// The platform calls that pass the boundary: one row each, by which every call site names
// itself. The journal writes a call's name from here, and a fault plan may name only these
// calls, so a misspelt rule is refused rather than never firing.
#pragma once

#include <cstddef>
#include <string>

namespace qiro::standin {

// In the order of the table's rows.
enum class Call : unsigned char {
    // The file manager's library.
    kWfmLibUmask,
    kWfmLibRestoreUmask,
    kWfmLibUGIDSet,
    kWfmLibGetErr,
    kWfmParseErrnoToError,
    // The web-API host.
    kAPIRequestGetAPIMethod,
    kAPIRequestGetLoginUserName,
    kAPIRequestGetParam,
    kAPIRequestGetAndCheckArray,
    kAPIParameterIsInvalid,
    kAPIParameterGet,
    kAPIResponseSetError,
    kSyslog,
    // The system library: configuration, locks, lists, the error record.
    kQiroConfConstruct,
    kQiroConfDestroy,
    kQiroConfInfo,
    kQiroConfDef,
    kQLIBCFileGetKeyValue,
    kQLIBCFileCheckKeyValue,
    kQLIBCINFOSetKeyValue,
    kQLIBCFileLock,
    kQLIBCFileUnlock,
    kQLIBCSzListAlloc,
    kQLIBCStrSep,
    kQLIBCSzListFree,
    kQLIBCErrGet,
    kQLIBCErrorGetFile,
    kQLIBCErrorGetLine,
    // Services, users and groups.
    kQLIBServiceIsRunning,
    kQLIBServiceReload,
    kQIROServiceUserHomeIsEnabled,
    kQIROUserGetByUID,
    kQLIBUserRealNameGet,
    kQIROUserFree,
    kQLIBGroupIsAdminGroupMem,
    // The event log and the log daemon.
    kQIROLogSet1,
    kQIROQirologd,
    // The bandwidth library.
    kQIROBandwidthGlobalConfGet,
    kQIROBandwidthGlobalConfSet,
    kQIROBandwidthHupSimulator,
    kQIROBandwidthHupVostrel,
    kQIROBandwidthHupWebDAV,
    // Volumes.
    kVolumeConstruct,
    kVolumeDestroy,
    kVolumeListGet,
    kQIROShareServiceVolumeGetbyLink,
    // The mount configuration.
    kConfConstruct,
    kConfDestroy,
    kConfInit,
    kConfGetPrivilege,
    kConfSetPrivilege,
    kConfDumpToFile,
    // The sharing-link store.
    kSharingGetSharingPriv,
    kSharingSetSharingPriv,
    kSharingGetSharingLimit,
    kSharingSetSharingLimit,
};

struct CallRow {
    Call call;
    const char* name;  // as the platform spells it, members as "Class::member"
};

// Every row, in the order of `Call`.
extern const CallRow kCallTable[];
extern const std::size_t kCallCount;

// The platform's name of `call`.
const char* CallName(Call call);

// The row named `name` exactly, or null when no call has that name.
const CallRow* FindCallNamed(const std::string& name);

}  // namespace qiro::standin
