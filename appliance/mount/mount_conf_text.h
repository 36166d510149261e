// The text of "/usr/qiro/etc/mount.conf": one setting a line, "everyone.vd=<0..255>" and
// "everyone.rf=<0..255>" for the two privilege bytes of everyone. Every other line belongs to
// someone else and is written back exactly as it was read.
#pragma once

#include <string>
#include <vector>

namespace qiro::standin {

struct MountConfText {
    std::vector<std::string> lines;  // every line as read, without its line break
    int vdLine = -1;                 // index of the "everyone.vd" line, -1 when absent
    int rfLine = -1;
    unsigned char vdEveryone = 0;    // an absent line reads as 0
    unsigned char rfEveryone = 0;
};

// False when a privilege line is repeated or its value is not a number 0..255, or the text
// holds a NUL byte: the file is corrupt.
bool ParseMountConfText(const std::string& text, MountConfText* out);

// The privilege lines replaced in place (appended when absent), every other line kept.
std::string FormatMountConfText(const MountConfText& conf);

}  // namespace qiro::standin
