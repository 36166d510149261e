// How the host's fallible functions answer. A Status is ok, or a failure with its message and,
// when the failure is one of the host's own (host_errors.h), that code. A Result<T> is a value,
// or the Status of the failure that left none. Lookups that can also find nothing answer
// Result<std::optional<T>>: a failure, nothing, or the value.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qiro::host {

class Status {
public:
    Status() = default;  // ok

    bool Ok() const { return !failed_; }
    // Empty when ok.
    const std::string& Message() const { return message_; }
    // The host's code of the failure; 0 when ok or when the failure has none.
    int Code() const { return code_; }

    friend Status Failure(std::string message, int code);

private:
    bool failed_ = false;
    int code_ = 0;
    std::string message_;
};

inline Status Success() { return Status(); }

inline Status Failure(std::string message, int code = 0) {
    Status status;
    status.failed_ = true;
    status.code_ = code;
    status.message_ = std::move(message);
    return status;
}

template <typename T>
class Result {
public:
    Result(const T& value) : held_(value) {}
    Result(T&& value) : held_(std::move(value)) {}
    // `failure` is one that Failure() made.
    Result(Status failure) : held_(std::move(failure)) {}

    bool Ok() const { return std::holds_alternative<T>(held_); }
    // Only when Ok().
    T& Value() { return std::get<T>(held_); }
    const T& Value() const { return std::get<T>(held_); }
    // Ok when the result holds a value.
    Status GetStatus() const { return Ok() ? Status() : std::get<Status>(held_); }
    // Empty when the result holds a value.
    std::string Message() const { return Ok() ? std::string() : std::get<Status>(held_).Message(); }

private:
    std::variant<T, Status> held_;
};

}  // namespace qiro::host
