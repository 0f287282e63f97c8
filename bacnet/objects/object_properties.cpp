/*
 * Turns a ReadPropertyMultiple answer into ObjectProperties records for display, and runs the
 * object inspector's blocking read. read_object_properties_blocking sends the request through
 * read_property_list, then rejects the answer if it names another object or if its first object is
 * refused in every property. Only then does build_object_properties convert each result. Each
 * result becomes a PropertyEntry, and a few well-known properties are also copied into named
 * fields. property_result_text and units_text supply the display strings these steps use.
 */
#include "bacnet/objects/object_properties.h"

#include <variant>

#include "bacnet/client/answer_match.h"
#include "bacnet/client/refusal.h"
#include "bacnet/codec/display.h"
#include "bacnet/codec/units.h"
#include "bacnet/objects/device_link.h"

namespace bacnet {

namespace property = codec::property;

// An error result shows its class and code instead of values, even if the result also carries
// values.
std::string property_result_text(const codec::PropertyResult& result) {
    if (result.error) return codec::error_result_text(result.error->first, result.error->second);
    return codec::result_text(result.values);
}

// An unknown units number still gets a name from the fallback but never a symbol.
UnitsText units_text(uint32_t units_number) {
    if (auto name = codec::unit_name(units_number)) {
        UnitsText out{title_case_words(*name), std::nullopt};
        if (auto symbol = codec::unit_symbol(units_number)) out.symbol = std::string(*symbol);
        return out;
    }
    return UnitsText{codec::unit_fallback_name(units_number), std::nullopt};
}

// Every property result is kept in properties in answer order, errors included, so the inspector
// can list what failed as well as what was read.
std::vector<ObjectProperties> build_object_properties(const std::vector<codec::ReadAccessResult>& answer) {
    std::vector<ObjectProperties> out;
    out.reserve(answer.size());
    for (const auto& access : answer) {
        ObjectProperties props;
        props.object_type = object_type_name(BacnetObjectType::from_number(access.object.type));
        props.object_instance = access.object.instance;
        props.properties.reserve(access.results.size());
        for (const auto& result : access.results) {
            PropertyEntry entry;
            entry.property_identifier = result.property;
            entry.property_name = property_id_name(result.property);
            entry.raw_value = property_result_text(result);
            // An error has no value to convert, so the entry holds Null while raw_value keeps the
            // error text.
            entry.value = result.error ? BacnetValue(bv::Null{}) : convert_property_value(result.values);
            switch (result.property) {
                case property::ObjectName: props.object_name = entry.raw_value; break;
                case property::Description: props.description = entry.raw_value; break;
                case property::PresentValue: props.present_value = entry.raw_value; break;
                case property::StatusFlags: props.status_flags = entry.raw_value; break;
                case property::Reliability: props.reliability = entry.raw_value; break;
                case property::OutOfService: {
                    // The flag is set only when the first value is a Boolean; an error, no value
                    // or another type leaves it unset.
                    const auto* b = result.error || result.values.empty()
                                        ? nullptr
                                        : std::get_if<codec::Boolean>(&result.values.front());
                    props.out_of_service = b ? std::optional<bool>(b->value) : std::nullopt;
                    break;
                }
                // Units read as an Enum show by name: for example, a units number with a known
                // name and symbol fills units, units_symbol and the entry's raw_value with that
                // name instead of the number.
                case property::Units: {
                    const auto* e = std::get_if<bv::Enum>(&entry.value);
                    if (e) {
                        UnitsText units = units_text(e->value);
                        props.units = units.name;
                        props.units_symbol = units.symbol;
                        entry.raw_value = units.name;
                    } else {
                        // Any other result, an error among them, shows its raw text, and the
                        // symbol is cleared so it cannot describe another value.
                        props.units = entry.raw_value;
                        props.units_symbol.reset();
                    }
                    break;
                }
                default: break;
            }
            props.properties.push_back(std::move(entry));
        }
        out.push_back(std::move(props));
    }
    return out;
}

// An empty result list counts as no refusal, and a single result without an error means the object
// exists.
std::optional<BacnetError> whole_object_refused(const codec::ReadAccessResult& access) {
    if (access.results.empty()) return std::nullopt;
    for (const auto& result : access.results) {
        if (!result.error) return std::nullopt;
    }
    // Only the first error is used; the others are taken to say the same.
    const auto& [error_class, code] = *access.results.front().error;
    return refusal_error(Refusal{Refusal::Pdu::Error, error_class, code});
}

codec::CodecResult<std::vector<uint8_t>> object_properties_request(BacnetObjectType type, uint32_t instance) {
    return property_list_request(codec::ObjectId{static_cast<uint16_t>(type.number()), instance}, kObjectPropertyList);
}

BResult<std::vector<ObjectProperties>> read_object_properties_blocking(BacnetObjectType type,
                                                                       const net::SocketAddress& device,
                                                                       uint32_t instance, DeviceServices* services,
                                                                       net::UdpSocket* socket) {
    const codec::ObjectId object{static_cast<uint16_t>(type.number()), instance};
    auto ack = read_property_list(device, object, kObjectPropertyList, services, socket);
    if (!ack.ok()) return fail(std::move(ack).error());
    // Another object's properties are not this one's, wherever they stand.
    if (auto other = other_object_in(object, *ack)) return fail(std::move(*other));
    // The front end shows the first object; a refusal of it whole is the
    // device's answer that there is no such object to show.
    if (!ack->empty()) {
        // Only the first access result is checked, because it is the one the front end shows.
        if (auto refused = whole_object_refused(ack->front())) return fail(std::move(*refused));
    }
    return build_object_properties(*ack);
}

}  // namespace bacnet
