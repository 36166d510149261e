/*
 * Turns a history entry into journal fields and sends them in one call, falling back to a single
 * syslog line when the journal refuses. The fallback reuses the first field's text, so both logs
 * carry the same message.
 */
#include "host/history/change_event.h"

#include <systemd/sd-journal.h>
#include <sys/uio.h>
#include <syslog.h>

#include <cstdarg>

namespace qiro::host {

namespace {

// ["a", "b"] gives "a,b"; an empty or null list gives an empty string.
std::string Joined(const Json::Value& keys) {
    std::string text;
    for (const Json::Value& key : keys) text += (text.empty() ? "" : ",") + key.asString();
    return text;
}

// A value on one line: a journal field may hold a line break, a syslog line may not.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The C library's own, not the host's syslog (which hands lines to the request's sink).
void ToSyslog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsyslog(LOG_NOTICE | LOG_AUTHPRIV, format, args);
    va_end(args);
}

}  // namespace

std::vector<std::string> ChangeEventFields(const HistoryEntry& entry) {
    const std::string keys = Joined(entry.changed);
    const std::string message = OneLine("settings change " + std::to_string(entry.id) + " by " + entry.user + " from " +
                                        entry.address + " (" + entry.channel + "): " + entry.state + ", code " +
                                        std::to_string(entry.code) + ", changed " + (keys.empty() ? "nothing" : keys));
    // MESSAGE must stay first: SendChangeEvent takes the front field for syslog. Only the message
    // is put on one line; the other fields keep their values as stored.
    return {"MESSAGE=" + message,
            "PRIORITY=" + std::to_string(LOG_NOTICE),
            "SYSLOG_IDENTIFIER=qiro-webapi",
            "QIRO_HISTORY_ID=" + std::to_string(entry.id),
            "QIRO_USER=" + entry.user,
            "QIRO_ADDRESS=" + entry.address,
            "QIRO_CHANNEL=" + entry.channel,
            "QIRO_CHANGED_KEYS=" + keys,
            "QIRO_OUTCOME=" + entry.state,
            "QIRO_CODE=" + std::to_string(entry.code)};
}

void SendChangeEvent(const HistoryEntry& entry) {
    // The iovecs below point into these strings, so the vector must outlive the send and stay
    // unchanged.
    const std::vector<std::string> fields = ChangeEventFields(entry);
    std::vector<iovec> parts;
    for (const std::string& field : fields)
        parts.push_back(iovec{const_cast<char*>(field.data()), field.size()});
    if (sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) >= 0) return;
    // sizeof counts the terminating zero, so 9 - 1 = 8 characters of prefix are cut. The text goes
    // through "%s" because a user name or key may hold a percent sign.
    ToSyslog("%s", fields.front().substr(sizeof "MESSAGE=" - 1).c_str());
}

}  // namespace qiro::host
