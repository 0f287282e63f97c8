#include "app/backend/backend.h"

#include <chrono>

#include "app/backend/dispatcher.h"

namespace app {

namespace {
// How long shutdown waits for running commands. A request may wait up to its
// 6 s deadline; holding the exit that long is worse than leaving it to end on
// its own (its threads share what they use, so nothing goes away under it).
constexpr std::chrono::milliseconds kShutdownWait{3000};
}  // namespace

struct Backend::Impl {
    explicit Impl(Shell* shell) : dispatcher(application_commands(), std::make_shared<BackendCore>(shell)) {}
    Dispatcher dispatcher;
};

Backend::Backend(Shell* shell) : impl_(std::make_unique<Impl>(shell)) {}

Backend::~Backend() { shutdown(); }

bool Backend::invoke(const std::string& name, const std::string& args_json, Resolver resolve) {
    return impl_->dispatcher.invoke(name, args_json, std::move(resolve));
}

void Backend::shutdown() { impl_->dispatcher.shutdown(kShutdownWait); }

}  // namespace app
