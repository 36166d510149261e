#include "appliance/core/json_file.h"

#include "appliance/boundary/error_record.h"
#include "appliance/core/file_cache.h"
#include "appliance/core/store_files.h"

#include <cerrno>

namespace qiro::standin {

namespace {

JsonRead ReadText(const std::string& path, std::string* content) {
    switch (ReadWholeFile(path, content)) {
        case ReadResult::kMissing: return JsonRead::kMissing;
        case ReadResult::kFailed: return JsonRead::kUnreadable;
        case ReadResult::kRead: break;
    }
    return JsonRead::kRead;
}

}  // namespace

namespace {

bool ParseDocument(const std::string& text, Json::Value* out) { return qiro::common::ParseStoredJsonText(text, out); }

ParsedFiles<Json::Value>& ParsedDocuments() {
    static ParsedFiles<Json::Value>* documents = new ParsedFiles<Json::Value>;  // used at exit
    return *documents;
}

}  // namespace

JsonRead ReadJsonFile(const std::string& path, Json::Value* out) {
    std::shared_ptr<const Json::Value> document;
    bool parsed = false;
    switch (ParsedDocuments().Get(path, ParseDocument, &document, &parsed)) {
        case ReadResult::kMissing: return JsonRead::kMissing;
        case ReadResult::kFailed: return JsonRead::kUnreadable;
        case ReadResult::kRead: break;
    }
    if (!parsed) return JsonRead::kCorrupt;
    *out = *document;
    return JsonRead::kRead;
}

bool LoadObjectFile(const std::string& path, Json::Value* document, const char* file, int line) {
    JsonRead read = ReadJsonFile(path, document);
    if (read == JsonRead::kMissing) {
        *document = Json::Value(Json::objectValue);
        return true;
    }
    // Valid JSON of another type, such as [1], counts as corrupt, since callers go on to use the
    // document as an object.
    if (read == JsonRead::kRead && !document->isObject()) read = JsonRead::kCorrupt;
    return read == JsonRead::kRead || RecordReadFailureWithErrno(read, file, line);
}

JsonRead ReadJsonLines(const std::string& path, Json::Value* objects) {
    std::string content;
    const JsonRead read = ReadText(path, &content);
    if (read != JsonRead::kRead) return read;
    Json::Value all(Json::arrayValue);
    std::string::size_type start = 0;
    std::string::size_type end;
    while ((end = content.find('\n', start)) != std::string::npos) {
        Json::Value line;
        if (qiro::common::ParseStoredJsonText(content.substr(start, end - start), &line) && line.isObject())
            all.append(line);
        start = end + 1;
    }
    objects->swap(all);
    return JsonRead::kRead;
}

std::string JsonLine(const Json::Value& value) {
    return qiro::common::JsonText(value, qiro::common::JsonLayout::kLine, qiro::common::JsonBytes::kAsStored);
}

bool WriteJsonFileAtomically(const std::string& path, const Json::Value& value) {
    return WriteFileAtomically(path, JsonLine(value) + "\n");
}

bool RecordReadFailure(JsonRead result, const char* file, int line) {
    // Corrupt content is recorded with errno 0 here, but with EINVAL by
    // RecordReadFailureWithErrno.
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

}  // namespace qiro::standin
