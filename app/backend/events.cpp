#include "app/backend/events.h"

namespace app {

void EventEmitter::emit(const std::string& event, const std::string& payload_json) {
    // Held while delivering, so close() returns only when no delivery runs.
    std::lock_guard<std::mutex> l(mutex_);
    if (closed_) return;
    try {
        if (shell_) shell_->emit(event, payload_json);
    } catch (...) {
        // A failed emit is ignored: the emitter's callers go on.
    }
    for (auto& [id, observer] : observers_) {
        try {
            observer(event, payload_json);
        } catch (...) {
        }
    }
}

int EventEmitter::add_observer(Observer observer) {
    std::lock_guard<std::mutex> l(mutex_);
    const int id = next_id_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void EventEmitter::remove_observer(int id) {
    std::lock_guard<std::mutex> l(mutex_);
    observers_.erase(id);
}

void EventEmitter::close() {
    std::lock_guard<std::mutex> l(mutex_);
    closed_ = true;
    observers_.clear();
}

}  // namespace app
