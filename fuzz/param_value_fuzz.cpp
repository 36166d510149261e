// The host's reading of a `--param` VALUE: the JSON value when the text parses as JSON, else
// the text as a string (as `qiro-webapi call` reads it). The envelope that carries the value
// back is written as the host writes it (bytes outside UTF-8 as U+FFFD) and must read back,
// strictly, as the same document; as the written text again where such bytes were replaced.
#include "common/json_text.h"
#include "host/request_runner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    if (!qiro::common::ParseJsonText(text, &value)) value = Json::Value(text);

    qiro::host::Answer answer;
    answer.data = value;
    const Json::Value document = qiro::host::AnswerDocument(answer);
    const std::string written = qiro::common::JsonText(document, qiro::common::JsonLayout::kIndented);
    Json::Value again;
    const bool readBack = qiro::common::ParseJsonText(written, &again);
    const bool same = qiro::common::ValidUtf8(text) == text
                          ? again == document
                          : qiro::common::JsonText(again, qiro::common::JsonLayout::kIndented) == written;
    if (!readBack || !same) {
        std::fprintf(stderr, "the envelope does not read back as written:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
