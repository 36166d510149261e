// A JSON document built back from the strict reader's events alone, in their order: what the
// fuzz target and the reader's test hold against the reader's own document.
#pragma once

#include "common/json_text.h"

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

namespace qiro::fixture {

class RebuiltJson : public qiro::common::JsonEvents {
public:
    Json::Value document;

    void BeginObject() override { Open(Json::Value(Json::objectValue)); }
    void Key(const std::string& key) override { key_ = key; }
    void EndObject() override { open_.pop_back(); }
    void BeginArray() override { Open(Json::Value(Json::arrayValue)); }
    void EndArray() override { open_.pop_back(); }
    void Text(const std::string& text) override { Place() = text; }
    void Scalar(const Json::Value& value) override { Place() = value; }

private:
    Json::Value& Place() {
        if (open_.empty()) return document;
        Json::Value& parent = *open_.back();
        return parent.isArray() ? parent.append(Json::Value()) : parent[key_];
    }
    void Open(Json::Value empty) {
        Json::Value& place = Place();
        place = std::move(empty);
        open_.push_back(&place);
    }
    std::string key_;
    std::vector<Json::Value*> open_;
};

}  // namespace qiro::fixture
