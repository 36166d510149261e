// TLS as an administration interface needs it: only TLS 1.2 and 1.3, only forward-secret AEAD
// suites, and Strict-Transport-Security on every answer. Handshakes by `openssl s_client`.
#include "tests/http/raw_connection.h"
#include "tests/http/served_appliance.h"
#include "tests/gtest_helpers/temp_appliance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qiro::test {
namespace {

class ServedTls : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout " + key_ + " -out " + cert_ +
                                 " 2>/dev/null";
        ASSERT_EQ(0, std::system(make.c_str()));
    }
    // Whether `openssl s_client ARGS` completes a handshake with the server.
    bool Handshakes(const ServedAppliance& served, const std::string& args) {
        const std::string command = "timeout 20 openssl s_client -connect 127.0.0.1:" +
                                    std::to_string(PortOfUrl(served.Url())) + " " + args +
                                    " </dev/null >" + scratch_ / "s_client.log" + " 2>&1";
        return std::system(command.c_str()) == 0 &&
               ReadFile(scratch_ / "s_client.log").find("Cipher is (NONE)") == std::string::npos;
    }

    Scratch scratch_;
    std::string cert_ = scratch_ / "cert.pem";
    std::string key_ = scratch_ / "key.pem";
};

TEST_F(ServedTls, OnlyModernProtocolsAndForwardSecretAeadSuitesAreOffered) {
    ServedAppliance served({"--tls-cert", cert_, "--tls-key", key_});
    // The client is let offer what it would refuse itself, so that the refusal is the server's.
    const std::string old = "-cipher DEFAULT@SECLEVEL=0";
    const struct {
        const char* label;
        std::string args;
        bool works;
    } handshakes[] = {
        {"TLS 1.0", "-tls1 " + old, false},
        {"TLS 1.1", "-tls1_1 " + old, false},
        {"TLS 1.2, RSA key exchange", "-tls1_2 -cipher AES128-GCM-SHA256", false},
        {"TLS 1.2, CBC", "-tls1_2 -cipher ECDHE-RSA-AES128-SHA256:ECDHE-RSA-AES128-SHA@SECLEVEL=0", false},
        {"TLS 1.2, ECDHE with AES-GCM", "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", true},
        {"TLS 1.2, ECDHE with ChaCha20", "-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", true},
        {"TLS 1.3", "-tls1_3", true},
    };
    for (const auto& handshake : handshakes)
        EXPECT_EQ(handshake.works, Handshakes(served, handshake.args))
            << handshake.label << "\n" << ReadFile(scratch_ / "s_client.log");
}

TEST_F(ServedTls, EveryAnswerCarriesStrictTransportSecurityAndPrioritiesCanBeChanged) {
    {
        ServedAppliance served({"--tls-cert", cert_, "--tls-key", key_});
        RequestOptions trusting;
        trusting.caFile = cert_;
        Client client(served.Url(), trusting);
        for (const char* path : {"/", "/api/session", "/no/such/path"}) {
            const Reply reply = client.Send("GET", path);
            ASSERT_NE(0, reply.status) << reply.error;
            const auto hsts = reply.headers.find("strict-transport-security");
            ASSERT_NE(reply.headers.end(), hsts) << path;
            EXPECT_EQ("max-age=31536000", hsts->second) << path;
        }
    }
    ServedAppliance plain;
    Client client(plain.Url());
    EXPECT_EQ(0u, client.Send("GET", "/").headers.count("strict-transport-security")) << "not over plain HTTP";

    ServedAppliance onlyThirteen({"--tls-cert", cert_, "--tls-key", key_, "--tls-priorities",
                                  "NORMAL:-VERS-ALL:+VERS-TLS1.3"});
    EXPECT_FALSE(Handshakes(onlyThirteen, "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256"));
    EXPECT_TRUE(Handshakes(onlyThirteen, "-tls1_3"));
}

}  // namespace
}  // namespace qiro::test
