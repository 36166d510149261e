// Debian's nginx started for one test in front of a served appliance's unix socket, with the
// site the package ships (its listeners moved to free loopback ports, its socket, certificate
// and key to the test's) inside a configuration of the test's own. Stops with the object.
#pragma once

#include "tests/gtest_helpers/temp_folder.h"

#include <string>

namespace qiro::test {

class NginxInFront {
public:
    // `socket`: the server's; `site`: the shipped site file. Failures are the test's.
    NginxInFront(const std::string& socket, const std::string& site);
    ~NginxInFront();
    NginxInFront(const NginxInFront&) = delete;
    NginxInFront& operator=(const NginxInFront&) = delete;

    bool Running() const { return pid_ > 0; }
    std::string HttpsUrl() const { return "https://127.0.0.1:" + std::to_string(tlsPort_); }
    std::string HttpUrl() const { return "http://127.0.0.1:" + std::to_string(plainPort_); }
    std::string CertificateFile() const { return folder_ / "cert.pem"; }
    std::string ErrorLog() const;

private:
    bool MakeCertificate();
    bool WriteConfig(const std::string& socket, const std::string& site);
    bool Start();
    void Stop();

    TempFolder folder_;
    int pid_ = -1;
    int plainPort_ = 0;
    int tlsPort_ = 0;
};

}  // namespace qiro::test
