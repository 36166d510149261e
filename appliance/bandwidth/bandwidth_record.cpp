#include "appliance/bandwidth/bandwidth_record.h"

#include "appliance/core/json_file.h"

#include <cstdint>
#include <cstring>

namespace qiro::standin {
namespace {

constexpr const char* kModeKey = "mode";
constexpr const char* kPlanKey = "schedule_plan";
constexpr const char* kLibraryKey = "library_bytes";
// 4 bytes of library0 and 16 of library1 make 20, hence 40 hex digits.
constexpr size_t kLibraryByteCount = sizeof(BandwidthGlobalConf::library0) +
                                     sizeof(BandwidthGlobalConf::library1);
constexpr unsigned int kModeOff = 2;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The exact length is checked first, so the two indexes in the loop stay inside the text. For
// example "1f" gives 1 * 16 + 15 = 31. A bad digit stops the loop with `bytes` partly written, so
// the caller must not use them after false.
bool DecodeLibraryBytes(const std::string& hex, unsigned char* bytes) {
    if (hex.size() != 2 * kLibraryByteCount) return false;
    for (size_t i = 0; i < kLibraryByteCount; ++i) {
        int high = HexDigit(hex[2 * i]);
        int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// Writes lower-case digits, high half first, so text given in upper case comes back in lower case
// once it has passed through a record.
std::string EncodeLibraryBytes(const unsigned char* bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < kLibraryByteCount; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0f];
    }
    return hex;
}

// Shifting makes the byte order independent of the host. Type 258 (0x0102) becomes 02 01 00 00,
// and the unsigned cast gives -1 the bytes ff ff ff ff.
void PutType(int type, unsigned char* bytes) {
    std::uint32_t value = static_cast<std::uint32_t>(type);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// An unknown member is refused and not ignored, since the struct has no place for it and
// RecordAsJson would drop it without notice.
bool HasOnlyRecordKeys(const Json::Value& stored) {
    for (const std::string& key : stored.getMemberNames())
        if (key != kModeKey && key != kPlanKey && key != kLibraryKey) return false;
    return true;
}

}  // namespace

// Inverse of PutType: 02 01 00 00 gives 2 + 1 * 256 = 258.
int RecordType(const BandwidthGlobalConf& record) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(record.library0[i]) << (8 * i);
    return static_cast<int>(value);
}

std::string TypeKey(int type) { return std::to_string(type); }

bool ParseTypeKey(const std::string& key, int* type) {
    size_t start = !key.empty() && key[0] == '-' ? 1 : 0;
    // Refuses empty text and a lone "-". At most ten digits also keeps `value` within 9999999999,
    // so the sum below cannot overflow before the 32-bit range is checked.
    if (key.size() == start || key.size() - start > 10) return false;
    long long value = 0;
    for (size_t i = start; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return false;
        value = value * 10 + (key[i] - '0');
    }
    if (start) value = -value;
    // The canonical form only: no leading zeros, no "-0".
    if (value < INT32_MIN || value > INT32_MAX || TypeKey(static_cast<int>(value)) != key)
        return false;
    *type = static_cast<int>(value);
    return true;
}

bool RecordFromJson(int type, const Json::Value& stored, BandwidthGlobalConf* record) {
    std::memset(record, 0, sizeof(*record));
    if (!stored.isObject() || !HasOnlyRecordKeys(stored)) return false;
    long long mode = 0;
    const Json::Value& plan = stored[kPlanKey];
    const Json::Value& library = stored[kLibraryKey];
    if (!qiro::common::JsonIntegerIn(stored[kModeKey], 0, UINT32_MAX, &mode) || !plan.isString() ||
        !library.isString())
        return false;
    std::string planText = plan.asString();
    if (planText.size() >= kPlanCapacity || planText.find('\0') != std::string::npos)
        return false;
    unsigned char bytes[kLibraryByteCount];
    unsigned char typeBytes[4];
    PutType(type, typeBytes);
    if (!DecodeLibraryBytes(library.asString(), bytes) || std::memcmp(bytes, typeBytes, 4) != 0)
        return false;
    std::memcpy(record->library0, bytes, sizeof(record->library0));
    std::memcpy(record->library1, bytes + sizeof(record->library0), sizeof(record->library1));
    record->mode = static_cast<std::uint32_t>(mode);
    std::memcpy(record->schedulePlan, planText.data(), planText.size());
    return true;
}

bool PlanTerminated(const BandwidthGlobalConf& record) {
    return std::memchr(record.schedulePlan, '\0', kPlanCapacity) != nullptr;
}

Json::Value RecordAsJson(const BandwidthGlobalConf& record) {
    // The search is bounded by the array, so a plan without a NUL gives 256 bytes and nothing
    // beyond the array is read.
    const void* end = std::memchr(record.schedulePlan, '\0', kPlanCapacity);
    size_t planLength = end ? static_cast<const char*>(end) - record.schedulePlan : kPlanCapacity;
    unsigned char bytes[kLibraryByteCount];
    std::memcpy(bytes, record.library0, sizeof(record.library0));
    std::memcpy(bytes + sizeof(record.library0), record.library1, sizeof(record.library1));
    Json::Value json(Json::objectValue);
    json[kModeKey] = static_cast<Json::Int64>(record.mode);
    json[kPlanKey] = std::string(record.schedulePlan, planLength);
    json[kLibraryKey] = EncodeLibraryBytes(bytes);
    return json;
}

Json::Value WithDefaults(int type, const Json::Value& given) {
    // Anything but an object is passed on unchanged, so that RecordFromJson refuses it. Likewise a
    // member given as null counts as present, gets no default and is refused there.
    if (!given.isObject()) return given;
    Json::Value record = given;
    if (!record.isMember(kModeKey)) record[kModeKey] = static_cast<Json::Int64>(kModeOff);
    if (!record.isMember(kPlanKey)) record[kPlanKey] = "";
    if (!record.isMember(kLibraryKey)) {
        unsigned char bytes[kLibraryByteCount] = {};
        PutType(type, bytes);
        record[kLibraryKey] = EncodeLibraryBytes(bytes);
    }
    return record;
}

}  // namespace qiro::standin
