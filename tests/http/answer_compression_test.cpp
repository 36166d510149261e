// JSON answers over 1 KiB go gzip-compressed to a client that takes gzip, and only then.
#include "host/http/answer_compression.h"
#include "tests/http/served_appliance.h"

#include <gtest/gtest.h>

namespace qiro::test {
namespace {

// The document is fetched once without an Accept-Encoding and serves as the reference: whatever
// coding a later case uses, the decoded body must equal it byte for byte.
TEST(AnswerCompression, JsonOver1KiBIsGzippedForAClientThatTakesIt) {
    ServedAppliance served;
    Client admin(served.Url());
    ASSERT_EQ(200, admin.LogIn("admin", "admin-pw").status);
    const Reply plain = admin.Send("GET", "/api/openapi.json");
    ASSERT_EQ(200, plain.status);
    // Without this the gzip cases would rest on a document too small to be compressed.
    ASSERT_GT(plain.body.size(), qiro::host::kCompressAboveBytes);
    struct Case {
        const char* label;
        std::string path;
        std::string acceptEncoding;
        bool gzipped;
    };
    // Weights count only as far as zero or not: gzip at 0.5 is used although br stands higher,
    // while q=0 refuses it. The small answers stay plain whatever the client takes.
    const Case cases[] = {
        {"the document, gzip taken", "/api/openapi.json", "Accept-Encoding: gzip, deflate", true},
        {"gzip with a weight", "/api/openapi.json", "Accept-Encoding: br;q=1, gzip;q=0.5", true},
        {"gzip refused", "/api/openapi.json", "Accept-Encoding: gzip;q=0", false},
        {"no Accept-Encoding", "/api/openapi.json", "", false},
        {"a small answer", "/api/session", "Accept-Encoding: gzip", false},
        {"a small answer, any coding taken", "/api/accounts", "Accept-Encoding: *", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> headers = {"X-QIRO-Token: " + admin.Token()};
        if (!c.acceptEncoding.empty()) headers.push_back(c.acceptEncoding);
        const Reply reply = admin.Send("GET", c.path, "", headers);
        ASSERT_EQ(200, reply.status) << reply.error;
        EXPECT_TRUE(reply.error.empty()) << reply.error;
        EXPECT_EQ(c.gzipped, reply.headers.count("content-encoding") == 1);
        // Vary is expected on plain answers too, since a cache must know that another client could
        // get other bytes from the same address.
        EXPECT_EQ("Accept-Encoding", reply.headers.count("vary") ? reply.headers.at("vary") : "");
        // bodyBytes counts what was transferred and body is the decoded text, so fewer bytes than
        // text means that compression really took place.
        EXPECT_EQ(c.gzipped, reply.bodyBytes < reply.body.size()) << reply.bodyBytes << " of " << reply.body.size();
        if (c.path == "/api/openapi.json") {
            EXPECT_EQ(plain.body, reply.body) << "decoded, the same document";
        }
    }
}

// Calls CompressForClient directly, with no server. The body is the same 4008 bytes in each case,
// well over the limit, so only the type and the headers decide.
TEST(AnswerCompression, OnlyJsonWithoutACookieOrACodingOfItsOwnIsCompressed) {
    qiro::host::HttpRequest request;
    request.acceptEncoding = "gzip";
    const std::string big = "{\"a\":\"" + std::string(4000, 'x') + "\"}";
    struct Case {
        const char* label;
        std::string contentType;
        std::vector<std::pair<std::string, std::string>> headers;
        bool gzipped;
    };
    const Case cases[] = {
        {"JSON", "application/json", {}, true},
        {"a login's answer, with its cookie", "application/json", {{"Set-Cookie", "qiro_session=x"}}, false},
        {"coded already", "application/json", {{"Content-Encoding", "gzip"}}, false},
        {"not JSON", "text/html; charset=utf-8", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qiro::host::HttpAnswer answer;
        answer.body = big;
        answer.contentType = c.contentType;
        answer.headers = c.headers;
        qiro::host::CompressForClient(request, &answer);
        EXPECT_EQ(c.gzipped, answer.body != big);
        size_t codings = 0;
        for (const auto& header : answer.headers) codings += header.first == "Content-Encoding" ? 1 : 0;
        // The answer that was coded already keeps its one header though nothing is compressed
        // here; a second one would tell the client to decode twice. The label is made a
        // std::string so that the text is compared, not the pointers.
        EXPECT_EQ(c.gzipped || c.label == std::string("coded already") ? 1u : 0u, codings) << "one Content-Encoding at most";
    }
}

TEST(AnswerCompression, GzipWritesOneGzipMemberThatShrinksRepetitiveText) {
    const std::string text(100000, 'x');
    std::string compressed;
    ASSERT_TRUE(qiro::host::Gzip(text, &compressed));
    // Guards the two index reads below, which look for the gzip magic bytes 1f 8b.
    ASSERT_GT(compressed.size(), 2u);
    EXPECT_EQ('\x1f', compressed[0]);
    EXPECT_EQ('\x8b', compressed[1]);
    // 100000 equal characters must come out in fewer than 2000 bytes.
    EXPECT_LT(compressed.size(), text.size() / 50);
}

}  // namespace
}  // namespace qiro::test
