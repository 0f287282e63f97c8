#include "bacnet/objects/object_list_client.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "bacnet/client/engine.h"
#include "bacnet/client/refusal.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/net/system_error.h"

namespace bacnet {

namespace {

using namespace std::chrono;

// A Complex-ACK or the device's refusal ends the wait; a Simple-ACK is no
// answer here. The failures carry the bare reasons.
constexpr RequestRules kRules{.timeout = "Request timeout",
                              .send = "",
                              .recv = "",
                              .simple_ack_ends_wait = false,
                              .timeout_names_target = false,
                              .deadline = kObjectListWait};

// Octets of a ReadPropertyMultiple by index. The request: its APDU header (4),
// the object identifier (5) and the list's opening and closing tags (2), then
// per element the property (2) and the index (at most 3, to 65535). The
// answer: its APDU header (3), the object identifier (5) and the list's tags
// (2), then per element the property (2), the index (3), the value's tags (2)
// and the object identifier (5); an element's error takes less.
constexpr size_t kRequestFixed = 11, kRequestPerElement = 5;
constexpr size_t kAnswerFixed = 10, kAnswerPerElement = 12;

ObjectListFailure failed(std::string text) { return {std::move(text)}; }

// A refusal is told in full, so that the user reads what the device said;
// the client's own failures by their bare reason.
ObjectListFailure failure_of(const BacnetError& e) {
    if (e.kind == ErrorKind::NotConnected) return {bacnet_error_text(e), true};
    return failed(e.refusal ? bacnet_error_text(e) : e.message);
}

BacnetError decode_failure(const codec::CodecError& e) { return BacnetError::read_failed(codec::codec_error_text(e)); }

const codec::ObjectId* object_id_in(const std::vector<codec::ApplicationValue>& values) {
    return values.empty() ? nullptr : std::get_if<codec::ObjectId>(&values.front());
}

// One read of a device's object list: the requests, their invoke ids, and
// whether the device is asked with ReadPropertyMultiple or ReadProperty.
class ListRead {
public:
    ListRead(const net::UdpSocket& socket, const net::SocketAddress& device, uint32_t instance,
             DeviceServices* services)
        : socket_(socket),
          device_(device),
          instance_(instance),
          start_(steady_clock::now()),
          services_(services),
          single_(services && services->read_property_only.load()) {}

    // The list in one answer, each element in the device's order.
    BResult<std::vector<codec::ObjectId>> whole() {
        auto read = single_ ? read_single({}) : read_multiple({});
        if (!read.ok() && !single_ && refused_as_unknown_service(read.error())) {
            learned_read_property_only();
            read = read_single({});
        }
        if (!read.ok()) return fail(std::move(read).error());
        std::vector<codec::ObjectId> ids;
        for (const auto& result : *read) {
            if (result.error) continue;
            for (const auto& value : result.values) {
                if (const auto* id = std::get_if<codec::ObjectId>(&value)) ids.push_back(*id);
            }
        }
        return ids;
    }

    // The list element by element: its length from index 0, then batches of
    // at most `per_request` elements (one at a time with ReadProperty).
    BResult<std::vector<codec::ObjectId>> by_index(size_t per_request) {
        auto head = elements(0, 1);
        // The device just refused the whole list, so it is there: a lost
        // answer to the length is asked again once.
        if (!head.ok() && head.error().kind == ErrorKind::Timeout) head = elements(0, 1);
        if (!head.ok()) return fail(std::move(head).error());
        uint64_t length = 0;
        for (const auto& result : *head) {
            const auto* n = result.error || result.values.empty() ? nullptr
                                                                   : std::get_if<codec::Unsigned>(&result.values.front());
            if (n != nullptr) length = n->value;
        }
        std::vector<std::optional<codec::ObjectId>> slots(std::min<uint64_t>(length, kMaxObjectListLength));
        const auto bound = std::min<nanoseconds>(
            kObjectListLongest, kObjectListBoundBase + kObjectListBoundPerElement * static_cast<int64_t>(slots.size()));
        auto read = [&](std::span<const BatchRange> ranges) {
            std::vector<BResult<void>> out(ranges.size());
            if (steady_clock::now() - start_ >= bound) {
                for (auto& o : out) {
                    o = fail(BacnetError::timeout("Not read whole within " +
                                                  std::to_string(duration_cast<seconds>(bound).count()) + " s (" +
                                                  std::to_string(slots.size()) + " elements)"));
                }
                return out;
            }
            auto answers = elements_side_by_side(ranges);
            for (size_t i = 0; i < ranges.size(); ++i) {
                auto& got = answers[i];
                if (!got.ok()) {
                    out[i] = fail(std::move(got).error());
                    continue;
                }
                const size_t first = ranges[i].first, count = ranges[i].count;
                size_t next = first;  // an answer without indexes is taken in order
                for (const auto& result : *got) {
                    const size_t at = result.array_index ? size_t(*result.array_index) - 1 : next;
                    next = at + 1;
                    if (result.error || at < first || at >= first + count) continue;
                    if (const auto* id = object_id_in(result.values)) slots[at] = *id;
                }
            }
            return out;
        };
        // A single element is never too long for one answer: a device that
        // says so cannot be read.
        auto lone = [](size_t, const BacnetError& refusal) -> BResult<void> { return fail(refusal); };
        // A batch whose answer was lost is asked again within what is left of the bound.
        const BatchPlan plan{.most = single_ ? 1 : per_request,
                             .side_by_side = kBatchesSideBySide,
                             .bound = bound - (steady_clock::now() - start_),
                             .fits = nullptr,
                             .split_also = {}};
        if (auto done = read_in_batches(slots.size(), plan, read, lone); !done.ok()) {
            return fail(std::move(done).error());
        }
        std::vector<codec::ObjectId> ids;
        for (const auto& slot : slots) {
            if (slot) ids.push_back(*slot);
        }
        return ids;
    }

private:
    // The results for elements `first` to `first + count - 1`.
    BResult<std::vector<codec::PropertyResult>> elements(uint32_t first, size_t count) {
        const std::vector<uint32_t> indexes = indexes_of(first, count);
        if (!single_) {
            auto read = read_multiple(indexes);
            if (read.ok() || !refused_as_unknown_service(read.error())) return read;
            learned_read_property_only();
        }
        std::vector<codec::PropertyResult> results;
        for (uint32_t index : indexes) {
            auto one = read_single(index);
            if (one.ok()) {
                results.insert(results.end(), one->begin(), one->end());
            } else if (one.error().refusal && one.error().refusal->pdu == Refusal::Pdu::Error) {
                // The element's error, as a ReadPropertyMultiple would give it.
                codec::PropertyResult refused{codec::property::ObjectList, index, {}, {}};
                refused.error = std::pair{one.error().refusal->error_class, one.error().refusal->code};
                results.push_back(std::move(refused));
            } else {
                return one;
            }
        }
        return results;
    }

    // The results for the elements of each range, asked side by side.
    std::vector<BResult<std::vector<codec::PropertyResult>>> elements_side_by_side(std::span<const BatchRange> ranges) {
        std::vector<BResult<std::vector<codec::PropertyResult>>> out;
        if (single_) {
            for (const auto& r : ranges) out.push_back(elements(uint32_t(r.first + 1), r.count));
            return out;
        }
        std::vector<std::vector<uint8_t>> bodies;
        for (const auto& r : ranges) {
            auto body = ObjectListClient::request_body(instance_, indexes_of(uint32_t(r.first + 1), r.count));
            if (!body.ok()) {
                for (size_t i = 0; i < ranges.size(); ++i) out.push_back(fail(BacnetError::read_failed(body.error())));
                return out;
            }
            bodies.push_back(std::move(body).value());
        }
        std::vector<ConfirmedRequest> requests;
        for (const auto& body : bodies) requests.push_back({codec::service::kReadPropertyMultiple, body});
        auto answers = send_confirmed_requests(socket_, device_, requests, kRules);
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (!answers[i].ok() && refused_as_unknown_service(answers[i].error())) {
                learned_read_property_only();
                out.push_back(elements(uint32_t(ranges[i].first + 1), ranges[i].count));
            } else {
                out.push_back(results_of_multiple(std::move(answers[i])));
            }
        }
        return out;
    }

    static std::vector<uint32_t> indexes_of(uint32_t first, size_t count) {
        std::vector<uint32_t> indexes;
        for (size_t i = 0; i < count; ++i) indexes.push_back(uint32_t(first + i));
        return indexes;
    }

    BResult<std::vector<codec::PropertyResult>> read_multiple(const std::vector<uint32_t>& indexes) {
        auto body = ObjectListClient::request_body(instance_, indexes);
        if (!body.ok()) return fail(BacnetError::read_failed(body.error()));
        return results_of_multiple(ask(codec::service::kReadPropertyMultiple, *body));
    }

    // The object-list results of a ReadPropertyMultiple's answer.
    BResult<std::vector<codec::PropertyResult>> results_of_multiple(BResult<Octets> answer) {
        if (!answer.ok()) return fail(std::move(answer).error());
        auto ack = codec::decode_read_property_multiple_ack(*answer);
        if (!ack.ok()) return fail(decode_failure(ack.error()));
        std::vector<codec::PropertyResult> results;
        for (auto& access : *ack) {
            if (auto other = not_the_device(access.object)) return fail(std::move(*other));
            for (auto& result : access.results) {
                if (result.property == codec::property::ObjectList) results.push_back(std::move(result));
            }
        }
        return results;
    }

    BResult<std::vector<codec::PropertyResult>> read_single(std::optional<uint32_t> index) {
        const codec::ReadPropertyRequest read{
            codec::ObjectId{codec::object_type::Device, instance_}, codec::property::ObjectList, index};
        std::vector<uint8_t> body;
        if (auto enc = codec::encode_read_property(read, body); !enc.ok()) {
            return fail(BacnetError::read_failed(codec::codec_error_text(enc.error())));
        }
        auto answer = ask(codec::service::kReadProperty, body);
        if (!answer.ok()) return fail(std::move(answer).error());
        auto ack = codec::decode_read_property_ack(*answer);
        if (!ack.ok()) return fail(decode_failure(ack.error()));
        if (auto other = not_the_device(ack->object)) return fail(std::move(*other));
        return std::vector<codec::PropertyResult>{{ack->property, ack->array_index, std::move(ack->values), {}}};
    }

    // An answer naming another object than the one asked: its list is not
    // this device's. The wildcard instance is answered by the device's own.
    std::optional<BacnetError> not_the_device(const codec::ObjectId& named) const {
        const bool wildcard = instance_ == codec::kMaxInstance;
        if (named.type == codec::object_type::Device && (wildcard || named.instance == instance_)) return std::nullopt;
        const std::string who = named.type == codec::object_type::Device
                                    ? "device " + std::to_string(named.instance)
                                    : "object " + std::to_string(named.type) + ":" + std::to_string(named.instance);
        return BacnetError::read_failed("Answer for " + who + ", not device " + std::to_string(instance_));
    }

    void learned_read_property_only() {
        single_ = true;
        if (services_) services_->read_property_only.store(true);
    }

    BResult<Octets> ask(uint8_t service, std::span<const uint8_t> body) {
        return send_confirmed_request(socket_, device_, service, body, kRules);
    }

    const net::UdpSocket& socket_;
    const net::SocketAddress& device_;
    uint32_t instance_;
    steady_clock::time_point start_;
    DeviceServices* services_;
    bool single_ = false;
};

}  // namespace

Result<ObjectListClient, std::string> ObjectListClient::open(const net::SocketAddress& local) {
    auto socket = net::UdpSocket::bind(local);
    if (!socket.ok()) return fail(net::system_error_text(socket.error()));
    return ObjectListClient(std::move(socket).value());
}

Result<std::vector<uint8_t>, std::string> ObjectListClient::request_body(uint32_t device_instance,
                                                                        const std::vector<uint32_t>& indexes) {
    codec::ReadAccessSpec access{codec::ObjectId{codec::object_type::Device, device_instance}, {}};
    if (indexes.empty()) access.properties.push_back({codec::property::ObjectList, {}});
    for (uint32_t index : indexes) access.properties.push_back({codec::property::ObjectList, index});
    std::vector<uint8_t> body;
    if (auto r = codec::encode_read_property_multiple({&access, 1}, body); !r.ok()) {
        return fail(codec::codec_error_text(r.error()));
    }
    return body;
}

size_t ObjectListClient::elements_per_request(size_t max_apdu) {
    max_apdu = std::clamp(max_apdu, kSmallestMaxApdu, kLargestMaxApdu);
    const size_t by_answer = (max_apdu - kAnswerFixed) / kAnswerPerElement;
    const size_t by_request = (max_apdu - kRequestFixed) / kRequestPerElement;
    return std::max<size_t>(1, std::min(by_answer, by_request));
}

Result<std::vector<codec::ObjectId>, ObjectListFailure> ObjectListClient::read_object_list(
    const net::SocketAddress& device, uint32_t device_instance, size_t max_apdu, DeviceServices* services) {
    if (auto body = request_body(device_instance); !body.ok()) return fail(failed(body.error()));
    ListRead read(socket_, device, device_instance, services);
    auto ids = read.whole();
    // A list too long for one answer, or for the segments this client takes,
    // is read element by element.
    if (!ids.ok() && refused_for_size(ids.error())) ids = read.by_index(elements_per_request(max_apdu));
    if (!ids.ok()) return fail(failure_of(ids.error()));
    // The device's own entry is not one of the objects to browse.
    std::erase_if(*ids, [](const codec::ObjectId& id) { return id.type == codec::object_type::Device; });
    return std::move(ids).value();
}

}  // namespace bacnet
