#include "appliance/boundary/call_table.h"

#include <iterator>
#include <string>

namespace qiro::standin {

constexpr CallRow kCallTable[] = {
    {Call::kWfmLibUmask, "WfmLibUmask"},
    {Call::kWfmLibRestoreUmask, "WfmLibRestoreUmask"},
    {Call::kWfmLibUGIDSet, "WfmLibUGIDSet"},
    {Call::kWfmLibGetErr, "WfmLibGetErr"},
    {Call::kWfmParseErrnoToError, "WfmParseErrnoToError"},
    {Call::kAPIRequestGetAPIMethod, "APIRequest::GetAPIMethod"},
    {Call::kAPIRequestGetLoginUserName, "APIRequest::GetLoginUserName"},
    {Call::kAPIRequestGetParam, "APIRequest::GetParam"},
    {Call::kAPIRequestGetAndCheckArray, "APIRequest::GetAndCheckArray"},
    {Call::kAPIParameterIsInvalid, "APIParameter::IsInvalid"},
    {Call::kAPIParameterGet, "APIParameter::Get"},
    {Call::kAPIResponseSetError, "APIResponse::SetError"},
    {Call::kSyslog, "syslog"},
    {Call::kQiroConfConstruct, "QiroConf::QiroConf"},
    {Call::kQiroConfDestroy, "QiroConf::~QiroConf"},
    {Call::kQiroConfInfo, "QiroConf::Info"},
    {Call::kQiroConfDef, "QiroConf::Def"},
    {Call::kQLIBCFileGetKeyValue, "QLIBCFileGetKeyValue"},
    {Call::kQLIBCFileCheckKeyValue, "QLIBCFileCheckKeyValue"},
    {Call::kQLIBCINFOSetKeyValue, "QLIBCINFOSetKeyValue"},
    {Call::kQLIBCFileLock, "QLIBCFileLock"},
    {Call::kQLIBCFileUnlock, "QLIBCFileUnlock"},
    {Call::kQLIBCSzListAlloc, "QLIBCSzListAlloc"},
    {Call::kQLIBCStrSep, "QLIBCStrSep"},
    {Call::kQLIBCSzListFree, "QLIBCSzListFree"},
    {Call::kQLIBCErrGet, "QLIBCErrGet"},
    {Call::kQLIBCErrorGetFile, "QLIBCErrorGetFile"},
    {Call::kQLIBCErrorGetLine, "QLIBCErrorGetLine"},
    {Call::kQLIBServiceIsRunning, "QLIBServiceIsRunning"},
    {Call::kQLIBServiceReload, "QLIBServiceReload"},
    {Call::kQIROServiceUserHomeIsEnabled, "QIROServiceUserHomeIsEnabled"},
    {Call::kQIROUserGetByUID, "QIROUserGetByUID"},
    {Call::kQLIBUserRealNameGet, "QLIBUserRealNameGet"},
    {Call::kQIROUserFree, "QIROUserFree"},
    {Call::kQLIBGroupIsAdminGroupMem, "QLIBGroupIsAdminGroupMem"},
    {Call::kQIROLogSet1, "QIROLogSet1"},
    {Call::kQIROQirologd, "QIROQirologd"},
    {Call::kQIROBandwidthGlobalConfGet, "QIROBandwidthGlobalConfGet"},
    {Call::kQIROBandwidthGlobalConfSet, "QIROBandwidthGlobalConfSet"},
    {Call::kQIROBandwidthHupSimulator, "QIROBandwidthHupSimulator"},
    {Call::kQIROBandwidthHupVostrel, "QIROBandwidthHupVostrel"},
    {Call::kQIROBandwidthHupWebDAV, "QIROBandwidthHupWebDAV"},
    {Call::kVolumeConstruct, "Volume::Volume"},
    {Call::kVolumeDestroy, "Volume::~Volume"},
    {Call::kVolumeListGet, "Volume::VolumeListGet"},
    {Call::kQIROShareServiceVolumeGetbyLink, "QIROShareServiceVolumeGetbyLink"},
    {Call::kConfConstruct, "Conf::Conf"},
    {Call::kConfDestroy, "Conf::~Conf"},
    {Call::kConfInit, "Conf::init"},
    {Call::kConfGetPrivilege, "Conf::getPrivilege"},
    {Call::kConfSetPrivilege, "Conf::setPrivilege"},
    {Call::kConfDumpToFile, "Conf::dumpToFile"},
    {Call::kSharingGetSharingPriv, "SharingLinkUtils::GetSharingPriv"},
    {Call::kSharingSetSharingPriv, "SharingLinkUtils::SetSharingPriv"},
    {Call::kSharingGetSharingLimit, "SharingLinkUtils::GetSharingLimit"},
    {Call::kSharingSetSharingLimit, "SharingLinkUtils::SetSharingLimit"},
};

const std::size_t kCallCount = std::size(kCallTable);

namespace {

// CallName indexes the rows by the enumerator: each row must stand at its own place.
constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kCallTable); ++i)
        if (static_cast<std::size_t>(kCallTable[i].call) != i) return false;
    return true;
}
static_assert(RowsInEnumOrder(), "a row of the call table is out of the order of Call");
static_assert(static_cast<std::size_t>(Call::kSharingSetSharingLimit) + 1 == std::size(kCallTable),
              "every Call has a row");

}  // namespace

const char* CallName(Call call) { return kCallTable[static_cast<std::size_t>(call)].name; }

const CallRow* FindCallNamed(const std::string& name) {
    for (const CallRow& row : kCallTable)
        if (name == row.name) return &row;
    return nullptr;
}

}  // namespace qiro::standin
