#pragma once

#include <string>

namespace bacnet::net {

// The system's text for an errno value, the one place such texts come from.
std::string system_error_text(int err);

}  // namespace bacnet::net
