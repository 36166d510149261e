// Where each store of the stand-in lives, as an appliance path under the root.
#pragma once

namespace qiro::standin {

constexpr const char* kInfoConfPath = "/etc/qiroinfo.conf";
constexpr const char* kDefaultsConfPath = "/etc/default_config/qiroinfo.conf";
constexpr const char* kMountConfPath = "/usr/qiro/etc/mount.conf";
constexpr const char* kUsersPath = "/etc/standin/users.json";        // users and groups
constexpr const char* kShadowPath = "/etc/standin/shadow.json";      // password hashes, owner-only
constexpr const char* kServicesPath = "/etc/standin/services.json";
constexpr const char* kVolumesPath = "/etc/standin/volumes.json";    // volumes, service volumes
constexpr const char* kBandwidthPath = "/etc/standin/bandwidth.json";
constexpr const char* kSharingDbPath = "/var/lib/standin/sharing_link.db";
constexpr const char* kSessionsDbPath = "/var/lib/standin/sessions.db";  // logins, owner-only
constexpr const char* kHistoryDbPath = "/var/lib/standin/history.db";    // the host's, owner-only
constexpr const char* kKnownClientKeyPath = "/var/lib/standin/known-clients.key";  // signs known-client cookies, owner-only
constexpr const char* kQirologdPath = "/var/lib/standin/qirologd.json";
constexpr const char* kEventsPath = "/var/log/standin/events.jsonl";
constexpr const char* kNotificationsPath = "/var/log/standin/notifications.jsonl";
constexpr const char* kLockDirPath = "/var/lock/standin";

// The key="value" configuration files that init lays out.
constexpr const char* kConfPaths[] = {kInfoConfPath, kDefaultsConfPath};
// The files that show an appliance under a root (init lays them out, the host keeps its
// history): a root that holds any of them is not laid out again without a reset.
constexpr const char* kAppliancePaths[] = {kInfoConfPath,  kDefaultsConfPath, kMountConfPath, kUsersPath,
                                           kShadowPath,    kServicesPath,     kVolumesPath,   kBandwidthPath,
                                           kSharingDbPath, kHistoryDbPath,    kQirologdPath,  kEventsPath};

// The lock file (LockFileFor's name) that serialises the writers of each store of its own; a
// configuration file's is named for its path (config_store.h), the platform's file locks' for
// their lock word (appliance/qlibc/file_locks.h).
constexpr const char* kUsersLock = "users";
constexpr const char* kShadowLock = "shadow";
constexpr const char* kServicesLock = "services";
constexpr const char* kVolumesLock = "volumes";
constexpr const char* kMountConfLock = "mount";
constexpr const char* kBandwidthLock = "bandwidth";
constexpr const char* kQirologdLock = "qirologd";
constexpr const char* kEventsLock = "events";
constexpr const char* kNotificationsLock = "notifications";
constexpr const char* kStoreLocks[] = {kUsersLock,     kShadowLock,   kServicesLock, kVolumesLock,      kMountConfLock,
                                       kBandwidthLock, kQirologdLock, kEventsLock,   kNotificationsLock};

// The lock word of the mount configuration (QLIBCFileLock's high part) that its callers take.
constexpr unsigned int kMountConfLockWord = 0x02000000;

}  // namespace qiro::standin
