// What the host sees of the module: its table, and the entry both rows lead to.
#include "platform/webapi_module.h"
#include "settings/settings_handler.h"

namespace {

// One request from start to end on a handler of its own; an exception that leaves Run
// unwinds the handler (putting the file-creation mask back) and goes on to the host.
void SettingsRequestEntry(QIRO::APIRequest* request, QIRO::APIResponse* response) {
    Vostrel::VostrelSettingHandler handler(request, response);
    handler.Run();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) extern const APITableEntry gTable[3];

// Both method rows lead to the same entry; the handler reads the method again.
const APITableEntry gTable[3] = {
    {"QIRO.Vostrel.Settings", 1, "get", SettingsRequestEntry},
    {"QIRO.Vostrel.Settings", 1, "set", SettingsRequestEntry},
    {nullptr, 0, nullptr, nullptr},  // end of the table
};

__attribute__((visibility("default"))) const APITableEntry* GetAPITable() { return gTable; }

}  // extern "C"
