// The served API as an OpenAPI 3.1 document, built by walking the endpoint rows (each with its
// auth rule, schemas and refusals), with the entry's methods from the modules' descriptions,
// the envelope, the table of host codes (also as the top-level "x-host-codes") and the token
// header.
#pragma once

#include "host/module_loader.h"

#include <json/value.h>

#include <memory>
#include <vector>

namespace qiro::host {

Json::Value OpenApiDocument(const std::vector<std::unique_ptr<LoadedModule>>& modules);

}  // namespace qiro::host
