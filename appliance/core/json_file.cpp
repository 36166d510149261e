#include "appliance/core/json_file.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/durable_file.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <memory>

namespace standin {

bool ParseJsonText(const std::string& text, Json::Value* out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), out, &errors);
}

std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

JsonRead ReadJsonFile(const std::string& path, Json::Value* out) {
    std::string content;
    switch (ReadWholeFile(path, &content)) {
        case ReadResult::kMissing: return JsonRead::kMissing;
        case ReadResult::kFailed: return JsonRead::kUnreadable;
        case ReadResult::kRead: break;
    }
    return ParseJsonText(content, out) ? JsonRead::kRead : JsonRead::kCorrupt;
}

bool WriteJsonFileAtomically(const std::string& path, const Json::Value& value) {
    return WriteFileAtomically(path, CompactJson(value) + "\n");
}

bool RecordReadFailure(JsonRead result, const char* file, int line) {
    if (result == JsonRead::kCorrupt)
        RecordError(kErrCorrupt, 0, file, line);
    else
        RecordError(kErrIo, result == JsonRead::kMissing ? ENOENT : EIO, file, line);
    return false;
}

bool RecordReadFailureWithErrno(JsonRead result, const char* file, int line) {
    if (result != JsonRead::kCorrupt) return RecordIoFailure(file, line);
    RecordError(kErrCorrupt, EINVAL, file, line);
    return false;
}

bool JsonIntegerIn(const Json::Value& value, long long low, long long high, long long* out) {
    long long number = 0;
    if (value.type() == Json::intValue)
        number = value.asInt64();
    else if (value.type() == Json::uintValue && high >= 0 &&
             value.asUInt64() <= static_cast<Json::UInt64>(high))
        number = static_cast<long long>(value.asUInt64());
    else
        return false;
    if (number < low || number > high) return false;
    if (out) *out = number;
    return true;
}

}  // namespace standin
