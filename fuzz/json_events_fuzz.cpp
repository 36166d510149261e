// The strict reader's two ways of reading a stored text: as a document, and as events (which
// the user index reads the user database by). Each input must be accepted by both or refused
// by both, and the events must give the document back.
#include "common/json_text.h"
#include "tests/settings_requests/rebuilt_json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value document;
    const bool parsed = qiro::common::ParseStoredJsonText(text, &document);
    qiro::fixture::RebuiltJson events;
    std::string error;
    const bool read = qiro::common::ReadStoredJsonEvents(text, &events, &error);
    if (parsed != read) Fail("the document's read and the events' read disagree on the text");
    if (!read && error.empty()) Fail("a refusal without its reason");
    if (read && !(events.document == document)) Fail("the events do not give the document back");
    return 0;
}
