/*
 * Maps an errno value to its text through std::system_category.
 */
#include "bacnet/net/system_error.h"

#include <system_error>

namespace bacnet::net {

std::string system_error_text(int err) {
    return std::system_category().message(err);
}

}  // namespace bacnet::net
