#include "host/http/request_body.h"

#include <json/reader.h>

#include <memory>

namespace qirohost {

namespace {

constexpr int kMaxNesting = 64;

std::unique_ptr<Json::CharReader> NewReader() {
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = kMaxNesting;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    builder["allowSpecialFloats"] = false;
    builder["allowComments"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

}  // namespace

bool ParseJsonBody(const std::string& body, Json::Value* out) {
    // JsonCpp throws when the stack limit is passed; to the caller that is a malformed body.
    try {
        // One reader per thread: building one costs more than parsing a small body.
        thread_local const std::unique_ptr<Json::CharReader> reader = NewReader();
        std::string errors;
        return reader->parse(body.data(), body.data() + body.size(), out, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qirohost
