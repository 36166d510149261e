// The passwords that guessing tries first, which `passwd` refuses unless told otherwise. No
// Debian package this product builds with ships such a list, so it is made from its parts when
// first asked for: the words and runs that lead every published list of leaked passwords
// (password, qwerty, 123456, iloveyou, dragon, ...), the appliance's own names, and the forms
// people give them (a capital first letter, digits, a year or "!" after it, letters swapped
// for look-alike digits). About 37,000 entries, compared without regard to case.
#pragma once

#include <string>

namespace qiro::host {

// Why `password` is too weak to set: empty when it is not one of the common ones and has
// more than three different characters.
std::string WeakPasswordReason(const std::string& password);

}  // namespace qiro::host
