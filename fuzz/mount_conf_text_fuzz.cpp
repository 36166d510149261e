// The stand-in's reader and writer of the mount configuration's text: what it writes back
// parses again, with the privilege bytes as set and every other line as it was read.
#include "appliance/mount/mount_conf_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> OtherLines(const qiro::standin::MountConfText& conf) {
    std::vector<std::string> lines;
    for (int i = 0; i < static_cast<int>(conf.lines.size()); ++i)
        if (i != conf.vdLine && i != conf.rfLine) lines.push_back(conf.lines[i]);
    return lines;
}

void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s:\n%s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const unsigned char vd = input.ConsumeIntegral<unsigned char>();
    const unsigned char rf = input.ConsumeIntegral<unsigned char>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    qiro::standin::MountConfText conf;
    if (!qiro::standin::ParseMountConfText(text, &conf)) return 0;
    conf.vdEveryone = vd;
    conf.rfEveryone = rf;
    const std::string written = qiro::standin::FormatMountConfText(conf);
    qiro::standin::MountConfText again;
    if (!qiro::standin::ParseMountConfText(written, &again)) Fail("the written text does not parse", written);
    if (again.vdEveryone != vd || again.rfEveryone != rf) Fail("a privilege byte changed", written);
    if (OtherLines(again) != OtherLines(conf)) Fail("another line changed", written);
    return 0;
}
