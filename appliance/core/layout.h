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

}  // namespace qiro::standin
