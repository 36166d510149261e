// serve.conf: its lines become options of `serve` put before the command line's, so that the
// command line wins; what the file may not hold is refused with the file's name.
#include "host/serve_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace qiro::test {
namespace {

using Args = std::vector<std::string>;

// Gives each test a folder of its own with the path of a serve.conf in it. The file does not exist
// until the test calls Write.
class ServeConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the template must be a writable array and not
        // a pointer to a literal.
        char folder[] = "/tmp/qiro-serve-conf.XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(folder));
        folder_ = folder;
        path_ = folder_ + "/serve.conf";
    }
    // The file goes first because a folder can be removed only when it is empty. Results are
    // ignored, as a test may have written no file.
    void TearDown() override {
        std::remove(path_.c_str());
        std::remove(folder_.c_str());
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next line reads it. An earlier text is replaced.
    void Write(const std::string& text) { std::ofstream(path_) << text; }

    std::string folder_;
    std::string path_;
};

// The comment line yields nothing, the quotes around the root are dropped and its space is kept
// inside one argument.
TEST_F(ServeConfigFile, ItsOptionsGoBeforeTheCommandLinesInEitherSpelling) {
    Write("# the service's\nroot = \"/var/lib/x root\"\nlisten = 127.0.0.1:9000\nworkers = 2\n");
    const std::vector<Args> given = {
        {"qiro-webapi", "serve", "--config", path_, "--listen", "127.0.0.1:0"},
        {"qiro-webapi", "serve", "--config=" + path_, "--listen", "127.0.0.1:0"},
    };
    for (const Args& args : given) {
        const qiro::host::Result<Args> out = qiro::host::ExpandServeConfig(args);
        ASSERT_TRUE(out.Ok()) << out.Message();
        Args expected = {"qiro-webapi", "serve", "--root=/var/lib/x root", "--listen=127.0.0.1:9000",
                         "--workers=2"};
        // Skips the program and "serve". The rest of the command line follows unchanged, --config
        // included, so its --listen comes after the file's.
        expected.insert(expected.end(), args.begin() + 2, args.end());
        EXPECT_EQ(expected, out.Value());
    }
}

// A list takes the form of an option followed by separate values, where a single value is joined
// to its option with "=".
TEST_F(ServeConfigFile, AListBecomesTheOptionWithEachValue) {
    Write("tls-priorities = [\"A\", \"B\"]\n");
    const qiro::host::Result<Args> out = qiro::host::ExpandServeConfig({"qiro-webapi", "serve", "--config", path_});
    ASSERT_TRUE(out.Ok()) << out.Message();
    EXPECT_EQ((Args{"qiro-webapi", "serve", "--tls-priorities", "A", "B", "--config", path_}), out.Value());
}

// The file holds a root that would show up in the output if it were read. The second case names
// it, but for another command than serve.
TEST_F(ServeConfigFile, WithoutServeOrConfigTheArgumentsStayAsGiven) {
    Write("root = /elsewhere\n");
    const std::vector<Args> given = {
        {"qiro-webapi", "serve", "--root", "/r"},
        {"qiro-webapi", "call", "--config", path_},
        {"qiro-webapi"},
    };
    for (const Args& args : given) {
        const qiro::host::Result<Args> out = qiro::host::ExpandServeConfig(args);
        ASSERT_TRUE(out.Ok()) << out.Message();
        EXPECT_EQ(args, out.Value());
    }
}

TEST_F(ServeConfigFile, WhatTheFileMayNotHoldIsRefusedByName) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"[serve]\nroot = /r\n", "sections are not read"},
        {"config = /etc/other.conf\n", "names no other"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        const qiro::host::Result<Args> out = qiro::host::ExpandServeConfig({"qiro-webapi", "serve", "--config", path_});
        EXPECT_FALSE(out.Ok()) << c.text;
        const std::string why = out.Message();
        EXPECT_NE(std::string::npos, why.find(c.why)) << why;
        // Position 0 means that the message begins with the file's path.
        EXPECT_EQ(0u, why.find(path_)) << why;
    }
}

TEST_F(ServeConfigFile, AMissingFileIsRefused) {
    const qiro::host::Result<Args> out = qiro::host::ExpandServeConfig({"qiro-webapi", "serve", "--config", folder_ + "/none.conf"});
    EXPECT_FALSE(out.Ok());
    EXPECT_NE(std::string::npos, out.Message().find("none.conf")) << out.Message();
}

}  // namespace
}  // namespace qiro::test
