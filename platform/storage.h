// The appliance's volumes and the volumes that hold its services' shares.
#pragma once

#include <json/value.h>

namespace QIRO {
namespace KDV {
namespace STORAGE_WEBUTILS {

class Volume {
public:
    explicit Volume(int mode);
    ~Volume();
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    // Fills `list` with the volumes: "volume_count" and "volumes". False on failure.
    bool VolumeListGet(Json::Value& list, bool detailed);

private:
    int mode_;
};

}  // namespace STORAGE_WEBUTILS
}  // namespace KDV
}  // namespace QIRO

extern "C" {
// Positive when the volume that holds the service's share is found; its name is written
// NUL-terminated into `buffer`.
int QIROShareServiceVolumeGetbyLink(const char* service, char* buffer, int size);
}
