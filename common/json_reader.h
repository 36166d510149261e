// The strict JSON reader behind ParseJsonText: RFC 8259 and nothing more, so that every body,
// store, import and description is read the same way, and a refusal says where and why.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace qiro::common {

// Arrays and objects inside one another deeper than this are refused (the reader recurses).
constexpr int kJsonNestingLimit = 1000;

// Reads `text` as exactly one JSON text: valid UTF-8 without a byte order mark, no raw control
// character or lone surrogate in a text, numbers in JSON's own form, no key twice in an
// object. On a refusal `out` is left alone and `error` (optional) says
// "line L, column C: what was wrong" (columns count characters, from 1). With `storedBytes`
// a string's bytes outside UTF-8 are kept as they are: the text is one that a store of ours
// wrote, and a store keeps the bytes it was given.
bool ReadStrictJson(const std::string& text, Json::Value* out, std::string* error, bool storedBytes);

// What a read that builds no document hears, in the text's order: a large store read into an
// index of its own costs no tree of values. Numbers, booleans and null come as Scalar.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    virtual void BeginObject() = 0;
    virtual void Key(const std::string& key) = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    virtual void Text(const std::string& text) = 0;
    virtual void Scalar(const Json::Value& value) = 0;
};

// The same reading as ReadStrictJson, told to `events`; on a refusal the events so far were
// told all the same (the caller drops what it built), and `error` says why.
bool ReadStrictJsonEvents(const std::string& text, JsonEvents* events, std::string* error, bool storedBytes);

// The length of the well-formed UTF-8 sequence at `s` (Unicode's table of well-formed byte
// sequences: no overlong form, no surrogate, nothing beyond U+10FFFF), or 0 when the byte
// there starts none.
size_t Utf8SequenceLength(const unsigned char* s, size_t left);

}  // namespace qiro::common
