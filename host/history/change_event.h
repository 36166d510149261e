// Each completed history entry as one structured event of the system journal, so that a log
// collector sees every change of the settings off the appliance; syslog where there is no
// journal.
#pragma once

#include "host/history/history_store.h"

#include <string>
#include <vector>

namespace qiro::host {

// The event's fields, "NAME=value" each: MESSAGE, PRIORITY, SYSLOG_IDENTIFIER, and
// QIRO_HISTORY_ID, QIRO_USER, QIRO_ADDRESS, QIRO_CHANNEL, QIRO_CHANGED_KEYS (comma-separated),
// QIRO_OUTCOME (the entry's state), QIRO_CODE.
std::vector<std::string> ChangeEventFields(const HistoryEntry& entry);

// Sends the event (sd_journal_send); when the journal does not take it, the MESSAGE to syslog.
void SendChangeEvent(const HistoryEntry& entry);

}  // namespace qiro::host
