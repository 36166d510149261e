// What a web-API module exports to the host: a constant table of rows, ended by an
// all-zero row, each naming an API, its version, a method and the function serving it.
#pragma once

#include "platform/webapi.h"

extern "C" {

typedef void (*APIRequestEntry)(QIRO::APIRequest* request, QIRO::APIResponse* response);

typedef struct APITableEntry {
    const char* api;         // name of the web API served
    int version;             // version of that API
    const char* method;      // the method this row serves
    APIRequestEntry entry;   // called once per request of this method
} APITableEntry;

// Exported by every module under this plain name.
typedef const APITableEntry* (*GetAPITableFunction)();
}

static_assert(sizeof(void*) != 4 || sizeof(APITableEntry) == 16,
              "a table row is four 32-bit words on the 32-bit target");
