#include "bacnet/device/request_loop.h"

#include <algorithm>

#include "bacnet/codec/apdu.h"
#include "bacnet/codec/bvlc.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/i_am.h"
#include "bacnet/codec/read_property.h"
#include "bacnet/codec/read_property_multiple.h"
#include "bacnet/codec/tags.h"
#include "bacnet/codec/who_is.h"
#include "bacnet/codec/write_property.h"
#include "bacnet/device/request_check.h"

namespace bacnet {

namespace {

using namespace codec;

using Data = std::span<const uint8_t>;

void encode_error_pdu(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service, const SimError& e) {
    encode_error(out, invoke_id, service, e.error_class, e.error_code);
}

// The answer to a request the device cannot read: a Reject with the fault's
// reason (other, when none is found), so that the requester need not wait.
bool reject_unreadable(std::vector<uint8_t>& out, uint8_t invoke_id, uint8_t service, Data sd) {
    encode_reject(out, invoke_id, sim_request_fault(service, sd).value_or(reject_reason::Other));
    return true;
}

// ---- Who-Is ----

bool answer_who_is(const SimDeviceState& dev, Data sd, std::vector<uint8_t>& apdu) {
    // Without limits every device answers; with them, only a device whose
    // instance lies from the low limit to the high one, both included. The
    // range runs from low to high, so limits given the wrong way round
    // (low above high) take in no device at all. A Who-Is whose limits do
    // not decode (one limit alone, data after them) asks nothing the device
    // can answer.
    auto who_is = decode_who_is(sd);
    if (!who_is || !who_is->matches(dev.device_id)) return false;
    encode_unconfirmed_request(apdu, service::kIAm);
    IAm i{ObjectId{kDeviceObjectType, dev.device_id}, sim_device::kMaxApduLengthAccepted, segmentation::kNone, dev.vendor_id};
    return encode_i_am(i, apdu).ok();
}

// ---- ReadProperty ----

bool answer_read_property(const SimDeviceState& dev, uint8_t invoke_id, Data sd, std::vector<uint8_t>& apdu) {
    auto req = decode_read_property(sd);
    if (!req) return reject_unreadable(apdu, invoke_id, service::kReadProperty, sd);
    // The answer names the object read, the Device object by its own
    // identifier when it was asked for by the wildcard.
    const ObjectId object = sim_addressed_object(dev.device_id, req->object);
    auto values = read_sim_property(dev.device_id, object, req->property, req->array_index, dev.vendor_id,
                                    dev.points);
    if (!values) {
        encode_error_pdu(apdu, invoke_id, service::kReadProperty, values.error());
        return true;
    }
    encode_complex_ack(apdu, invoke_id, service::kReadProperty);
    ReadPropertyAck ack;
    ack.object = object;
    ack.property = req->property;
    ack.array_index = req->array_index;
    ack.values = std::move(values).value();
    return encode_read_property_ack(ack, apdu).ok();
}

// ---- ReadPropertyMultiple ----

bool is_property_group(uint32_t property) {
    return property == property::All || property == property::Required || property == property::Optional;
}

// One result of a read access: the property's values, or its access error. A
// value that cannot be encoded is left out, and only that value.
void append_access_result(const SimDeviceState& dev, const ObjectId& object, uint32_t property,
                          std::optional<uint32_t> index, std::vector<uint8_t>& out) {
    PropertyResult result;
    result.property = property;
    result.array_index = index;
    auto values = read_sim_property(dev.device_id, object, property, index, dev.vendor_id, dev.points);
    // ALL, REQUIRED and OPTIONAL stand for properties, never for an array:
    // with an index they are no array, for an object the device has.
    if (!values && index && is_property_group(property) && values.error() == sim_error::kUnknownProperty)
        values = fail(sim_error::kPropertyIsNotAnArray);
    if (values) {
        result.values = std::move(values).value();
    } else {
        result.error = std::pair{values.error().error_class, values.error().error_code};
    }
    (void)encode_property_result(result, out, UnencodableValue::LeaveOut);
}

bool is_optional_property(uint32_t property) {
    return property == property::Description || property == property::Reliability;
}

// ALL, REQUIRED and OPTIONAL stand for the properties the object has (or
// its required or optional ones); an object the device lacks answers its
// error once, under the special identifier. Stops once `out` is longer than
// `limit`.
void append_property_group(const SimDeviceState& dev, const ObjectId& object, uint32_t group,
                           std::vector<uint8_t>& out, size_t limit) {
    auto props = sim_object_properties(dev.device_id, object, dev.points);
    if (props.empty()) {
        append_access_result(dev, object, group, std::nullopt, out);
        return;
    }
    for (uint32_t p : props) {
        if (out.size() > limit) return;
        if (group == property::Required && is_optional_property(p)) continue;
        if (group == property::Optional && !is_optional_property(p)) continue;
        append_access_result(dev, object, p, std::nullopt, out);
    }
}

// The answer is written one property at a time and given up as soon as it
// is longer than `limit`, the most the requester takes: what is left would
// only be thrown away for the Abort.
bool answer_read_property_multiple(const SimDeviceState& dev, uint8_t invoke_id, Data sd, size_t limit,
                                   std::vector<uint8_t>& apdu) {
    const auto request = decode_read_property_multiple_prefix(sd);
    // A request must name at least one object, and each object at least one
    // property.
    const bool empty = request.accesses.empty() ||
                       std::any_of(request.accesses.begin(), request.accesses.end(),
                                   [](const ReadAccessSpec& a) { return a.properties.empty(); });
    if (request.stop != ReadAccessSpecPrefix::Stop::None || empty)
        return reject_unreadable(apdu, invoke_id, service::kReadPropertyMultiple, sd);
    encode_complex_ack(apdu, invoke_id, service::kReadPropertyMultiple);
    for (const auto& access : request.accesses) {
        const ObjectId object = sim_addressed_object(dev.device_id, access.object);
        if (!encode_read_access_result_start(object, apdu)) return false;
        for (const auto& ref : access.properties) {
            if (apdu.size() > limit) return true;
            if (!ref.array_index && is_property_group(ref.property)) {
                append_property_group(dev, object, ref.property, apdu, limit);
            } else {
                append_access_result(dev, object, ref.property, ref.array_index, apdu);
            }
        }
        encode_read_access_result_end(apdu);
    }
    return true;
}

// ---- WriteProperty ----

// A write of anything but a point: its properties are the Device object's
// own, none of them writable.
SimError write_refusal(const SimDeviceState& dev, const ObjectId& object, uint32_t property) {
    auto props = sim_object_properties(dev.device_id, object, dev.points);
    if (props.empty()) return sim_error::kUnknownObject;
    if (std::find(props.begin(), props.end(), property) != props.end()) return sim_error::kWriteAccessDenied;
    return sim_error::kUnknownProperty;
}

bool answer_write_property(SimDeviceState& dev, uint8_t invoke_id, Data sd, std::vector<uint8_t>& apdu) {
    auto req = decode_write_property(sd);
    if (!req) return reject_unreadable(apdu, invoke_id, service::kWriteProperty, sd);
    SimPoint* point = is_sim_device_object(dev.device_id, req->object) ? nullptr : find_sim_point(dev.points, req->object);
    if (point == nullptr) {
        encode_error_pdu(apdu, invoke_id, service::kWriteProperty, write_refusal(dev, req->object, req->property));
        return true;
    }
    auto written = write_sim_point_property(*point, req->property, req->array_index, req->value, req->priority);
    if (!written) {
        encode_error_pdu(apdu, invoke_id, service::kWriteProperty, written.error());
        return true;
    }
    dev.changes_to_report = true;
    if (req->property == property::PresentValue && dev.on_written) dev.on_written(point->key, sim_present_value(*point));
    encode_simple_ack(apdu, invoke_id, service::kWriteProperty);
    return true;
}

// ---- SubscribeCOV ----

bool answer_subscribe_cov(SimDeviceState& dev, const SimPeer& peer, uint8_t invoke_id, Data sd, SimClockInstant now,
                          std::vector<uint8_t>& apdu) {
    if (auto fault = sim_request_fault(service::kSubscribeCov, sd)) {
        encode_reject(apdu, invoke_id, *fault);
        return true;
    }
    // Checked above: process identifier, object, then the optional fields in
    // order. A lifetime too long for 32 bits is kept whole and saturates below.
    size_t pos = 0;
    const auto process_id = decode_context_unsigned(sd, pos, 0);
    const auto object_id = decode_context_object_id(sd, pos, 1);
    std::optional<bool> confirmed;
    std::optional<uint64_t> lifetime;
    bool read = process_id.ok() && object_id.ok();
    if (read && next_is_context(sd, pos, 2)) {
        auto c = decode_context_boolean(sd, pos, 2);
        read = c.ok();
        if (read) confirmed = *c;
    }
    if (read && next_is_context(sd, pos, 3)) {
        auto l = decode_context_unsigned(sd, pos, 3);
        read = l.ok();
        if (read) lifetime = *l;
    }
    if (!read) return reject_unreadable(apdu, invoke_id, service::kSubscribeCov, sd);
    // The wildcard instance names this device's own Device object here too.
    const ObjectId object = sim_addressed_object(dev.device_id, *object_id);
    // Only a point's object can be watched. The Device object exists but
    // reports no changes; any other object the device does not have.
    if (find_sim_point(dev.points, object) == nullptr) {
        encode_error_pdu(apdu, invoke_id, service::kSubscribeCov,
                         is_sim_device_object(dev.device_id, object) ? sim_error::kNoCovReporting
                                                                     : sim_error::kUnknownObject);
        return true;
    }
    auto taken = subscribe_sim_cov(dev, peer, static_cast<uint32_t>(*process_id), object, confirmed, lifetime, now);
    if (!taken) {
        encode_error_pdu(apdu, invoke_id, service::kSubscribeCov, taken.error());
        return true;
    }
    encode_simple_ack(apdu, invoke_id, service::kSubscribeCov);
    return true;
}

bool answer_confirmed(SimDeviceState& dev, const SimPeer& peer, const Apdu& req, SimClockInstant now,
                      std::vector<uint8_t>& apdu) {
    if (req.segmented) {
        encode_abort(apdu, req.invoke_id, abort_reason::SegmentationNotSupported, true);
        return true;
    }
    size_t limit = max_apdu_octets(req.max_apdu);
    // A requester with a reserved max-APDU code is held to the least every
    // device takes.
    if (limit == 0) limit = kSmallestMaxApdu;
    bool answered = false;
    switch (req.service_choice) {
        case service::kSubscribeCov:
            answered = answer_subscribe_cov(dev, peer, req.invoke_id, req.service_data, now, apdu);
            break;
        case service::kReadProperty:
            answered = answer_read_property(dev, req.invoke_id, req.service_data, apdu);
            break;
        case service::kReadPropertyMultiple:
            answered = answer_read_property_multiple(dev, req.invoke_id, req.service_data, limit, apdu);
            break;
        case service::kWriteProperty:
            answered = answer_write_property(dev, req.invoke_id, req.service_data, apdu);
            break;
        default:
            encode_reject(apdu, req.invoke_id, reject_reason::UnrecognizedService);
            return true;
    }
    if (!answered) return false;
    if (apdu.size() > limit) {
        // Nothing is segmented: an answer the requester cannot take in one
        // piece is refused instead.
        apdu.clear();
        encode_abort(apdu, req.invoke_id, abort_reason::SegmentationNotSupported, true);
    }
    return true;
}

}  // namespace

void build_sim_reply(std::span<const uint8_t> apdu, const std::optional<NpduAddress>& destination,
                     std::vector<uint8_t>& out, bool expecting_reply) {
    out.clear();
    out.reserve(kBvlcHeaderLength + 2 + apdu.size());
    out.push_back(kBvlcType);
    out.push_back(uint8_t(BvlcFunction::OriginalUnicastNpdu));
    out.push_back(0);  // the length, set below
    out.push_back(0);
    Npdu n;
    n.destination = destination;
    n.expecting_reply = expecting_reply;
    encode_npdu(n, out);
    out.insert(out.end(), apdu.begin(), apdu.end());
    out[2] = uint8_t(out.size() >> 8);
    out[3] = uint8_t(out.size());
}

bool answer_sim_datagram(SimDeviceState& dev, std::span<const uint8_t> datagram, const BipAddress& from,
                         SimClockInstant now, std::vector<uint8_t>& reply, std::optional<BipAddress>* forwarded_from) {
    reply.clear();
    if (forwarded_from) forwarded_from->reset();
    // Network-layer messages are for routers: the opener refuses them.
    auto opened = open_datagram(datagram);
    if (!opened) return false;
    if (opened->origin) {
        if (!forwarded_from) return false;
        *forwarded_from = opened->origin;
    }
    Npdu& npdu = opened->npdu;
    // A message for a remote network is not for this device.
    if (npdu.destination && npdu.destination->net != kGlobalBroadcastNetwork) return false;
    const Apdu* req = &opened->apdu;
    // What goes back goes to the original sender, and to a device behind a
    // router with that device's address.
    const SimPeer peer{opened->origin.value_or(from), std::move(npdu.source)};

    switch (req->type) {
        case PduType::SimpleAck:
        case PduType::Error:
            if (req->service_choice == service::kConfirmedCovNotification)
                settle_sim_notification(dev, peer.address, req->invoke_id);
            return false;
        case PduType::Reject:
        case PduType::Abort: settle_sim_notification(dev, peer.address, req->invoke_id); return false;
        default: break;
    }

    std::vector<uint8_t>& apdu = dev.apdu_buffer;
    apdu.clear();
    bool answered = false;
    if (req->type == PduType::UnconfirmedRequest) {
        if (req->service_choice == service::kWhoIs) answered = answer_who_is(dev, req->service_data, apdu);
    } else if (req->type == PduType::ConfirmedRequest) {
        answered = answer_confirmed(dev, peer, *req, now, apdu);
    }
    if (!answered) return false;
    build_sim_reply(apdu, peer.network, reply);
    return true;
}

}  // namespace bacnet
