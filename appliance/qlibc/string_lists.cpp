// QLIBC_SZLIST: a growing array of malloc'd NUL-terminated strings.
#include "platform/qlibc.h"

#include "appliance/boundary/boundary.h"
#include "appliance/boundary/error_record.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using qiro::standin::ArgList;
using qiro::standin::PlatformCall;
using qiro::standin::TextArg;

namespace {

// The capacity is at least 1 even for size 0, because Append grows by doubling and 0 would never
// grow. calloc leaves the count at 0.
QLIBC_SZLIST* NewList(int size) {
    QLIBC_SZLIST* list = static_cast<QLIBC_SZLIST*>(std::calloc(1, sizeof(QLIBC_SZLIST)));
    if (!list) return nullptr;
    list->capacity = size > 0 ? size : 1;
    list->items = static_cast<char**>(std::calloc(static_cast<size_t>(list->capacity), sizeof(char*)));
    if (!list->items) {
        std::free(list);
        return nullptr;
    }
    return list;
}

// Frees the strings but keeps the array and its capacity, so the list can be filled again.
void ClearList(QLIBC_SZLIST* list) {
    for (int32_t i = 0; i < list->count; ++i) std::free(list->items[i]);
    list->count = 0;
}

void FreeList(QLIBC_SZLIST* list) {
    if (!list) return;
    ClearList(list);
    std::free(list->items);
    std::free(list);
}

// Stores its own terminated copy of `length` bytes. The array doubles when full: from capacity 1,
// the second piece grows it to 2 and the third to 4.
bool Append(QLIBC_SZLIST* list, const char* piece, size_t length) {
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity * 2;
        // realloc leaves the old array alive when it fails, so its result is checked before it
        // replaces `items`.
        char** items = static_cast<char**>(std::realloc(list->items, static_cast<size_t>(capacity) * sizeof(char*)));
        if (!items) return false;
        list->items = items;
        list->capacity = capacity;
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return false;
    std::memcpy(copy, piece, length);
    copy[length] = '\0';
    list->items[list->count++] = copy;
    return true;
}

// Pieces between separator bytes, empty ones skipped, blanks kept as they stand.
int Split(const char* text, const char* separators, QLIBC_SZLIST* list) {
    // Earlier contents are freed before `text` is read, so `text` must not point into this list.
    ClearList(list);
    const char* p = text;
    while (*p) {
        const size_t length = std::strcspn(p, separators);
        // When memory runs out, the pieces added so far stay in the list and are freed with it.
        if (length > 0 && !Append(list, p, length)) {
            qiro::standin::RecordError(qiro::standin::kErrNoMemory, ENOMEM);
            return -1;
        }
        p += length;
        // Steps over one separator, but not over the terminator. With "a,,b" and ",", this yields
        // "a", then an empty piece that is skipped, then "b".
        if (*p) ++p;
    }
    return list->count;
}

Json::Value ListArg(const QLIBC_SZLIST* list) {
    if (!list) return Json::Value();
    Json::Value value(Json::objectValue);
    value["count"] = list->count;
    Json::Value items(Json::arrayValue);
    for (int32_t i = 0; i < list->count; ++i) items.append(TextArg(list->items[i]));
    value["items"] = items;
    return value;
}

}  // namespace

extern "C" QLIBC_SZLIST* QLIBCSzListAlloc(int size) {
    qiro::standin::BoundaryCall call(qiro::standin::Call::kQLIBCSzListAlloc, [&] { return ArgList({size}); });
    // Only "no list" can be planned: a list is a thing the call must make.
    if (const Json::Value* fault = call.Fault()) {
        // A planned null or false value returns no list; any other plan falls through to a real
        // allocation.
        if (fault->isNull() || !qiro::standin::FaultAsBool(*fault))
            return call.Return(static_cast<QLIBC_SZLIST*>(nullptr));
    }
    // Zero is accepted and still gives room for one item; only negative sizes are refused.
    if (size < 0) {
        qiro::standin::BadArgument();
        return call.Return(static_cast<QLIBC_SZLIST*>(nullptr));
    }
    QLIBC_SZLIST* list = NewList(size);
    if (!list) qiro::standin::RecordError(qiro::standin::kErrNoMemory, ENOMEM);
    return call.Return(list);
}

// Returns the number of pieces, or -1 when memory runs out. If `*list` is null, a new list is
// stored there, and the caller has to free it even after a failed split.
extern "C" int QLIBCStrSep(const char* text, const char* separators, QLIBC_SZLIST** list) {
    auto args = [&] { return ArgList({TextArg(text), TextArg(separators)}); };
    return PlatformCall(qiro::standin::Call::kQLIBCStrSep, args, qiro::standin::FaultAsInt, [&] {
        if (!text || !separators || !list) return qiro::standin::BadArgument();
        if (!*list && !(*list = NewList(0))) {
            qiro::standin::RecordError(qiro::standin::kErrNoMemory, ENOMEM);
            return -1;
        }
        return Split(text, separators, *list);
    });
}

// Accepts null. Otherwise the strings, the array and the list itself are gone afterwards.
extern "C" void QLIBCSzListFree(QLIBC_SZLIST* list) {
    qiro::standin::UnstoppableCall(qiro::standin::Call::kQLIBCSzListFree, [&] { return ArgList({ListArg(list)}); },
                             [&] { FreeList(list); });
}
