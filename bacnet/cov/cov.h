// COV (change-of-value) requests and notifications for the COV listener: the
// whole datagram of a SubscribeCOV (a subscription or its cancellation), the
// recognition and decoding of a received COV notification, and the Simple-ACK
// that answers a confirmed one. The module sends nothing itself and keeps no
// state: the invoke ids come from the socket the caller sends on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bacnet/model/error.h"
#include "bacnet/util/octets.h"
#include "bacnet/codec/types.h"
#include "bacnet/cov/records.h"

namespace bacnet {

// A subscription: issue-confirmed as given, the lifetime only when it is not 0.
BResult<Octets> build_cov_subscribe(uint8_t invoke_id, uint32_t subscriber_process_id, std::string_view object_type,
                                    uint32_t object_instance, bool confirmed, uint32_t lifetime);

// A cancellation: neither issue-confirmed nor lifetime.
BResult<Octets> build_cov_cancel(uint8_t invoke_id, uint32_t subscriber_process_id, std::string_view object_type,
                                 uint32_t object_instance);

// The whole BACnet/IP datagram of a SubscribeCOV with the given invoke id.
// Fails with InvalidConfig for a type name `parse_object_type` does not know
// ("Unknown object type: " and the name) and for an instance above 4194303
// ("Object instance out of range: " and the instance).
BResult<Octets> encode_subscribe_cov(uint8_t invoke_id, uint32_t subscriber_process_id, std::string_view object_type,
                                     uint32_t object_instance, std::optional<bool> issue_confirmed,
                                     std::optional<uint32_t> lifetime);

// One context-tagged field, appended through the codec: an unsigned in its
// shortest form, and an object identifier (nothing is appended when the
// codec cannot encode it).
void encode_context_unsigned(Octets& out, uint8_t tag, uint32_t value);
void encode_context_object_id(Octets& out, uint8_t tag, const codec::ObjectId& id);

// A datagram recognised as a COV notification. `confirmed_invoke_id` is set
// for a ConfirmedCOVNotification, which the receiver answers with a Simple-ACK.
struct ReceivedCovNotification {
    CovNotification notification;
    std::optional<uint8_t> confirmed_invoke_id;
};

// A received datagram as a COV notification (confirmed or unconfirmed), or
// none when it is not one or breaks a rule of the encoding.
std::optional<ReceivedCovNotification> recognise_cov_notification(std::span<const uint8_t> datagram);
std::optional<CovNotification> parse_cov_notification(std::span<const uint8_t> datagram);

// The service data of a notification, from the subscriber process identifier
// on. `timestamp` is the system clock at decoding, in ms since 1970.
std::optional<CovNotification> decode_cov_notification(std::span<const uint8_t> service_data);

// The Simple-ACK datagram that answers a ConfirmedCOVNotification:
// 81 0A 00 09 01 00 20 <invoke id> 01.
Octets cov_notification_ack(uint8_t invoke_id);

}  // namespace bacnet
