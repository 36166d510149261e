// The host's reading of a `--param` VALUE: the JSON value when the text parses as JSON, else
// the text as a string (as `qiro-webapi call` reads it). The envelope that carries the value
// back is written as the host writes it and must read back as the same document.
#include "appliance/core/json_file.h"
#include "host/request_runner.h"

#include <json/writer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string HostText(const Json::Value& document) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    if (!common::ParseJsonText(text, &value)) value = Json::Value(text);

    qirohost::Answer answer;
    answer.data = value;
    const Json::Value document = qirohost::AnswerDocument(answer);
    const std::string written = HostText(document);
    Json::Value again;
    if (!common::ParseJsonText(written, &again) || again != document) {
        std::fprintf(stderr, "the envelope does not read back as written:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
