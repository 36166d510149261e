// The host's own error codes. They lie apart from every code a module reports.
#pragma once

namespace qiro::host {

enum HostError : int {
    kHostUsage = 9001,            // the command line could not be understood
    kHostNoModule = 9002,         // no loadable module in the modules folder
    kHostNoSuchApi = 9003,        // no module's table names the API
    kHostNoSuchVersion = 9004,    // the API is served, but not in this version
    kHostNoSuchMethod = 9005,     // the API and version are served, but not this method
    kHostModuleException = 9006,  // an exception left the module's entry
    kHostNoAnswer = 9007,         // the entry returned without answering
    kHostApplianceUnusable = 9008, // the appliance's fault plan or root cannot be used
    kHostParameterRefused = 9009, // a parameter's JSON type is not one the description allows
    kHostSettingsChanged = 9010,  // 412: the settings changed since the client read them
    kHostHistoryUnusable = 9011,  // 500: the settings history or its lock cannot be used
    kHostNoSuchHistoryEntry = 9012,  // 404: the history holds no entry of that id
    kHostHistoryUnwritable = 9013,   // 503: a change refused (or left pending) because its history entry cannot be written
    kHostChangeRolledBack = 9014,    // an entry's code only: a change that stopped unanswered, found and put back
    kHostNoSuchAccount = 9015        // 404: the appliance has no user or group of that name
};

}  // namespace qiro::host
