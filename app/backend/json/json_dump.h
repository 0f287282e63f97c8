// nlohmann's compact dump, made safe for any text: a string that is not valid
// UTF-8 (a device's name, a page's argument) has each bad sequence written as
// U+FFFD instead of making dump() throw.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace app::json {

inline std::string dump_compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace app::json
