/*
 * Names the calling thread, first cutting the name to Linux's 15 characters.
 */
#include "bacnet/net/thread_name.h"

#include <pthread.h>

namespace bacnet::net {

// substr stops at the end, so a shorter name stays whole.
std::string linux_thread_name(std::string_view name) { return std::string(name.substr(0, 15)); }

void set_current_thread_name(std::string_view name) {
    std::string n = linux_thread_name(name);
    (void)pthread_setname_np(pthread_self(), n.c_str());
}

}  // namespace bacnet::net
