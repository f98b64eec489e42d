#pragma once
// The service's descriptions of itself: the WADL document of its query
// endpoint and the HTML page at its base.

#include <string>

namespace respserve {

std::string wadl_document();
std::string service_page();

}  // namespace respserve
