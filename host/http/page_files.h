// The settings page: its files, served from the page folder beside the binary's folder.
#pragma once

#include "host/http/http_exchange.h"
#include "host/http/server_context.h"

#include <string>

namespace qiro::host {

// The page folder beside the binary's folder: <prefix>/bin/qiro-webapi -> <prefix>/page.
std::string DefaultPageFolder();

// GET /: the page itself (index.html).
HttpAnswer ServePage(const HttpRequest& request, ServerContext& context);

// GET /page/NAME: one file of the page folder. Only plain names of the folder itself with a
// known type are served; anything else is 404.
HttpAnswer ServePageFile(const HttpRequest& request, ServerContext& context);

// The content type of a page file's name; empty for a name that is not served.
std::string PageContentType(const std::string& name);

}  // namespace qiro::host
