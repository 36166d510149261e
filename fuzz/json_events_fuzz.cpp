// The strict reader's two ways of reading a stored text: as a document, and as events (which
// the user index reads the user database by). Each input must be accepted by both or refused
// by both, and the events must give the document back.
#include "common/json_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The document as the events say it.
class Rebuilt : public qiro::common::JsonEvents {
public:
    Json::Value document;

    void BeginObject() override { Open(Json::Value(Json::objectValue)); }
    void Key(const std::string& key) override { key_ = key; }
    void EndObject() override { open_.pop_back(); }
    void BeginArray() override { Open(Json::Value(Json::arrayValue)); }
    void EndArray() override { open_.pop_back(); }
    void Text(const std::string& text) override { Place() = text; }
    void Scalar(const Json::Value& value) override { Place() = value; }

private:
    Json::Value& Place() {
        if (open_.empty()) return document;
        Json::Value& parent = *open_.back();
        return parent.isArray() ? parent.append(Json::Value()) : parent[key_];
    }
    void Open(Json::Value empty) {
        Json::Value& place = Place();
        place = std::move(empty);
        open_.push_back(&place);
    }
    std::string key_;
    std::vector<Json::Value*> open_;
};

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value document;
    const bool parsed = qiro::common::ParseStoredJsonText(text, &document);
    Rebuilt events;
    std::string error;
    const bool read = qiro::common::ReadStoredJsonEvents(text, &events, &error);
    if (parsed != read) Fail("the document's read and the events' read disagree on the text");
    if (!read && error.empty()) Fail("a refusal without its reason");
    if (read && !(events.document == document)) Fail("the events do not give the document back");
    return 0;
}
