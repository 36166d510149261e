// The names an unknown name is close to, for "did you mean": a slip of a letter or two, or
// another case.
#pragma once

#include <string>
#include <vector>

namespace qiro::host {

// At most `count` of `names`, closest first (ties in the given order): those within one edit
// per three letters of `wanted` (at least one), letter case not counted.
std::vector<std::string> CloseNames(const std::string& wanted, const std::vector<std::string>& names,
                                    size_t count = 3);

}  // namespace qiro::host
