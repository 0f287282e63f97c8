// Which commands wait for which, measured at a device that notes when each
// request arrives: the tag commands on the client link, the object commands
// on nothing but the device (each on a socket of its own); `disconnect` and
// `connect` wait for neither, whatever is queued or running for a device that
// stopped answering.
#include "harness.h"

namespace conntest {
namespace {

constexpr const char* kOneTag = R"({"tags":[{"name":"t","object_type":"ai","object_instance":1}]})";
constexpr const char* kOneObject = R"({"objectType":"ai","objectInstance":1})";

std::chrono::milliseconds between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a);
}

// A disconnect does not wait for a tag read stalled on a silent device: the
// read stops at its next receive slice and says there is no connection.
TEST(Locks, DisconnectDuringAStalledTagReadRevokesTheLink) {
    TimedDevice dev([](const Request&) { return std::vector<Reply>{}; });  // tag requests go unanswered
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 1)), "null");
    std::weak_ptr<app::ClientSocket> socket = client.state().client_link.lock()->value().socket;

    auto stalled = client.start("read_tags", kOneTag);
    ASSERT_TRUE(dev.wait_for_requests(3, 2s));  // the probe, the max-APDU read and the tag read

    Answer gone = client.call("disconnect");
    EXPECT_EQ(gone.text, "null");
    EXPECT_LT(gone.took, 1000ms);
    EXPECT_FALSE(client.state().connection.lock()->has_value());
    EXPECT_FALSE(client.state().cov_listener_running.load());

    Answer first = Client::finish(stalled);
    EXPECT_EQ(first.text, "Not connected");
    EXPECT_EQ(client.outcome("read_tags", kOneTag), "error: Not connected");
    EXPECT_EQ(client.outcome("write_tag", R"({"tag":["t","av",1],"value":{"Real":1}})"), "error: Not connected");

    EXPECT_FALSE(client.state().client_link.lock()->has_value());
    EXPECT_TRUE(socket.expired());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(dev.arrivals().size(), 3u);  // nothing more reached the old device, no resend either
}

// Commands waiting on a device that stopped answering: a disconnect answers
// within a second, the object reads stop at their next receive slice, and
// what was queued behind the tag read answers "Not connected" when its turn
// comes; nothing reaches the device after the disconnect.
TEST(Locks, NothingQueuedForASilentDeviceHoldsUpADisconnect) {
    TimedDevice dev([](const Request& r) {
        if (r.service == kReadPropertyMultiple) return std::vector<Reply>{};  // object reads go unanswered
        return std::vector<Reply>{{complex_ack(r, {})}};
    });
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 1)), "null");
    std::vector<std::future<Answer>> queued;
    for (int i = 0; i < 70; ++i) queued.push_back(client.start("read_object_properties", kOneObject));
    auto tags = client.start("read_tags", kOneTag);
    auto schedule = client.start("read_schedule", R"({"objectInstance":5})");
    ASSERT_TRUE(dev.wait_for_requests(4, 2s));  // the probe, the max-APDU read and the first object read

    Answer gone = client.call("disconnect");
    const auto disconnected = Clock::now();
    EXPECT_EQ(gone.text, "null");
    EXPECT_LT(gone.took, 1000ms);
    for (auto& q : queued) EXPECT_EQ(Client::finish(q, 5s).text, "Not connected");
    EXPECT_EQ(Client::finish(tags, 5s).text, "Not connected");
    // The schedule's reads are ReadProperty, which this device answers: it is
    // held up by nothing, so it may have ended before the disconnect came.
    const std::string schedule_text = Client::finish(schedule, 5s).text;
    EXPECT_TRUE(schedule_text == "Not connected" || schedule_text.starts_with("{\"object_instance\":5")) << schedule_text;
    std::this_thread::sleep_for(300ms);
    size_t object_reads = 0;
    for (const auto& a : dev.arrivals()) {
        if (a.bytes.size() <= 9 || a.bytes[9] != kReadPropertyMultiple) continue;  // object and tag reads
        ++object_reads;
        // A read that was just sending as the disconnect came may still land.
        EXPECT_LT(a.at, disconnected + 100ms);
    }
    EXPECT_LE(object_reads, 71u);  // the 70 and the tag read once at most: none was sent again
}

// The same with a connect to another device: it is stored within a second,
// and what was queued for the old one ends without reaching either device.
TEST(Locks, ConnectToAnotherDeviceIsNotHeldUpByTheSilentOne) {
    TimedDevice silent([](const Request& r) {
        if (r.service == kReadPropertyMultiple) return std::vector<Reply>{};
        return std::vector<Reply>{{complex_ack(r, {})}};
    });
    TimedDevice live([](const Request& r) {
        return std::vector<Reply>{{complex_ack(r, hex("0C 00 00 00 01 1E 29 55 4E 44 41 AC 00 00 4F 1F"))}};
    });
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(silent.port(), 1)), "null");
    std::vector<std::future<Answer>> queued;
    for (int i = 0; i < 5; ++i) queued.push_back(client.start("read_object_properties", kOneObject));
    auto tags = client.start("read_tags", kOneTag);
    ASSERT_TRUE(silent.wait_for_requests(3, 2s));

    Answer moved = client.call("connect", connect_args(live.port(), 2));
    EXPECT_EQ(moved.text, "null");
    EXPECT_LT(moved.took, 1000ms);
    for (auto& q : queued) EXPECT_EQ(Client::finish(q, 5s).text, "Not connected");
    EXPECT_EQ(Client::finish(tags, 5s).text, "Not connected");
    EXPECT_EQ(client.state().connection.lock()->value().port, live.port());
    // The new connection works at once.
    Answer read = client.call("read_object_properties", kOneObject);
    EXPECT_TRUE(read.ok) << read.text;
    EXPECT_LT(read.took, 1000ms);
}

// Object reads go side by side, each on a socket of its own and each with
// the answer to its own request, while other commands go on; afterwards the
// connection keeps a few of those sockets for the next reads.
TEST(Locks, ObjectReadsGoSideBySideWhileOtherCommandsGoOn) {
    // An object read is answered after 1 s, naming the object it asked for; a
    // tag read at once.
    TimedDevice dev([](const Request& r) {
        const bool object_read = r.body.size() > 10;
        return std::vector<Reply>{{present_value_ack(r), false, object_read ? 1000ms : 0ms}};
    });
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 1)), "null");

    constexpr int kReads = 8;  // more than the connection keeps sockets for
    std::vector<std::future<Answer>> reads;
    for (int i = 1; i <= kReads; ++i) {
        reads.push_back(client.start("read_object_properties",
                                     R"({"objectType":"ai","objectInstance":)" + std::to_string(i) + "}"));
    }
    ASSERT_TRUE(dev.wait_for_requests(2 + kReads, 2s));
    // Neither the COV list nor the tag commands wait for them.
    Answer subs = client.call("get_cov_subscriptions");
    EXPECT_EQ(subs.text, "[]");
    EXPECT_LT(subs.took, 700ms);
    Answer tags = client.call("read_tags", kOneTag);
    EXPECT_EQ(tags.text, R"([{"Float64":21.5}])");
    EXPECT_LT(tags.took, 700ms);

    for (int i = 1; i <= kReads; ++i) {
        Answer a = Client::finish(reads[i - 1]);
        EXPECT_TRUE(a.ok) << a.text;
        EXPECT_NE(a.text.find(R"("object_instance":)" + std::to_string(i) + ","), std::string::npos) << a.text;
        EXPECT_LT(a.took, 1800ms);  // its own answer's second, not behind the others
    }
    std::vector<Clock::time_point> object_reads;
    for (const auto& a : dev.arrivals()) {
        if (a.bytes.size() > 20 && a.bytes[9] == kReadPropertyMultiple) object_reads.push_back(a.at);
    }
    ASSERT_EQ(object_reads.size(), size_t{kReads});
    // All went out before the first answer came.
    EXPECT_LT(between(object_reads.front(), object_reads.back()), 700ms);
    EXPECT_EQ(client.state().connection.lock()->value().object_sockets->idle(), app::ObjectSockets::kKeptIdle);
}

TEST(Locks, DisconnectStopsARunningInspection) {
    TimedDevice dev([](const Request& r) { return std::vector<Reply>{{complex_ack(r, {}), false, 800ms}}; });
    Client client;
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 1)), "null");
    auto inspect = client.start("inspect_device_cmd", "{}");
    ASSERT_TRUE(dev.wait_for_requests(3, 2s));  // the probe, the max-APDU read and the inspection
    // Asked right after the request arrived; its answer would come 800 ms after that.
    Answer gone = client.call("disconnect");
    EXPECT_EQ(gone.text, "null");
    EXPECT_LT(gone.took, 600ms);
    EXPECT_EQ(Client::finish(inspect).text, "Not connected");
    EXPECT_FALSE(client.state().connection.lock()->has_value());
}

// A connect started while another still probes does not wait for it, and
// the older one, answered later, stores nothing: the user asked for the newer
// device (the window's Cancel and a second Connect come to this).
TEST(Locks, ALaterConnectOvertakesARunningOne) {
    TimedDevice slow({}, 0, 1500ms);
    TimedDevice quick({});
    Client client;
    auto to_slow = client.start("connect", connect_args(slow.port(), 1));
    ASSERT_TRUE(slow.wait_for_requests(1, 2s));
    Answer to_quick = client.call("connect", connect_args(quick.port(), 2));
    EXPECT_EQ(to_quick.text, "null");
    EXPECT_LT(to_quick.took, 1000ms);  // it did not wait for the slow probe
    ASSERT_EQ(quick.arrivals().size(), 2u);  // the probe and the max-APDU read
    EXPECT_LT(between(slow.arrivals()[0].at, quick.arrivals()[0].at), 1000ms);
    // The overtaken connect says that no connection came of it...
    EXPECT_EQ(Client::finish(to_slow).text, "Not connected");
    // ...and link and record both still come from the newer call.
    EXPECT_EQ(client.state().client_link.lock()->value().peer.port(), quick.port());
    EXPECT_EQ(client.state().connection.lock()->value().port, quick.port());
    EXPECT_EQ(client.state().connection.lock()->value().device_id, 2u);
}

// Two connects one after the other: the second replaces the first.
TEST(Locks, ConnectsInTurnKeepTheLast) {
    TimedDevice first({});
    TimedDevice second({});
    Client client;
    EXPECT_EQ(client.outcome("connect", connect_args(first.port(), 1)), "null");
    EXPECT_EQ(client.outcome("connect", connect_args(second.port(), 2)), "null");
    EXPECT_EQ(client.state().client_link.lock()->value().peer.port(), second.port());
    EXPECT_EQ(client.state().connection.lock()->value().port, second.port());
}

TEST(Locks, DisconnectDuringAProbeWins) {
    TimedDevice dev({}, 0, 1500ms);
    Client client;
    auto connecting = client.start("connect", connect_args(dev.port(), 1));
    ASSERT_TRUE(dev.wait_for_requests(1, 2s));
    Answer gone = client.call("disconnect");
    EXPECT_EQ(gone.text, "null");
    EXPECT_LT(gone.took, 1000ms);  // it did not wait for the probe
    // The connect that was overtaken says so.
    EXPECT_EQ(Client::finish(connecting).text, "Not connected");
    EXPECT_FALSE(client.state().connection.lock()->has_value());
    EXPECT_FALSE(client.state().client_link.lock()->has_value());
    EXPECT_EQ(client.outcome("read_tags", kOneTag), "error: Not connected");
    EXPECT_EQ(client.outcome("browse_objects"), "error: Not connected");

    // A connect after the disconnect holds.
    ASSERT_EQ(client.outcome("connect", connect_args(dev.port(), 1)), "null");
    EXPECT_TRUE(client.state().connection.lock()->has_value());
    EXPECT_TRUE(client.state().client_link.lock()->has_value());
}

}  // namespace
}  // namespace conntest
