// Installing a verified update over the installed executable, and starting
// the application anew in a new process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "bacnet/util/result.h"

namespace app::updater {

// The running executable's path, read from /proc/self/exe; an error when it
// cannot be read or the file has already been removed or replaced.
bacnet::Result<std::string, std::string> running_executable_path();

// Writes `bytes` to a new file next to `executable` (same directory, the
// executable's permission bits), flushes it to disk and renames it over
// `executable` in one step. On any failure the new file is removed and
// `executable` is left as it was. The caller passes only verified bytes.
bacnet::Result<void, std::string> install_executable(const std::string& executable,
                                                     std::span<const std::uint8_t> bytes);

// The file a restart starts: the executable that an update has replaced in
// this process, else the running image (/proc/self/exe). After an update
// /proc/self/exe still names the old, replaced file, so the restart must
// start the installed path instead.
std::string restart_image();
void note_installed_executable(const std::string& path);

// Starts the application anew as a process of its own: marks every
// descriptor above 2 close-on-exec, so that the new process inherits no
// socket (port 47808 above all), and starts `image` with `argv` and this
// process's environment, with every signal at its default disposition, an
// empty signal mask, and in a session of its own, so that it lives on when
// this process, its terminal or its process group ends. The caller ends this
// process next. The new process's id, or the system's reason when it could
// not be started.
bacnet::Result<pid_t, std::string> spawn_restart(const std::string& image, char** argv);

}  // namespace app::updater
