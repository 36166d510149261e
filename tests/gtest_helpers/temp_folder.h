// A folder under /tmp (or another parent) for one test, removed with everything in it when
// the object goes.
#pragma once

#include <string>

namespace qiro::test {

class TempFolder {
public:
    // Makes "<parent>/<prefix>.XXXXXX"; Path() is empty when it cannot be made.
    explicit TempFolder(const std::string& prefix, const std::string& parent = "/tmp");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace qiro::test
