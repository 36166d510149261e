// The platform's volume list and share-volume lookup, over the volume store.
#include "platform/storage.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"
#include "appliance/core/layout.h"
#include "appliance/core/root.h"
#include "appliance/storage/volume_store.h"

#include <algorithm>
#include <cstring>

using qiro::standin::ArgList;
using qiro::standin::PlatformCall;
using qiro::standin::UnstoppableCall;

namespace {

// After a true result the document has passed the store's form check, so callers use its two
// members without testing them again.
bool LoadVolumes(Json::Value* document) {
    std::string path;
    return qiro::standin::ResolvePath(qiro::standin::kVolumesPath, &path) &&
           qiro::standin::LoadVolumeDocument(path, document);
}

}  // namespace

namespace QIRO {
namespace KDV {
namespace STORAGE_WEBUTILS {

Volume::Volume(int mode) : mode_(mode) {
    UnstoppableCall(qiro::standin::Call::kVolumeConstruct, [&] { return ArgList({mode}); }, [] {});
}

Volume::~Volume() {
    // UnstoppableCall is given no fault converter, unlike PlatformCall: a destructor has no result
    // that could carry a fault.
    UnstoppableCall(qiro::standin::Call::kVolumeDestroy, [] { return ArgList({}); }, [] {});
}

// The names only, whatever `detailed` asks: the stand-in keeps nothing else of a volume.
bool Volume::VolumeListGet(Json::Value& list, bool detailed) {
    auto args = [&] { return ArgList({detailed}); };
    return PlatformCall(qiro::standin::Call::kVolumeListGet, args, qiro::standin::FaultAsBool, [&] {
        // Setting a named member turns a null value into an object but is an error on an array or
        // a text, so those are refused first.
        if (!list.isNull() && !list.isObject()) {
            qiro::standin::RecordError(qiro::standin::kErrBadArgument);
            return false;
        }
        Json::Value document;
        if (!LoadVolumes(&document)) return false;
        const Json::Value& volumes = document[qiro::standin::kVolumesKey];
        // Both members are set after the load has succeeded, so a failed load leaves the list
        // untouched. An object passed in keeps its other members.
        list["volume_count"] = static_cast<int>(volumes.size());
        list["volumes"] = volumes;
        return true;
    });
}

}  // namespace STORAGE_WEBUTILS
}  // namespace KDV
}  // namespace QIRO

extern "C" int QIROShareServiceVolumeGetbyLink(const char* service, char* buffer, int size) {
    auto args = [&] { return ArgList({qiro::standin::TextArg(service), size}); };
    return PlatformCall(qiro::standin::Call::kQIROShareServiceVolumeGetbyLink, args, qiro::standin::FaultAsInt, [&] {
        // A size of 0 must not get through: the subtraction below would wrap to a huge length.
        if (!service || !buffer || size <= 0) return qiro::standin::FailWith(qiro::standin::kErrBadArgument);
        Json::Value document;
        if (!LoadVolumes(&document)) return -1;
        std::string volume;
        // 0 means that the service has no listed volume, as opposed to -1 for a failure and 1 for
        // a name copied.
        if (!qiro::standin::FindServiceVolume(document, service, &volume)) return 0;
        // One byte is kept for the terminator: "volume1" with a size of 5 copies 4 bytes, giving
        // "volu", and still returns 1.
        size_t length = std::min(volume.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, volume.data(), length);
        buffer[length] = '\0';
        return 1;
    });
}
