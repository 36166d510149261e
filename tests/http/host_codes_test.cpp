// The one table of host codes: every code that the sources answer is in it, each once and in
// order, and the refusals, the exit statuses, the client's messages and the OpenAPI document
// all say what it says.
#include "host/answer_output.h"
#include "host/host_codes.h"
#include "host/http_errors.h"
#include "host/http/responses.h"
#include "host/settings/settings_print.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace qiro::test {
namespace {

const std::filesystem::path kSources(QIRO_SOURCE_DIR);

// Enumerator name -> code, as the two headers of host codes declare them.
std::map<std::string, int> DeclaredCodes() {
    std::map<std::string, int> declared;
    const std::regex enumerator(R"((k(?:Host|Http)[A-Za-z]+)\s*=\s*(\d+))");
    for (const char* header : {"host/host_errors.h", "host/http_errors.h"}) {
        const std::string text = ReadFile(kSources / header);
        for (std::sregex_iterator it(text.begin(), text.end(), enumerator), end; it != end; ++it)
            declared[(*it)[1]] = std::stoi((*it)[2]);
    }
    return declared;
}

// Every host code that a source file of the host uses, by enumerator or as a number given to
// HostRefusal, with the file that uses it (the declarations and the table itself left out).
std::map<int, std::string> CodesNamedInTheSources(const std::map<std::string, int>& declared) {
    std::map<int, std::string> named;
    const std::regex word(R"(\bk(?:Host|Http)[A-Za-z]+\b)");
    const std::regex literal(R"(HostRefusal\(\s*(\d+)\s*\))");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSources / "host")) {
        const std::string extension = entry.path().extension();
        const std::string name = entry.path().filename();
        if ((extension != ".cpp" && extension != ".h") || name == "host_errors.h" || name == "http_errors.h" ||
            name == "host_codes.cpp")
            continue;
        const std::string text = ReadFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
            const auto found = declared.find(it->str());
            if (found != declared.end()) named.emplace(found->second, entry.path().string());
        }
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
            named.emplace(std::stoi((*it)[1]), entry.path().string());
    }
    return named;
}

TEST(HostCodes, EveryCodeTheSourcesAnswerIsInTheTableOnceAndInOrder) {
    const std::map<std::string, int> declared = DeclaredCodes();
    ASSERT_GE(declared.size(), 19u) << "the headers' enumerators were not found";
    const std::map<int, std::string> named = CodesNamedInTheSources(declared);
    ASSERT_GE(named.size(), 15u) << "the sources' uses were not found";
    for (const auto& [code, file] : named) EXPECT_NE(nullptr, qiro::host::FindHostCode(code)) << code << " in " << file;
    for (const auto& [name, code] : declared) EXPECT_NE(nullptr, qiro::host::FindHostCode(code)) << name;

    int previous = 0;
    for (const qiro::host::HostCode& row : qiro::host::HostCodes()) {
        SCOPED_TRACE(row.code);
        EXPECT_LT(previous, row.code) << "sorted, each code once";
        previous = row.code;
        EXPECT_TRUE((row.code > 9000 && row.code < 9100) || (row.code > 9100 && row.code < 9200));
        EXPECT_GE(row.httpStatus, 400);
        EXPECT_LT(row.httpStatus, 600);
        EXPECT_TRUE(row.exitStatus == qiro::host::kExitErrorAnswer || row.exitStatus == qiro::host::kExitHostFailure ||
                    row.exitStatus == qiro::host::kExitHistoryUnwritable);
        const std::string meaning = row.meaning;
        ASSERT_FALSE(meaning.empty());
        EXPECT_TRUE(meaning[0] >= 'A' && meaning[0] <= 'Z') << meaning;
        EXPECT_EQ('.', meaning.back()) << "one sentence: " << meaning;
        EXPECT_EQ(std::string::npos, meaning.find(". ")) << "one sentence: " << meaning;
        EXPECT_EQ(std::string::npos, meaning.find('|')) << "it goes into tables: " << meaning;
    }
    EXPECT_EQ(nullptr, qiro::host::FindHostCode(9100));
    EXPECT_EQ(nullptr, qiro::host::FindHostCode(401)) << "a module's code is not the host's";
}

TEST(HostCodes, RefusalsExitStatusesAndTheClientsMessagesComeFromTheTable) {
    for (const qiro::host::HostCode& row : qiro::host::HostCodes()) {
        SCOPED_TRACE(row.code);
        const qiro::host::HttpAnswer refusal = qiro::host::HostRefusal(row.code);
        EXPECT_EQ(row.httpStatus, refusal.status);
        EXPECT_EQ(R"({"error":{"code":)" + std::to_string(row.code) + R"(},"success":false})", refusal.body);
        EXPECT_EQ(row.httpStatus, qiro::host::HttpStatusOf(row.code));

        qiro::host::Answer answer;
        answer.hostError = true;
        answer.code = row.code;
        EXPECT_EQ(row.exitStatus, qiro::host::ExitStatusOf(answer));

        // The client's sentence is the table's, as its messages run: lower case, no full stop.
        std::string sentence = row.meaning;
        sentence.pop_back();
        sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
        EXPECT_EQ(sentence, qiro::host::settings::CodeSentence(row.code, "alice"));
    }
    // The module's own codes keep their own sentences; an unknown code has none.
    EXPECT_EQ("", qiro::host::settings::CodeSentence(8999, "alice"));
    EXPECT_NE("", qiro::host::settings::CodeSentence(407, "alice"));
    EXPECT_EQ(500, qiro::host::HttpStatusOf(8999)) << "a code outside the table is the host's failure";
}

TEST(HostCodes, TheServedDocumentCarriesTheTableByCode) {
    ServedAppliance served;
    Client anyone(served.Url());
    const Json::Value document = anyone.Send("GET", "/api/openapi.json").json;
    const Json::Value& codes = document["x-host-codes"];
    ASSERT_TRUE(codes.isArray());
    ASSERT_EQ(qiro::host::HostCodes().size(), codes.size());
    for (Json::ArrayIndex i = 0; i < codes.size(); ++i) {
        const qiro::host::HostCode& row = qiro::host::HostCodes()[i];
        SCOPED_TRACE(row.code);
        EXPECT_EQ(3u, codes[i].size()) << Text(codes[i]);
        EXPECT_EQ(row.code, codes[i]["code"].asInt());
        EXPECT_EQ(row.httpStatus, codes[i]["status"].asInt());
        EXPECT_EQ(row.meaning, codes[i]["meaning"].asString());
    }
    // The HostCode schema's choices are the same codes.
    const Json::Value& choices = document["components"]["schemas"]["HostCode"]["oneOf"];
    ASSERT_EQ(codes.size(), choices.size());
    for (Json::ArrayIndex i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i]["code"].asInt(), choices[i]["const"].asInt());
}

}  // namespace
}  // namespace qiro::test
