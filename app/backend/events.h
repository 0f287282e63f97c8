// Events to the front end ("cov-notification", "sim-tick", "sim-written"):
// each goes to the shell, when there is one, and to every test observer.
// Emitting is callable from any thread and never fails the caller.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/backend/host.h"

namespace app {

class EventEmitter {
public:
    using Observer = std::function<void(const std::string& event, const std::string& payload_json)>;

    explicit EventEmitter(Shell* shell) : shell_(shell) {}

    void emit(const std::string& event, const std::string& payload_json);

    int add_observer(Observer observer);
    void remove_observer(int id);

    // After close() nothing more goes out: the shell may be gone once the back
    // end has shut down, while a late job could still try to emit.
    void close();

private:
    std::mutex mutex_;
    Shell* shell_;
    bool closed_ = false;
    int next_id_ = 1;
    std::map<int, Observer> observers_;
};

}  // namespace app
