// The record forms of the history's recovery, after the record schema of the served module.
#pragma once

#include "host/history/record_forms.h"
#include "host/module_loader.h"

#include <memory>
#include <vector>

namespace qiro::host::settings {

class SchemaRecordForms : public qiro::host::RecordForms {
public:
    // Uses the schema in use, or reads it from the description of `modules`.
    explicit SchemaRecordForms(const std::vector<std::unique_ptr<qiro::host::LoadedModule>>& modules);
    Json::Value Compared(const Json::Value& record) const override;
    Json::Value AfterSets(const Json::Value& compared, const std::vector<Json::Value>& sets) const override;
    std::vector<Json::Value> SetsBetween(const Json::Value& from, const Json::Value& to) const override;
    bool TakesParameter(const std::string& name, const Json::Value& record) const override;
};

}  // namespace qiro::host::settings
