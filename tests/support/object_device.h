// A device with as many objects as a test needs, on the fake device of
// fake_device.h: it answers the connection probe, its
// max-apdu-length-accepted, its object-list (whole, or by index through
// ReadProperty and ReadPropertyMultiple) and the present values of its
// objects, as a device that segments its answers or one that does not.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "tests/support/fake_device.h"

namespace testsupport {

struct ObjectDeviceConfig {
    uint32_t instance = 100;
    // Objects after the Device object in the object list: analog inputs,
    // analog values and binary values in turn, instances 1, 2, 3, ...
    size_t objects = 1000;
    size_t max_apdu = 1476;   // its max-apdu-length-accepted
    size_t sends_up_to = 0;   // the largest APDU it really sends; 0: max_apdu
    bool segments = true;     // answers longer than that in segments, or refuses them
    Octets too_long{0x71, 0x00, 0x04};  // the refusal of an answer it does not send
    bool read_property_multiple = true;  // else it rejects the service (unrecognized-service)
    // Its segment timer: a window not acknowledged goes out again after this long.
    std::optional<std::chrono::milliseconds> segment_resend_after;
    // Objects whose present value is a text of 2000 octets, too long for any answer of one APDU.
    std::set<uint32_t> long_present_values;
    // Answers the twenty properties of the device inspector and, for its
    // objects, their names, descriptions, units and flags (else those are
    // unknown-property).
    bool described = false;
    // Puts its refusal for size into the ReadPropertyMultiple-ACK: as many
    // properties as fit answered, the rest each with the error (services,
    // abort-segmentation-not-supported); an Abort only when even that is too
    // long.
    bool size_error_in_ack = false;
    // Answers a ReadPropertyMultiple of which any property would be an error
    // with that one Error PDU, as some stacks do for an object they lack.
    bool refuses_whole_rpm = false;
    // Faults of its ReadPropertyMultiple-ACK: the whole object list answered
    // with this error (class, code) inside the ACK; the element at this index
    // answered as the next one (its index and value).
    std::optional<std::pair<uint32_t, uint32_t>> whole_list_error;
    std::optional<uint32_t> misnamed_index;
    // Every answer about an object other than the Device is about the object
    // this many instances on (the same type), named as such; and the results
    // of a ReadPropertyMultiple-ACK listed last first.
    uint32_t answers_for_next = 0;
    bool results_reversed = false;
};

// The type of the object at position `i` (0 for the first after the Device object).
inline uint16_t object_type_at(size_t i) {
    static constexpr uint16_t kTypes[] = {0, 2, 5};  // analog-input, analog-value, binary-value
    return kTypes[i % 3];
}

// The name of that type as the back end writes it.
inline const char* object_type_name_at(size_t i) {
    static constexpr const char* kNames[] = {"analogInput", "analogValue", "binaryValue"};
    return kNames[i % 3];
}

// The arguments of read_tags for the first `n` objects, each by its present
// value, named t1, t2, ...
inline std::string tags_args(size_t n) {
    std::string s = R"({"tags":[)";
    for (size_t i = 0; i < n; ++i) {
        s += (i ? "," : "") + std::string(R"({"name":"t)") + std::to_string(i + 1) + R"(","object_type":")" +
             object_type_name_at(i) + R"(","object_instance":)" + std::to_string(i + 1) + "}";
    }
    return s + "]}";
}

// Its present value: a Real of the instance and a half (binary values
// Enumerated instance % 2).
inline bacnet::codec::ApplicationValue present_value_of(const bacnet::codec::ObjectId& id) {
    if (id.type == 5) return bacnet::codec::Enumerated{id.instance % 2};
    return bacnet::codec::Real{float(id.instance) + 0.5f};
}

class ObjectDevice {
public:
    explicit ObjectDevice(ObjectDeviceConfig config)
        : model_(std::make_shared<const Model>(Model{config, object_list(config)})),
          device_([m = model_](const FakeRequest& r) { return answer(*m, r); }, segmenting(config)) {}

    FakeDevice& fake() { return device_; }
    const FakeDevice& fake() const { return device_; }
    uint16_t port() const { return device_.port(); }

    // The object list the device holds, in its order: the Device object first.
    static std::vector<bacnet::codec::ObjectId> object_list(const ObjectDeviceConfig& c) {
        std::vector<bacnet::codec::ObjectId> list{{bacnet::codec::object_type::Device, c.instance}};
        for (size_t i = 0; i < c.objects; ++i) list.push_back({object_type_at(i), uint32_t(i + 1)});
        return list;
    }

    // The largest APDU among the requests it received and the answers it sent.
    size_t largest_request() const { return largest(device_.received()); }
    size_t largest_answer() const { return largest(device_.sent()); }

private:
    using Values = std::vector<bacnet::codec::ApplicationValue>;
    struct Model {
        ObjectDeviceConfig config;
        std::vector<bacnet::codec::ObjectId> list;
    };
    // A property's values, or the error (class, code) it is answered with.
    using Outcome = std::variant<Values, std::pair<uint32_t, uint32_t>>;

    static size_t largest(const std::vector<Octets>& datagrams) {
        size_t most = 0;
        for (const auto& d : datagrams) {
            if (auto opened = bacnet::codec::open_datagram(d); opened.ok()) most = std::max(most, opened->apdu_octets.size());
        }
        return most;
    }

    static Segmenting segmenting(const ObjectDeviceConfig& c) {
        Segmenting s;
        s.enabled = c.segments;
        s.max_apdu = c.sends_up_to ? c.sends_up_to : c.max_apdu;
        s.too_long = c.too_long;
        s.resend_after = c.segment_resend_after;
        return s;
    }

    static bacnet::codec::CharacterString text(std::string s) { return bacnet::codec::CharacterString{0, std::move(s)}; }

    // What a described device answers of its Device object.
    static std::optional<Values> device_property(const ObjectDeviceConfig& c, uint32_t property) {
        namespace p = bacnet::codec::property;
        using bacnet::codec::Enumerated;
        using bacnet::codec::Unsigned;
        switch (property) {
            case p::ObjectName: return Values{text("Field controller " + std::to_string(c.instance))};
            case p::VendorName: return Values{text("Quarvel test devices")};
            case p::VendorIdentifier: return Values{Unsigned{260}};
            case p::ModelName: return Values{text("FC-" + std::to_string(c.max_apdu))};
            case p::FirmwareRevision: return Values{text("1.0.4")};
            case p::ApplicationSoftwareVersion: return Values{text("2024.1")};
            case p::Description: return Values{text("Controller without segments")};
            case p::Location: return Values{text("Plant room 2")};
            case p::ProtocolVersion: return Values{Unsigned{1}};
            case p::ProtocolRevision: return Values{Unsigned{14}};
            case p::ProtocolServicesSupported:
                return Values{bacnet::codec::BitString{7, {0x0B, 0x00, 0x0E, 0x60, 0x00, 0x00}}};
            case p::ProtocolObjectTypesSupported: return Values{bacnet::codec::BitString{5, {0xE5, 0x40, 0x00, 0x20}}};
            case p::SystemStatus: return Values{Enumerated{0}};
            case p::SegmentationSupported: return Values{Enumerated{c.segments ? 0u : 3u}};
            case p::ApduTimeout: return Values{Unsigned{3000}};
            case p::NumberOfApduRetries: return Values{Unsigned{3}};
            case p::LocalTime: return Values{bacnet::codec::Time{14, 5, 9, 0}};
            case p::LocalDate: return Values{bacnet::codec::Date{124, 3, 15, 5}};
            case p::DatabaseRevision: return Values{Unsigned{7}};
            default: return std::nullopt;
        }
    }

    // What a described device answers of one of its objects, beside its present value.
    static std::optional<Values> object_property(const bacnet::codec::ObjectId& object, uint32_t property) {
        namespace p = bacnet::codec::property;
        using bacnet::codec::Enumerated;
        const bool analog = object.type != 5;
        switch (property) {
            case p::ObjectName: return Values{text("Point " + std::to_string(object.instance) + " of the plant")};
            case p::Description: return Values{text("Supply air, floor " + std::to_string(object.instance % 7))};
            case p::StatusFlags: return Values{bacnet::codec::BitString{4, {0x00}}};
            case p::Reliability: return Values{Enumerated{0}};
            case p::OutOfService: return Values{bacnet::codec::Boolean{false}};
            case p::EventState: return Values{Enumerated{0}};
            case p::Units:
                if (analog) return Values{Enumerated{62}};  // degrees-celsius
                return std::nullopt;
            default: return std::nullopt;
        }
    }

    static Outcome read(const Model& m, const bacnet::codec::ObjectId& object, uint32_t property,
                        std::optional<uint32_t> index) {
        namespace p = bacnet::codec::property;
        const ObjectDeviceConfig& c = m.config;
        if (object.type == bacnet::codec::object_type::Device) {
            const auto& list = m.list;
            if (object.instance != c.instance) return std::pair<uint32_t, uint32_t>{1, 31};  // unknown-object
            if (property == p::ObjectIdentifier) return Values{object};
            if (property == p::MaxApduLengthAccepted) return Values{bacnet::codec::Unsigned{c.max_apdu}};
            if (c.described) {
                if (auto v = device_property(c, property)) return *v;
            }
            if (property != p::ObjectList) return std::pair<uint32_t, uint32_t>{2, 32};  // unknown-property
            if (!index) return Values(list.begin(), list.end());
            if (*index == 0) return Values{bacnet::codec::Unsigned{list.size()}};
            if (*index > list.size()) return std::pair<uint32_t, uint32_t>{2, 42};  // invalid-array-index
            return Values{list[*index - 1]};
        }
        if (object.instance == 0 || object.instance > c.objects || object_type_at(object.instance - 1) != object.type) {
            return std::pair<uint32_t, uint32_t>{1, 31};
        }
        if (property != p::PresentValue && c.described) {
            if (auto v = object_property(object, property)) return *v;
        }
        if (property != p::PresentValue) return std::pair<uint32_t, uint32_t>{2, 32};
        if (c.long_present_values.count(object.instance)) {
            return Values{bacnet::codec::CharacterString{0, std::string(2000, 'x')}};
        }
        return Values{present_value_of(object)};
    }

    static bacnet::codec::ObjectId answered_for(const Model& m, bacnet::codec::ObjectId asked) {
        if (asked.type != bacnet::codec::object_type::Device) asked.instance += m.config.answers_for_next;
        return asked;
    }

    static Octets error_apdu(const FakeRequest& r, std::pair<uint32_t, uint32_t> e) {
        Octets apdu;
        bacnet::codec::encode_error(apdu, r.invoke_id, r.service, e.first, e.second);
        return apdu;
    }

    // The ACK as a device that does not segment puts its refusal for size
    // into it: the first properties that fit with their values, each one
    // after them with the error (services, abort-segmentation-not-supported).
    // The whole ACK when it fits, or when even the errors do not.
    static Octets fitted_ack(const ObjectDeviceConfig& c, std::vector<bacnet::codec::ReadAccessResult> results,
                             Octets whole) {
        const size_t limit = c.sends_up_to ? c.sends_up_to : c.max_apdu;
        if (3 + whole.size() <= limit) return whole;
        size_t total = 0;
        for (const auto& access : results) total += access.results.size();
        for (size_t keep = total; keep-- > 0;) {
            auto fitted = results;
            size_t at = 0;
            for (auto& access : fitted) {
                for (auto& one : access.results) {
                    if (at++ < keep) continue;
                    one.values.clear();
                    one.error = std::pair<uint32_t, uint32_t>{5, 54};
                }
            }
            Octets body;
            (void)bacnet::codec::encode_read_property_multiple_ack(fitted, body);
            if (3 + body.size() <= limit) return body;
        }
        return whole;
    }

    static FakeAnswer answer(const Model& m, const FakeRequest& r) {
        namespace service = bacnet::codec::service;
        if (r.service == service::kReadProperty) {
            auto req = bacnet::codec::decode_read_property(r.body);
            if (!req.ok()) return FakeAnswer::apdu({0x60, r.invoke_id, 0x04});  // invalid-tag
            const auto object = answered_for(m, req->object);
            auto got = read(m, object, req->property, req->array_index);
            if (auto* e = std::get_if<std::pair<uint32_t, uint32_t>>(&got)) return FakeAnswer::apdu(error_apdu(r, *e));
            bacnet::codec::ReadPropertyAck ack{object, req->property, req->array_index, std::get<Values>(got), {}};
            Octets body;
            (void)bacnet::codec::encode_read_property_ack(ack, body);
            return FakeAnswer::ack(body);
        }
        if (r.service == service::kReadPropertyMultiple) {
            if (!m.config.read_property_multiple) return FakeAnswer::apdu({0x60, r.invoke_id, 0x09});
            auto req = bacnet::codec::decode_read_property_multiple(r.body);
            if (!req.ok()) return FakeAnswer::apdu({0x60, r.invoke_id, 0x04});
            std::vector<bacnet::codec::ReadAccessResult> results;
            for (const auto& asked : *req) {
                auto spec = asked;
                spec.object = answered_for(m, asked.object);
                bacnet::codec::ReadAccessResult result{spec.object, {}};
                for (const auto& ref : spec.properties) {
                    const bool list = ref.property == bacnet::codec::property::ObjectList;
                    auto index = ref.array_index;
                    if (list && index && index == m.config.misnamed_index) index = *index + 1;
                    auto got = read(m, spec.object, ref.property, index);
                    if (list && !index && m.config.whole_list_error) got = *m.config.whole_list_error;
                    bacnet::codec::PropertyResult one{ref.property, index, {}, {}};
                    if (auto* e = std::get_if<std::pair<uint32_t, uint32_t>>(&got)) {
                        one.error = *e;
                    } else {
                        one.values = std::get<Values>(got);
                    }
                    result.results.push_back(std::move(one));
                }
                results.push_back(std::move(result));
            }
            if (m.config.refuses_whole_rpm) {
                for (const auto& result : results) {
                    for (const auto& one : result.results) {
                        if (one.error) return FakeAnswer::apdu(error_apdu(r, *one.error));
                    }
                }
            }
            if (m.config.results_reversed) std::reverse(results.begin(), results.end());
            Octets body;
            (void)bacnet::codec::encode_read_property_multiple_ack(results, body);
            if (m.config.size_error_in_ack) return FakeAnswer::ack(fitted_ack(m.config, std::move(results), body));
            return FakeAnswer::ack(body);
        }
        return FakeAnswer::apdu({0x60, r.invoke_id, 0x09});  // unrecognized-service
    }

    std::shared_ptr<const Model> model_;
    FakeDevice device_;
};

}  // namespace testsupport
