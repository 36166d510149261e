/*
 * Fetches the raw text of a document and the accounts needed to read its ids, handing each failure
 * back as a message for the caller to print, without parsing the text.
 */
#include "host/settings/settings_input.h"

#include "host/settings/record_schema.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace qiro::host::settings {

qiro::host::Result<std::string> ReadSource(const std::string& file) {
    std::stringstream content;
    if (file == "-") {
        // Empty input sets the fail state of `content`, not of std::cin, so it passes as an empty
        // text.
        content << std::cin.rdbuf();
        if (std::cin.bad()) return qiro::host::Failure("cannot read standard input");
        return content.str();
    }
    std::ifstream in(file);
    if (!in) return qiro::host::Failure("cannot read " + file);
    content << in.rdbuf();
    if (in.bad()) return qiro::host::Failure("cannot read " + file);
    return content.str();
}

qiro::host::Result<Accounts> AccountsOf(const Json::Value& record, SettingsTransport& transport) {
    qiro::host::Result<Accounts> read = transport.ReadAccounts();
    if (!read.Ok()) return qiro::host::Failure("cannot read the users and groups: " + read.Message());
    Accounts accounts = std::move(read.Value());
    // A name from the database wins; the record's own name only fills a gap. A record without
    // limits adds nothing.
    for (const Json::Value& element : record[kLinkLimitKey])
        if (element["uid"].isUInt() && element["name"].isString() &&
            accounts.NameOf(AccountKind::kUser, element["uid"].asUInt()).empty())
            accounts.Add(AccountKind::kUser, element["uid"].asUInt(), element["name"].asString());
    return accounts;
}

}  // namespace qiro::host::settings
