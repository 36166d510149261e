// A served "get" writes its record once and wraps the text: the bytes must be those of the
// host's envelope written whole, whatever the record holds.
#include "host/history/recorded_set.h"
#include "host/http/responses.h"
#include "host/request_runner.h"

#include <gtest/gtest.h>

#include <json/value.h>

namespace qiro::test {
namespace {

Json::Value Record(const std::string& text) {
    Json::Value record(Json::objectValue);
    record["z_last"] = 1;
    record["a_first"] = text;
    record["list"] = Json::Value(Json::arrayValue);
    record["list"].append(Json::Value(Json::objectValue));
    record["list"][0]["id"] = 4294967295u;
    return record;
}

TEST(SuccessAnswer, IsTheEnvelopeWrittenWholeAndTagsTheSameRecord) {
    const char* const texts[] = {"", "plain", "Gr\xc3\xbc\xc3\x9f" "e", "cut \xc3", "stray \xff\xfe bytes",
                                 "quote \" and \\ and \n\t\x01", "\xe2\x82", "data\":{\"success\":false}"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        qiro::host::Answer answer;
        answer.data = Record(text);
        const std::string written = qiro::host::RecordText(answer.data);
        EXPECT_EQ(qiro::host::SuccessAnswer(written).body,
                  qiro::host::JsonAnswer(200, qiro::host::AnswerDocument(answer)).body);
        EXPECT_EQ(qiro::host::SuccessAnswer(written).status, 200);
        EXPECT_EQ(qiro::host::TagOfRecordText(written), qiro::host::RecordTag(answer.data));
    }
}

}  // namespace
}  // namespace qiro::test
