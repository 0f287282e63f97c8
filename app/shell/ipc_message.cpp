#include "app/shell/ipc_message.h"

#include <algorithm>
#include <optional>

#include "app/backend/json/json_dump.h"
#include "app/backend/json/json_reader.h"
#include "bacnet/util/text_prefix.h"

namespace app::shell {

namespace {

using Json = nlohmann::json;

bool is_shell_argument(std::string_view key) {
    return std::find(kShellArgumentKeys.begin(), kShellArgumentKeys.end(), key) != kShellArgumentKeys.end();
}

// The first reading of a message, event by event, without a tree (the
// bounds are read_message's): it notes what the message is made of (its
// command name, which member holds the arguments, the shell's own arguments
// and which argument member holds the payload). A member that comes twice
// counts with its last value, as in a tree of the message.
class Outline {
public:
    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(Json(v)); }
    bool binary(Json::binary_t&) { return scalar(Json(nullptr)); }  // never in a JSON text
    bool string(Json::string_t& v) {
        if (depth_ == 1 && top_key_ == "cmd") {
            cmd_ = std::move(v);
            return true;
        }
        if (depth_ == 2 && in_args_ && is_shell_argument(arg_key_)) {
            shell_args_[arg_key_] = std::move(v);
            return true;
        }
        return scalar(Json(Json::value_t::string));
    }
    bool key(Json::string_t& k) {
        if (depth_ == 1) {
            ++top_member_;
            top_key_ = std::move(k);
        } else if (depth_ == 2 && in_args_) {
            ++arg_member_;
            arg_key_ = std::move(k);
            if (arg_key_ == "payload") payload_member_ = arg_member_;
        }
        return true;
    }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool root_is_object() const { return root_is_object_; }
    const std::optional<std::string>& cmd() const { return cmd_; }
    // The index of the last "args" member, and what its value was.
    std::optional<std::size_t> args_member() const { return args_member_; }
    Json::value_t args_kind() const { return args_kind_; }
    Json& shell_args() { return shell_args_; }
    std::optional<std::size_t> payload_member() const { return payload_member_; }

private:
    // A value other than a string, or a string no one keeps; `kind` holds a
    // scalar, or an empty container of the kind that starts.
    bool scalar(Json kind) {
        if (depth_ == 0) return true;  // the whole message is one scalar: not an object
        if (depth_ == 1) {
            if (top_key_ == "cmd") cmd_.reset();
            if (top_key_ == "args") {
                args_member_ = top_member_;
                args_kind_ = kind.type();
                shell_args_ = Json::object();
                payload_member_.reset();
                arg_member_ = -1;
            }
        } else if (depth_ == 2 && in_args_ && is_shell_argument(arg_key_)) {
            shell_args_[arg_key_] = std::move(kind);
        }
        return true;
    }

    bool open(Json kind) {
        const bool object = kind.is_object();
        if (depth_ == 0) root_is_object_ = object;
        scalar(std::move(kind));
        if (++depth_ == 2 && top_key_ == "args" && object) in_args_ = true;
        return true;
    }

    bool close() {
        if (--depth_ == 1) in_args_ = false;
        return true;
    }

    std::size_t depth_ = 0;
    bool root_is_object_ = false;

    std::string top_key_;
    std::ptrdiff_t top_member_ = -1;
    std::optional<std::string> cmd_;
    std::optional<std::size_t> args_member_;
    Json::value_t args_kind_ = Json::value_t::null;

    bool in_args_ = false;
    std::string arg_key_;
    std::ptrdiff_t arg_member_ = -1;
    Json shell_args_ = Json::object();
    std::optional<std::size_t> payload_member_;
};

// The second reading, of a text already known to be valid JSON: finds where
// a member's value lies in it, so that the arguments and the payload are
// handed on as the page wrote them, never rebuilt from a tree.
class Spans {
public:
    explicit Spans(std::string_view text) : t_(text) {
        // The first reading accepts a byte order mark before the value.
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        blanks();
    }
    Spans(std::string_view text, std::size_t at) : t_(text), i_(at) {}

    // The text of member `index` of the object that starts here.
    std::string_view member(std::size_t index) {
        ++i_;  // {
        for (std::size_t k = 0;; ++k) {
            blanks();
            skip_string();  // the key
            blanks();
            ++i_;  // :
            blanks();
            const std::size_t begin = i_;
            skip_value();
            if (k == index) return t_.substr(begin, i_ - begin);
            blanks();
            ++i_;  // , (a member of that index exists: the first reading counted it)
        }
    }

private:
    void blanks() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }
    void skip_string() {
        ++i_;
        while (t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
        ++i_;
    }
    void skip_value() {
        const char c = t_[i_];
        if (c == '"') return skip_string();
        if (c == '{' || c == '[') {
            std::size_t depth = 0;
            do {
                const char d = t_[i_];
                if (d == '"') {
                    skip_string();
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                if (d == '}' || d == ']') --depth;
                ++i_;
            } while (depth > 0);
            return;
        }
        while (i_ < t_.size() && std::string_view(",}] \t\n\r").find(t_[i_]) == std::string_view::npos) ++i_;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

bacnet::Result<IpcMessage, std::string> parse_ipc_message(std::string_view text) {
    Outline outline;
    if (auto read = app::json::read_message(text, outline); !read) {
        return bacnet::fail("Invalid IPC message: " + read.error().text);
    }
    if (!outline.root_is_object()) return bacnet::fail(std::string("Invalid IPC message: not a JSON object"));
    if (!outline.cmd()) return bacnet::fail(std::string("Invalid IPC message: no command name"));

    IpcMessage msg;
    msg.cmd = *outline.cmd();
    const bool event_command = msg.cmd.rfind("plugin:event|", 0) == 0;
    if (event_command) msg.payload_json = "null";
    const auto args_member = outline.args_member();
    if (!args_member || outline.args_kind() == nlohmann::json::value_t::null) {
        msg.args_json = "{}";
    } else if (outline.args_kind() != nlohmann::json::value_t::object) {
        return bacnet::fail("Invalid IPC message: the arguments of " + bacnet::text_prefix(msg.cmd) +
                            " are not a JSON object");
    } else {
        Spans root(text);
        const std::string_view args = root.member(*args_member);
        msg.args_json = std::string(args);
        if (const auto payload = outline.payload_member(); event_command && payload) {
            msg.payload_json = std::string(Spans(args, 0).member(*payload));
        }
    }
    msg.shell_args = std::move(outline.shell_args());
    // The parsed strings are valid UTF-8, so this cannot throw; replace
    // stays as a guard all the same.
    msg.shell_args_json = app::json::dump_compact(msg.shell_args);
    return msg;
}

bool is_shell_command(std::string_view cmd) { return cmd.substr(0, 7) == "plugin:"; }

}  // namespace app::shell
