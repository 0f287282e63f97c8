// A structured logging facility with targets and levels. The application
// installs no receiver, so an event costs one atomic load: the message is
// only built when a receiver is installed.
#pragma once

#include <string>
#include <string_view>

namespace bacnet::log {

enum class Level { Error, Warn, Info, Debug, Trace };

using Receiver = void (*)(Level level, std::string_view target, std::string_view message);

void set_receiver(Receiver r);  // nullptr removes it
Receiver receiver();

template <class MakeMessage>
inline void emit(Level level, std::string_view target, MakeMessage&& make_message) {
    if (Receiver r = receiver()) {
        std::string message = make_message();
        r(level, target, message);
    }
}

}  // namespace bacnet::log
