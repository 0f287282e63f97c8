#include "bacnet/objects/object_list_client.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "bacnet/client/answer_match.h"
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

// The device's error for the object list (or one of its elements) inside
// the acknowledgement, as the same Error PDU would say it: a refusal for size
// among them (abort-segmentation-not-supported, abort-apdu-too-long) is then
// read by index like the Abort it stands for.
BacnetError element_error(const codec::PropertyResult& result) {
    return refusal_error(Refusal{Refusal::Pdu::Error, result.error->first, result.error->second});
}

// One read of a device's object list: its requests, the time they started
// (the read's bound runs from it), and whether the device is asked with
// ReadPropertyMultiple or ReadProperty.
class ListRead {
public:
    ListRead(net::UdpSocket& socket, const net::SocketAddress& device, uint32_t instance, DeviceServices* services)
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
        for (const auto& value : read->front().values) {
            if (const auto* id = std::get_if<codec::ObjectId>(&value)) ids.push_back(*id);
        }
        return ids;
    }

    // The list element by element: its length from index 0, then batches of
    // at most `per_request` elements (one at a time with ReadProperty). Every
    // element must come back: a list with a hole is not the device's list.
    BResult<std::vector<codec::ObjectId>> by_index(size_t per_request) {
        auto head = elements(0, 1);
        // The device just refused the whole list, so it is there: a lost
        // answer to the length is asked again once.
        if (!head.ok() && head.error().kind == ErrorKind::Timeout) head = elements(0, 1);
        if (!head.ok()) return fail(std::move(head).error());
        const auto* n = head->front().values.empty() ? nullptr : std::get_if<codec::Unsigned>(&head->front().values.front());
        if (n == nullptr) return fail(BacnetError::read_failed("No length in object-list[0]"));
        std::vector<codec::ObjectId> ids(std::min<uint64_t>(n->value, kMaxObjectListLength));
        const auto bound = std::min<nanoseconds>(
            kObjectListLongest, kObjectListBoundBase + kObjectListBoundPerElement * static_cast<int64_t>(ids.size()));
        auto read = [&](std::span<const BatchRange> ranges) {
            std::vector<BResult<void>> out(ranges.size());
            if (steady_clock::now() - start_ >= bound) {
                for (auto& o : out) {
                    o = fail(BacnetError::timeout("Not read whole within " +
                                                  std::to_string(duration_cast<seconds>(bound).count()) + " s (" +
                                                  std::to_string(ids.size()) + " elements)"));
                }
                return out;
            }
            auto answers = elements_side_by_side(ranges);
            for (size_t r = 0; r < ranges.size(); ++r) {
                auto& got = answers[r];
                if (!got.ok()) {
                    out[r] = fail(std::move(got).error());
                    continue;
                }
                // The results come in the order asked (taken by their indexes).
                const size_t first = ranges[r].first;
                for (size_t i = 0; i < ranges[r].count; ++i) {
                    const auto* id = object_id_in((*got)[i].values);
                    if (id == nullptr) {
                        out[r] = fail(BacnetError::read_failed("No object identifier in object-list[" +
                                                               std::to_string(first + 1 + i) + "]"));
                        break;
                    }
                    ids[first + i] = *id;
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
        if (auto done = read_in_batches(ids.size(), plan, read, lone); !done.ok()) {
            return fail(std::move(done).error());
        }
        return ids;
    }

private:
    // The results for elements `first` to `first + count - 1`, in that order.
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
            if (!one.ok()) return one;
            results.push_back(std::move(one->front()));
        }
        return results;
    }

    // What was asked: object-list of the Device, whole or by each index.
    std::vector<codec::ReadAccessSpec> asked(const std::vector<uint32_t>& indexes) const {
        codec::ReadAccessSpec access{codec::ObjectId{codec::object_type::Device, instance_}, {}};
        if (indexes.empty()) access.properties.push_back({codec::property::ObjectList, {}});
        for (uint32_t index : indexes) access.properties.push_back({codec::property::ObjectList, index});
        return {std::move(access)};
    }

    // The answer's result for each thing asked, taken by its object and
    // index wherever it stands: one missing, or about something else, or the
    // device's error for it, fails the read.
    BResult<std::vector<codec::PropertyResult>> taken(const std::vector<uint32_t>& indexes,
                                                      const std::vector<codec::ReadAccessResult>& answer) const {
        const auto wanted = asked(indexes);
        const auto paired = pair_with_request(wanted, answer);
        std::vector<codec::PropertyResult> results;
        for (size_t i = 0; i < paired.size(); ++i) {
            const auto& reference = wanted.front().properties[i];
            if (paired[i].result == nullptr) {
                if (!paired[i].other.empty()) return fail(BacnetError::read_failed(paired[i].other));
                std::string what = "object-list";
                if (reference.array_index) what += "[" + std::to_string(*reference.array_index) + "]";
                return fail(BacnetError::read_failed("No answer for " + what));
            }
            if (paired[i].result->error) return fail(element_error(*paired[i].result));
            results.push_back(*paired[i].result);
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
                out.push_back(results_of_multiple(std::move(answers[i]), indexes_of(uint32_t(ranges[i].first + 1), ranges[i].count)));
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
        return results_of_multiple(ask(codec::service::kReadPropertyMultiple, *body), indexes);
    }

    // The object-list results of a ReadPropertyMultiple's answer.
    BResult<std::vector<codec::PropertyResult>> results_of_multiple(BResult<Octets> answer,
                                                                    const std::vector<uint32_t>& indexes) {
        if (!answer.ok()) return fail(std::move(answer).error());
        auto ack = codec::decode_read_property_multiple_ack(*answer);
        if (!ack.ok()) return fail(decode_failure(ack.error()));
        if (auto other = other_object_in(asked(indexes).front().object, *ack)) return fail(std::move(*other));
        return taken(indexes, *ack);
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
        if (auto other = read_property_mismatch(read, *ack)) return fail(std::move(*other));
        return std::vector<codec::PropertyResult>{{ack->property, ack->array_index, std::move(ack->values), {}}};
    }

    void learned_read_property_only() {
        single_ = true;
        if (services_) services_->read_property_only.store(true);
    }

    BResult<Octets> ask(uint8_t service, std::span<const uint8_t> body) {
        return send_confirmed_request(socket_, device_, service, body, kRules);
    }

    net::UdpSocket& socket_;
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
