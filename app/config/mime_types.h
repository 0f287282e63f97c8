// MIME type of a front-end file, chosen by its extension. Module scripts are
// only run when served as JavaScript, so .js must map to text/javascript.
#pragma once

#include <string_view>

namespace app::config {

// "application/octet-stream" for an extension that is not known.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace app::config
