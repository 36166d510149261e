// The stand-in's side of the platform boundary. Every platform call that the module (or the
// host, on the module's behalf) makes passes through one BoundaryCall (framed by PlatformCall
// or one of its forms below; written out only where a fault means more than a result), which
//  - answers the call from the fault plan (QIRO_FAULTS) instead of doing its work, and
//  - appends the call, its arguments and its result to the journal (QIRO_JOURNAL).
// Calls that the stand-in makes inside another call are inert: neither faulted nor journaled.
#pragma once

#include "appliance/boundary/call_table.h"

#include <json/value.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

namespace qiro::standin {

// Starts a request: reads QIRO_FAULTS and QIRO_JOURNAL afresh. False, with `error` set,
// when the fault plan cannot be read or is not an array of rules; the request must not run.
// Without a call to it, the first boundary call reads them once.
bool BeginRequest(std::string* error);

// Starts a request of the host's own (the reads around a recorded "set"): no fault plan, no
// journal and no kill switch apply to it, whatever the environment names. The next
// BeginRequest reads the environment again.
void BeginHostRequest();

// Ends the request that BeginRequest or BeginHostRequest started.
void EndRequest();

// The number of the request that runs now (one more for each begin), or 0 before the first
// and between an EndRequest and the next begin. A store may trust within one request what it
// checked earlier in the same request.
unsigned long OpenRequest();

class BoundaryCall {
public:
    // `call` is the call's row in the call table; `args` builds the journal's argument array
    // (out-parameters left out) and runs only when it is needed.
    template <typename ArgsFn>
    BoundaryCall(Call call, ArgsFn&& args) : name_(CallName(call)) {
        if (!Enter(name_)) return;
        try {
            args_ = std::forward<ArgsFn>(args)();
        } catch (...) {
            Leave();  // the destructor does not run for an object that was never made
            throw;
        }
    }
    ~BoundaryCall();
    BoundaryCall(const BoundaryCall&) = delete;
    BoundaryCall& operator=(const BoundaryCall&) = delete;

    // The result of the first rule that answers this call, or null when none does. A rule
    // that answers also sets the error record and errno from its "error", when it has one.
    const Json::Value* Fault();

    // Journals `result` and hands it back.
    template <typename T>
    T Return(T result) {
        if (active_) Journal(ToJournal(result));
        return result;
    }
    void ReturnNothing() {
        if (active_) Journal(Json::Value());
    }

private:
    bool Enter(const char* name);
    void Leave();
    void Journal(const Json::Value& result);

    static Json::Value ToJournal(int v) { return Json::Value(v); }
    static Json::Value ToJournal(unsigned int v) { return Json::Value(v); }
    static Json::Value ToJournal(bool v) { return Json::Value(v); }
    static Json::Value ToJournal(const char* v) { return v ? Json::Value(v) : Json::Value(); }
    static Json::Value ToJournal(const std::string& v) { return Json::Value(v); }
    static Json::Value ToJournal(const Json::Value& v) { return v; }
    // A pointer result is journaled as true, or null for a null pointer.
    template <typename P>
    static Json::Value ToJournal(P* v) { return v ? Json::Value(true) : Json::Value(); }

    const char* name_;
    bool active_ = false;  // outermost call while a journal or a rule for `name_` exists
    Json::Value args_;
};

// Fault results as the call's own type: numbers and booleans for int-like calls.
int FaultAsInt(const Json::Value& result);
unsigned int FaultAsUInt(const Json::Value& result);  // lock words, masks, error codes
bool FaultAsBool(const Json::Value& result);

// The journal's argument array of a call, the one form every call builds it in:
// `[&] { return ArgList({TextArg(file), size}); }`.
Json::Value ArgList(std::initializer_list<Json::Value> items);

// A text argument as the journal shows it: null for a null pointer.
inline Json::Value TextArg(const char* text) { return text ? Json::Value(text) : Json::Value(); }

// The frame of a platform call with a result: `args` builds the journal's arguments (only when
// something needs them); a rule that answers the call gives `fromFault(rule's result)` in place
// of `body()`. Either way the result is journaled, on every path out of `body`.
template <typename ArgsFn, typename FromFault, typename Body>
auto PlatformCall(Call name, ArgsFn&& args, FromFault&& fromFault, Body&& body)
    -> std::invoke_result_t<FromFault&, const Json::Value&> {
    using Result = std::invoke_result_t<FromFault&, const Json::Value&>;
    BoundaryCall call(name, std::forward<ArgsFn>(args));
    if (const Json::Value* fault = call.Fault()) return call.Return<Result>(fromFault(*fault));
    return call.Return<Result>(body());
}

// A call without a result that a rule can stop: a rule that answers it skips `body`.
template <typename ArgsFn, typename Body>
void SkippableCall(Call name, ArgsFn&& args, Body&& body) {
    BoundaryCall call(name, std::forward<ArgsFn>(args));
    if (!call.Fault()) body();
    call.ReturnNothing();
}

// Constructors, destructors, frees and the host's syslog always do their work: skipping it
// would leave an object unusable, leak one, or lose a line the module wrote. A rule that names
// such a call is consulted all the same, so that its "error" still sets the error record.
template <typename ArgsFn, typename Body>
void UnstoppableCall(Call name, ArgsFn&& args, Body&& body) {
    BoundaryCall call(name, std::forward<ArgsFn>(args));
    call.Fault();
    body();
    call.ReturnNothing();
}

}  // namespace qiro::standin
