// The headless driver as a separate process: JSON lines in, JSON lines out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The current environment, passed to posix_spawn so the driver runs with the test's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// exit_code stays -1 unless the driver exited normally: when the spawn fails or the driver is
// killed.
struct DriverRun {
    int exit_code = -1;
    std::vector<std::string> lines;
};

// Runs the driver on `input`, waiting at most `limit` before killing it.
DriverRun run_driver(const std::string& input, std::chrono::milliseconds limit = 20000ms) {
    char dir_template[] = "/tmp/qv-driver-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    EXPECT_NE(dir, nullptr);
    const std::string in_path = std::string(dir) + "/in.jsonl";
    const std::string out_path = std::string(dir) + "/out.jsonl";
    // The temporary stream is destroyed at the end of this statement, which closes the file and
    // writes all input before the driver starts.
    std::ofstream(in_path) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The driver's standard input reads the input file and its standard output goes to the output
    // file. Standard error is left as the test's own.
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The driver's path serves as both the program to run and argv[0]; the argument list is ended
    // by nullptr.
    char* argv[] = {const_cast<char*>(QUARVEL_BACKEND_DRIVER), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, QUARVEL_BACKEND_DRIVER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    DriverRun run;
    EXPECT_EQ(spawned, 0) << QUARVEL_BACKEND_DRIVER;
    if (spawned != 0) return run;

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // waitpid with WNOHANG returns 0 while the driver is still running, so the loop polls every 10
    // ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // After the kill the driver is reaped with a blocking wait. Its status then shows a
            // signal, not an exit, so exit_code stays -1.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "driver did not end in time";
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    std::ifstream out(out_path);
    // The output is read only after the driver has ended, so the file is complete.
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    rmdir(dir);
    return run;
}

TEST(BackendDriver, AnswersCommandsLineByLineAndExitsAtEndOfInput) {
    // Twelve input lines give ten answer lines: the blank line and the sleep_ms line produce no
    // output. A cmd line with no args is read as having an empty argument object.
    const std::string input =
        "{\"cmd\": \"Discover\"}\n"
        "{\"cmd\": \"read_trend_log_count\", \"args\": {}}\n"
        "{\"cmd\": \"connect\", \"args\": {\"config\": {\"id\": \"a\", \"ip\": \"127.0.0.1\", \"port\": 47808.0}}}\n"
        "\n"
        "{\"cmd\": \"get_cov_subscriptions\"}\n"
        "{\"cmd\": \"subscribe_cov_cmd\", \"args\": {\"objectType\": \"analogInput\", \"objectInstance\": 1, "
        "\"lifetime\": 0, \"confirmed\": false}}\n"
        "{\"cmd\": \"subscribe_cov_cmd\", \"args\": {\"objectType\": \"analogInput\", \"objectInstance\": 2, "
        "\"lifetime\": 300, \"confirmed\": true}}\n"
        "{\"sleep_ms\": 10}\n"
        "{\"cmd\": \"get_cov_subscriptions\", \"args\": {\"objectType\": \"ignored\"}}\n"
        "{\"cmd\": \"sim_status\"}\n"
        "{\"wait_event\": \"sim-tick\", \"timeout_ms\": 50}\n"
        "not json\n";
    DriverRun run = run_driver(input);
    // The driver exits with 0 when its input ends, even though several lines failed.
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> want = {
        R"({"cmd":"Discover","err":"Command Discover not found"})",
        R"({"cmd":"read_trend_log_count","err":"invalid args `objectInstance` for command `read_trend_log_count`: )"
        R"(command read_trend_log_count missing required key objectInstance"})",
        R"({"cmd":"connect","err":"invalid args `config` for command `connect`: )"
        R"(invalid type: floating point `47808.0`, expected u16"})",
        R"({"cmd":"get_cov_subscriptions","ok":[]})",
        R"({"cmd":"subscribe_cov_cmd","ok":null})",
        R"({"cmd":"subscribe_cov_cmd","ok":null})",
        // A fresh process: identifiers start at 1.
        R"({"cmd":"get_cov_subscriptions","ok":[{"subscriber_process_id":1,"object_type":"analogInput",)"
        R"("object_instance":1,"lifetime":0,"confirmed_notifications":false,"active":true},)"
        R"({"subscriber_process_id":2,"object_type":"analogInput","object_instance":2,"lifetime":300,)"
        R"("confirmed_notifications":true,"active":true}]})",
        R"({"cmd":"sim_status","ok":false})",
        R"({"wait_event":"sim-tick","timeout":true})",
        R"({"error":"not a JSON object: not json"})",
    };
    EXPECT_EQ(run.lines, want);
}

// Lines past the bounds are answered, not run, and the driver goes on: no
// stack overflow on deep nesting, no unbounded line in memory.
TEST(BackendDriver, RefusesLinesPastTheBounds) {
    // The depth counted includes the outer object and the args object, so `arrays` arrays make
    // arrays + 2 levels.
    const auto nested = [](std::size_t arrays) {
        return R"({"cmd":"sim_status","args":{"a":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}}\n";
    };
    // The spaces line is 16777216 + 10 spaces plus "x", over the 16777216-octet limit. The last
    // line shows the driver still answers after every refusal.
    const std::string input = nested(510) +        // 512 levels in all: runs
                              nested(511) +        // 513
                              nested(100000) +     // about 200 KB
                              std::string((16u << 20) + 10, ' ') + "x\n" +
                              "{\"cmd\": \"sim_status\"}\n";
    DriverRun run = run_driver(input);
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> want = {
        R"({"cmd":"sim_status","ok":false})",
        R"({"error":"Invalid IPC message: nested deeper than 512 levels"})",
        R"({"error":"Invalid IPC message: nested deeper than 512 levels"})",
        R"({"error":"Invalid IPC message: longer than 16777216 octets"})",
        R"({"cmd":"sim_status","ok":false})",
    };
    EXPECT_EQ(run.lines, want);
}

// A refused line is quoted by its first 64 octets only, however long it is.
TEST(BackendDriver, RefusalsQuoteOnlyTheStartOfALine) {
    // A quote is the first 64 octets of the line followed by an ellipsis character.
    const std::string start(64, 'a');
    const std::string name(100000, 'n');
    const std::string input = start + std::string(1u << 20, 'b') + "\n" +                 // no JSON
                              R"({"sleep":")" + std::string(1u << 20, 's') + "\"}\n" +  // no known key
                              R"({"cmd":")" + name + "\"}\n";                          // no such command
    DriverRun run = run_driver(input);
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> want = {
        R"({"error":"not a JSON object: )" + start + "\u2026\"}",
        R"({"error":"no `cmd`, `sleep_ms` or `wait_event` in: {\"sleep\":\")" + std::string(54, 's') + "\u2026\"}",
        R"({"cmd":")" + name + R"(","err":"Command )" + name.substr(0, 64) + "\u2026 not found\"}",
    };
    EXPECT_EQ(run.lines, want);
}

TEST(BackendDriver, EmptyInputExitsZero) {
    // No input at all gives no output lines and exit code 0.
    DriverRun run = run_driver("");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.lines.empty());
}

}  // namespace
