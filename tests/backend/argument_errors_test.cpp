// The argument-failure texts as the page reads them: every case of the table
// the page's own tests read too (app/ui/src/lib/argument_errors.json) is
// called here, and the back end must answer the case's text word for word,
// so a reworded text breaks this test rather than the page's rewording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/backend/backend.h"
#include "support/backend_client.h"

namespace {

using namespace std::chrono_literals;

nlohmann::json argument_error_table() {
    const char* source = std::getenv("QUARVEL_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/app/ui/src/lib/argument_errors.json";
    std::ifstream in(path);
    if (!in) return nlohmann::json();
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(ArgumentErrors, TheSharedTableIsWhatTheBackEndAnswers) {
    const nlohmann::json table = argument_error_table();
    ASSERT_TRUE(table.is_object() && table.contains("cases")) << "the table of argument failures does not read";
    ASSERT_GE(table["cases"].size(), 10u);
    app::Backend backend(nullptr);
    for (const auto& c : table["cases"]) {
        const std::string command = c.at("command").get<std::string>();
        const std::string args = c.at("args").dump();
        const testsupport::Answer a = testsupport::call(backend, command, args, 5s);
        EXPECT_TRUE(a.taken) << command;
        EXPECT_FALSE(a.ok) << command << " " << args;
        EXPECT_EQ(a.text, c.at("backend").get<std::string>()) << command << " " << args;
    }
}

}  // namespace
