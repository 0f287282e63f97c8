// What the back end needs of the desktop shell, and what the shell needs of
// the back end. The back end knows nothing of GTK; the shell knows nothing of
// BACnet. Tests and the headless driver implement Shell without a display.
#pragma once

#include <functional>
#include <string>

namespace app {

// A window of the application: the main window of the build-time
// configuration, or one a command opens at run time (the Device Control
// Panel).
struct WindowSpec {
    std::string label;
    std::string url;  // page of the application's own scheme, e.g. "index.html#/sim"
    std::string title;
    int width = 800;  // inner size, logical pixels
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool centered = false;
    bool resizable = true;
    // What every window of the application keeps from the shell's defaults;
    // the shell offers no other choice, so it does not read them.
    bool visible = true;
    bool focused = true;
    bool decorations = true;
    bool file_drop_enabled = true;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Sends an event to every view that listens. Callable from any thread.
    virtual void emit(const std::string& event, const std::string& payload_json) = 0;
    // Window operations, callable from any thread; the shell performs them on
    // its main thread and waits for the outcome.
    virtual bool window_exists(const std::string& label) = 0;
    // Empty text on success, else the shell's error text.
    virtual std::string create_window(const WindowSpec& spec) = 0;
    virtual void focus_window(const std::string& label) = 0;
    virtual void close_window(const std::string& label) = 0;
};

// How a command's answer goes back: ok with a JSON text, or an error text.
using Resolver = std::function<void(bool ok, std::string text)>;

}  // namespace app
