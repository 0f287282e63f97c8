// Runs one job on a new thread with a stack of a chosen size and waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace app::shell {

// Empty text when the job ran; else the system's reason why the thread could
// not be created (the job then did not run).
std::string run_on_thread_with_stack(std::size_t stack_size, const char* name, const std::function<void()>& job);

}  // namespace app::shell
