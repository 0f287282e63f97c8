#pragma once

#include <string>
#include <string_view>

namespace bacnet::net {

// Linux keeps at most 15 characters of a thread's name: longer names are cut
// ("bacnet-sim-device" becomes "bacnet-sim-devi"). A failed rename is ignored.
void set_current_thread_name(std::string_view name);
std::string linux_thread_name(std::string_view name);

}  // namespace bacnet::net
