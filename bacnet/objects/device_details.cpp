/*
 * Turns a Device object's ReadPropertyMultiple answer into DeviceDetails. text_field and
 * number_field map a property number to the optional field it fills. build_device_details walks
 * the answer and stores each result's text or number there. inspect_device_blocking runs the read,
 * rejects an answer about another object, then builds. device_details_request encodes the same
 * request.
 */
#include "bacnet/objects/device_details.h"

#include <variant>

#include "bacnet/client/answer_match.h"
#include "bacnet/objects/device_link.h"
#include "bacnet/objects/object_properties.h"

namespace bacnet {

namespace {

namespace property = codec::property;

// Null for a property without a text field, which build_device_details then tries as a number.
std::optional<std::string>* text_field(DeviceDetails& d, uint32_t number) {
    switch (number) {
        case property::ObjectName: return &d.object_name;
        case property::VendorName: return &d.vendor_name;
        case property::ModelName: return &d.model_name;
        case property::FirmwareRevision: return &d.firmware_revision;
        case property::ApplicationSoftwareVersion: return &d.application_software_version;
        case property::Description: return &d.description;
        case property::Location: return &d.location;
        case property::ProtocolServicesSupported: return &d.services_supported;
        case property::ProtocolObjectTypesSupported: return &d.object_types_supported;
        case property::SystemStatus: return &d.system_status;
        case property::SegmentationSupported: return &d.segmentation_supported;
        case property::LocalTime: return &d.local_time;
        case property::LocalDate: return &d.local_date;
        default: return nullptr;
    }
}

// Null when the property has no number field either, and build_device_details then skips the
// result.
std::optional<uint32_t>* number_field(DeviceDetails& d, uint32_t number) {
    switch (number) {
        case property::VendorIdentifier: return &d.vendor_id;
        case property::ProtocolVersion: return &d.protocol_version;
        case property::ProtocolRevision: return &d.protocol_revision;
        case property::MaxApduLengthAccepted: return &d.max_apdu_length;
        case property::ApduTimeout: return &d.apdu_timeout;
        case property::NumberOfApduRetries: return &d.number_of_apdu_retries;
        case property::DatabaseRevision: return &d.database_revision;
        default: return nullptr;
    }
}

}  // namespace

uint32_t saturating_u32(float value) {
    // Compared in double, where 4294967295 is exact; a float-to-integer
    // conversion outside the target's range would be undefined.
    const double v = value;
    // -2.5, 0 and NaN fail v > 0 (every comparison with NaN is false) and give 0; 3.9 gives 3; 5e9
    // gives 4294967295.
    if (!(v > 0)) return 0;  // negative, zero and not-a-number
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(v);
}

std::optional<uint32_t> device_number(const codec::PropertyResult& result) {
    // Only the first value counts. An error result gives none, and build_device_details stores
    // that, emptying the field.
    if (result.error || result.values.empty()) return std::nullopt;
    const auto& first = result.values.front();
    if (const auto* r = std::get_if<codec::Real>(&first)) return saturating_u32(r->value);
    if (const auto* u = std::get_if<codec::Unsigned>(&first)) return static_cast<uint32_t>(u->value);
    if (const auto* s = std::get_if<codec::Signed>(&first)) {
        // Through uint64_t only the low 32 bits are kept: -1 gives 4294967295.
        return static_cast<uint32_t>(static_cast<uint64_t>(s->value));
    }
    if (const auto* e = std::get_if<codec::Enumerated>(&first)) return e->value;
    return std::nullopt;
}

DeviceDetails build_device_details(uint32_t device_instance, const std::vector<codec::ReadAccessResult>& answer) {
    DeviceDetails d;
    // Set from the argument, never from the object id in the answer.
    d.device_instance = device_instance;
    for (const auto& access : answer) {
        for (const auto& result : access.results) {
            // A property answered twice keeps its later result; a property in neither table is
            // ignored.
            if (auto* text = text_field(d, result.property)) {
                *text = property_result_text(result);
            } else if (auto* number = number_field(d, result.property)) {
                *number = device_number(result);
            }
        }
    }
    return d;
}

codec::CodecResult<std::vector<uint8_t>> device_details_request(uint32_t device_instance) {
    // The Device object of the connected instance with the twenty properties in list order.
    return property_list_request(codec::ObjectId{codec::object_type::Device, device_instance}, kDevicePropertyList);
}

BResult<DeviceDetails> inspect_device_blocking(const net::SocketAddress& device, uint32_t device_instance,
                                               DeviceServices* services, net::UdpSocket* socket) {
    auto ack = read_property_list(device, codec::ObjectId{codec::object_type::Device, device_instance},
                                  kDevicePropertyList, services, socket);
    // An error of the read passes through unchanged.
    if (!ack.ok()) return fail(std::move(ack).error());
    // Checked before building, so details are never built from another object's answer.
    if (auto other = other_object_in({codec::object_type::Device, device_instance}, *ack)) return fail(std::move(*other));
    return build_device_details(device_instance, *ack);
}

}  // namespace bacnet
