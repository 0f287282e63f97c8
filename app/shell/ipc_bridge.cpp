// The IPC bridge. A page posts {"cmd": NAME, "args": {...}} as a JSON text to
// the message handler "ipc" and awaits the reply: the result as a JSON text,
// or one error text. "plugin:GROUP|CMD" calls are the shell's own and pass
// the permission check of the calling window; every other name goes to the
// back end, which answers from any thread.
#include <memory>
#include <mutex>

#include "app/backend/json/json_reader.h"
#include "app/shell/ipc_message.h"
#include "app/shell/navigation.h"
#include "app/shell/page_text.h"
#include "app/shell/permission_check.h"
#include "app/shell/serial_worker.h"
#include "app/shell/shell_runtime.h"
#include "bacnet/util/text_prefix.h"

namespace app::shell {

namespace {

void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& text) {
    const std::string safe = page_text(text);
    if (ok) {
        JSCValue* value = jsc_value_new_string(context, safe.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(reply, safe.c_str());
    }
}

// The reply of one message. The message worker, a plugin or the back end may
// answer from any thread; the answer is carried to the main thread, where
// WebKit may be called. A call that is dropped without an answer still gets
// one, so no page waits forever.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, MainThread& main)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          main_(main) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() { answer(false, "The command ended without an answer"); }

    void answer(bool ok, std::string text) {
        if (!take()) return;
        WebKitScriptMessageReply* reply = reply_;
        JSCContext* context = context_;
        // After the loop has ended the job is dropped along with these two
        // references; the process is going away.
        main_.post([reply, context, ok, text = std::move(text)] {
            send_reply(reply, context, ok, text);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    // On the main thread: answers at once, before anything the command
    // queued behind it (a window's close).
    void answer_here(bool ok, const std::string& text) {
        if (!take()) return;
        send_reply(reply_, context_, ok, text);
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }

private:
    // True for the one answer that goes out.
    bool take() {
        std::lock_guard lk(mutex_);
        if (answered_) return false;
        answered_ = true;
        return true;
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    MainThread& main_;
    std::mutex mutex_;
    bool answered_ = false;
};

// Runs a parsed message on the main thread, for the window labelled `label`
// if it is still open.
void dispatch(DesktopShell::Runtime& rt, const std::string& label, const IpcMessage& message,
              const std::shared_ptr<PendingReply>& pending) {
    View* found = rt.find_view(label);
    if (!found) return;  // the window closed meanwhile: the reply answers as it goes
    View& view = *found;
    if (is_shell_command(message.cmd)) {
        const auto denied =
            check_shell_permission(rt.context->catalogue, rt.context->resolved_grant, message.cmd, view.label);
        if (!denied.empty()) return pending->answer_here(false, denied);
        // An asynchronous plugin command answers later, from any thread.
        const auto later = [&]() -> PluginReply {
            return [pending](CommandOutcome outcome) { pending->answer(outcome.ok, std::move(outcome.text)); };
        };
        if (start_async_shell_command(view, message, later)) return;
        // The command may end the loop or close this view; the reply holds
        // its own references and does not need the view.
        const auto outcome = run_shell_command(view, message);
        return pending->answer_here(outcome.ok, outcome.text);
    }
    const bool taken = rt.app_command_handler &&
                       rt.app_command_handler(message.cmd, message.args_json, [pending](bool ok, std::string text) {
                           pending->answer(ok, std::move(text));
                       });
    if (!taken) pending->answer_here(false, "Command " + bacnet::text_prefix(message.cmd) + " not found");
}

// Messages up to this length take the ordinary lane; longer ones a lane of
// their own, so that reading a long one never holds up the short calls
// behind it.
constexpr std::size_t kLongMessageBytes = 64 * 1024;

// The length of a page's text in UTF-16 code units, asked of the script
// engine without copying the text. Each unit is at least one octet of
// UTF-8, so a text longer than N units is longer than N octets.
double utf16_length(JSCContext* context, JSCValue* text) {
    JSCValue* length_of = jsc_context_evaluate(context, "(text) => text.length", -1);
    JSCValue* length = jsc_value_function_call(length_of, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    const double n = length && jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
    if (length) g_object_unref(length);
    g_object_unref(length_of);
    return n;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& view = *static_cast<View*>(data);
    auto& rt = *view.runtime;
    JSCContext* context = jsc_value_get_context(value);

    // Only the application's own pages may reach the shell or the back end.
    const char* page = webkit_web_view_get_uri(view.web_view);
    if (!page || !is_app_uri(page)) {
        send_reply(reply, context, false, "IPC is only available to the application's own pages");
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        send_reply(reply, context, false, "Invalid IPC message: not a JSON text");
        return TRUE;
    }
    // Copying the text out of the page's value takes the main thread some
    // 10 ms a MiB; one that cannot be within the bound is refused unread.
    if (utf16_length(context, value) > static_cast<double>(json::kMaxMessageBytes)) {
        send_reply(reply, context, false,
                   "Invalid IPC message: longer than " + std::to_string(json::kMaxMessageBytes) + " octets");
        return TRUE;
    }
    // Reading a message grows with its length, so it runs on a message
    // worker, and so does letting a long one go; the main thread only copies
    // the text out of the page's value and later runs the command the worker
    // read.
    std::shared_ptr<char> text(jsc_value_to_string(value), g_free);
    const std::string_view chars = text ? std::string_view(text.get()) : std::string_view();
    auto pending = std::make_shared<PendingReply>(reply, context, rt.main);
    DesktopShell::Runtime* runtime = &rt;
    SerialWorker* lane = chars.size() > kLongMessageBytes ? &rt.long_message_worker : &rt.message_worker;
    const bool queued = lane->submit([runtime, lane, label = view.label, text, chars, pending] {
        auto message = parse_ipc_message(chars);
        if (!message) return pending->answer(false, message.error());
        auto parsed = std::make_shared<IpcMessage>(std::move(message).value());
        runtime->main.post([runtime, lane, label, parsed, pending]() mutable {
            dispatch(*runtime, label, *parsed, pending);
            if (lane == &runtime->long_message_worker) lane->submit([parsed = std::move(parsed)] {});
        });
    });
    if (!queued) pending->answer_here(false, "The application is shutting down");
    return TRUE;
}

}  // namespace

void attach_ipc_bridge(View& view) {
    webkit_user_content_manager_register_script_message_handler_with_reply(view.content_manager, "ipc", nullptr);
    g_signal_connect(view.content_manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), &view);
}

}  // namespace app::shell
