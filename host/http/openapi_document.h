// The served API as an OpenAPI 3.1 document: the session endpoints, the entry with each served
// method's parameters and answer (from the modules' descriptions), the envelope, the host's
// codes with their HTTP statuses, and the token header.
#pragma once

#include "host/module_loader.h"

#include <json/value.h>

#include <memory>
#include <vector>

namespace qirohost {

Json::Value OpenApiDocument(const std::vector<std::unique_ptr<LoadedModule>>& modules);

}  // namespace qirohost
