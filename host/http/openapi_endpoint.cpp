#include "host/http/openapi_endpoint.h"

#include "host/http/openapi_document.h"
#include "host/http/responses.h"

namespace qiro::host {

HttpAnswer ServeOpenApiDocument(const HttpRequest&, ServerContext& context) {
    return JsonAnswer(200, OpenApiDocument(*context.modules));
}

}  // namespace qiro::host
