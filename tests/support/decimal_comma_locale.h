// A locale that writes numbers with a decimal comma, for the tests that show
// our texts do not follow the process locale (the desktop shell sets it from
// the environment). An installed one is used when there is one; otherwise one
// is compiled with localedef from Debian's locale sources (the `locales`
// package) into a directory of this process, reached through LOCPATH, so the
// system's own locale settings are never touched.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

extern char** environ;

namespace testsupport {

namespace detail {

// The directory the compiled locale goes to; removed when the process ends.
class LocaleDirectory {
public:
    LocaleDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-locale-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~LocaleDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline bool run_localedef(const std::string& output) {
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", output.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // localedef may warn and still write a usable locale; setlocale decides.
    return WIFEXITED(status);
}

inline bool writes_decimal_comma() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    return std::string(buf) == "1,5";
}

}  // namespace detail

// Sets LC_NUMERIC to a decimal-comma locale and gives its name, or gives none
// and puts the reason in *why. Call std::setlocale(LC_NUMERIC, "C") after.
inline std::optional<std::string> set_decimal_comma_numeric_locale(std::string* why) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) && detail::writes_decimal_comma()) return std::string(name);
    }
    std::setlocale(LC_NUMERIC, "C");
    static detail::LocaleDirectory directory;
    if (directory.path().empty()) {
        *why = "no temporary directory for a compiled locale";
        return std::nullopt;
    }
    const std::string name = "de_DE.UTF-8";
    const std::string output = directory.path() + "/" + name;
    if (!std::filesystem::exists(output + "/LC_NUMERIC") && !detail::run_localedef(output)) {
        *why = "localedef could not be run (Debian's locales package brings its sources)";
        return std::nullopt;
    }
    ::setenv("LOCPATH", directory.path().c_str(), 1);
    if (std::setlocale(LC_NUMERIC, name.c_str()) && detail::writes_decimal_comma()) return name;
    std::setlocale(LC_NUMERIC, "C");
    *why = "localedef made no usable de_DE locale (are Debian's locale sources installed?)";
    return std::nullopt;
}

}  // namespace testsupport
