// The SubscribeCOV datagrams the COV listener sends.
#include <string>

#include "bacnet/model/names.h"
#include "bacnet/codec/apdu.h"
#include "bacnet/codec/datagram.h"
#include "bacnet/codec/tags.h"
#include "bacnet/cov/cov.h"
#include "bacnet/util/text_prefix.h"

namespace bacnet {

// Widens the value to the codec's 64-bit unsigned, written in its shortest form: a process id of 5
// takes one content octet, and 300 takes two.
void encode_context_unsigned(Octets& out, uint8_t tag, uint32_t value) {
    codec::encode_context_unsigned(out, tag, value);
}

void encode_context_object_id(Octets& out, uint8_t tag, const codec::ObjectId& id) {
    // Encoding into a scratch buffer means a failed identifier appends nothing to `out`.
    Octets field;
    if (codec::encode_context_object_id(field, tag, id).ok()) out.insert(out.end(), field.begin(), field.end());
}

BResult<Octets> encode_subscribe_cov(uint8_t invoke_id, uint32_t subscriber_process_id, std::string_view object_type,
                                     uint32_t object_instance, std::optional<bool> issue_confirmed,
                                     std::optional<uint32_t> lifetime) {
    auto type = parse_object_type(object_type);
    if (!type) return fail(BacnetError::invalid_config("Unknown object type: " + text_prefix(object_type)));
    // The identifier has 22 bits for the instance: a larger one would subscribe
    // to some other object, or to none, without a word.
    if (auto bad = check_object_instance(object_instance)) return fail(std::move(*bad));
    // Fields go in tag order 0 to 3. A request that leaves out both 2 and 3 is a cancellation.
    Octets service;
    bacnet::encode_context_unsigned(service, 0, subscriber_process_id);
    // Type and instance share one identifier: the type takes the top 10 bits and the instance the
    // low 22.
    bacnet::encode_context_object_id(service, 1, codec::ObjectId{static_cast<uint16_t>(type->number()), object_instance});
    if (issue_confirmed) codec::encode_context_boolean(service, 2, *issue_confirmed);
    if (lifetime) bacnet::encode_context_unsigned(service, 3, *lifetime);
    // Wraps the service octets in a confirmed request with the given invoke id and frames them as
    // a whole datagram. A codec failure becomes a protocol error carrying the codec's text.
    auto datagram = codec::confirmed_request_datagram(invoke_id, codec::service::kSubscribeCov, service);
    if (!datagram) return fail(BacnetError::protocol_error(codec::codec_error_text(datagram.error())));
    return std::move(datagram).value();
}

BResult<Octets> build_cov_subscribe(uint8_t invoke_id, uint32_t subscriber_process_id, std::string_view object_type,
                                    uint32_t object_instance, bool confirmed, uint32_t lifetime) {
    // A lifetime of 0 is left out, while issue-confirmed is always sent, so this is always a
    // subscription and never a cancellation.
    return encode_subscribe_cov(invoke_id, subscriber_process_id, object_type, object_instance, confirmed,
                                lifetime != 0 ? std::optional<uint32_t>(lifetime) : std::nullopt);
}

BResult<Octets> build_cov_cancel(uint8_t invoke_id, uint32_t subscriber_process_id, std::string_view object_type,
                                 uint32_t object_instance) {
    // Leaving out both optional fields is what marks the request as a cancellation.
    return encode_subscribe_cov(invoke_id, subscriber_process_id, object_type, object_instance, std::nullopt, std::nullopt);
}

// The acknowledgement repeats the service choice of the notification it answers.
Octets cov_notification_ack(uint8_t invoke_id) {
    Octets apdu;
    codec::encode_simple_ack(apdu, invoke_id, codec::service::kConfirmedCovNotification);
    // An APDU of three octets always fits a datagram.
    return codec::frame_datagram(codec::Npdu{}, apdu).value();
}

}  // namespace bacnet
