/*
 * Checks that an answer names what was asked before it is used. same_object is the one test of
 * identity, with the Device wildcard; object_text and property_text build the names that
 * answer_for_other_text joins into failure texts. read_property_mismatch applies the test to one
 * ReadProperty answer, pair_with_request matches ReadPropertyMultiple results to the references
 * asked for by what they name rather than where they stand, and other_object_in refuses an answer
 * that holds another object.
 */
#include "bacnet/client/answer_match.h"

#include "bacnet/codec/identifiers.h"
#include "bacnet/codec/object_types.h"
#include "bacnet/codec/properties.h"

namespace bacnet {

namespace {

// Takes the standard property name when the codec has one, else the number ("property 85"); an
// index is added in brackets, so index 3 gives "object-list[3]".
std::string property_text(uint32_t property, std::optional<uint32_t> index) {
    auto name = codec::property_standard_name(property);
    std::string text = name ? std::string(*name) : "property " + std::to_string(property);
    if (index) text += "[" + std::to_string(*index) + "]";
    return text;
}

}  // namespace

bool same_object(const codec::ObjectId& asked, const codec::ObjectId& named) {
    if (asked == named) return true;
    // The match is one-way: an asked Device 4194303 accepts any Device in the answer, but an
    // answer naming 4194303 does not match an asked Device with another instance.
    return asked.type == codec::object_type::Device && asked.instance == codec::kMaxInstance &&
           named.type == codec::object_type::Device;
}

std::string object_text(const codec::ObjectId& id) {
    auto name = codec::object_type_standard_name(id.type);
    return (name ? std::string(*name) : "object type " + std::to_string(id.type)) + " " + std::to_string(id.instance);
}

std::string answer_for_other_text(const codec::ObjectId& asked_object, uint32_t asked_property,
                                  std::optional<uint32_t> asked_index, const codec::ObjectId& named_object,
                                  uint32_t named_property, std::optional<uint32_t> named_index) {
    if (!same_object(asked_object, named_object)) {
        return "Answer for " + object_text(named_object) + ", not " + object_text(asked_object);
    }
    return "Answer for " + object_text(named_object) + " " + property_text(named_property, named_index) + ", not " +
           object_text(asked_object) + " " + property_text(asked_property, asked_index);
}

std::optional<BacnetError> read_property_mismatch(const codec::ReadPropertyRequest& asked,
                                                  const codec::ReadPropertyAck& got) {
    if (same_object(asked.object, got.object) && asked.property == got.property &&
        asked.array_index == got.array_index) {
        return std::nullopt;
    }
    return BacnetError::read_failed(answer_for_other_text(asked.object, asked.property, asked.array_index,
                                                          got.object, got.property, got.array_index));
}

std::vector<PropertyAnswer> pair_with_request(std::span<const codec::ReadAccessSpec> asked,
                                              const std::vector<codec::ReadAccessResult>& answer) {
    // Every property result of the answer is flattened with its object; taken marks a result
    // already given to a reference, so no result serves two.
    struct Given {
        const codec::ObjectId* object;
        const codec::PropertyResult* result;
        bool taken = false;
    };
    std::vector<Given> given;
    for (const auto& access : answer) {
        for (const auto& result : access.results) given.push_back({&access.object, &result});
    }
    struct Wanted {
        const codec::ObjectId* object;
        const codec::PropertyReference* reference;
    };
    std::vector<Wanted> wanted;
    for (const auto& access : asked) {
        for (const auto& reference : access.properties) wanted.push_back({&access.object, &reference});
    }
    // A result answers a reference only when object (with the wildcard), property and array index
    // all agree; a missing index matches only a missing index.
    auto is_answer_to = [](const Given& g, const Wanted& w) {
        return same_object(*w.object, *g.object) && g.result->property == w.reference->property &&
               g.result->array_index == w.reference->array_index;
    };
    std::vector<PropertyAnswer> out(wanted.size());
    // Most devices answer in request order: the result in the same place is
    // tried first, then all the others.
    for (size_t i = 0; i < wanted.size(); ++i) {
        auto take = [&](Given& g) {
            if (g.taken || !is_answer_to(g, wanted[i])) return false;
            g.taken = true;
            out[i].result = g.result;
            return true;
        };
        // Example: asked A, B, C and answered A, C, B: reference 0 takes given 0 at once; for
        // reference 1, given 1 (C) fails, so the scan takes given 2 (B); reference 2 then takes
        // given 1.
        if (i < given.size() && take(given[i])) continue;
        for (auto& g : given) {
            if (take(g)) break;
        }
    }
    // A second pass over references still without a result: when the result in the same place was
    // taken by no reference, the device put it there instead, and its text says why; when another
    // reference took it, or the answer is shorter, other stays empty.
    for (size_t i = 0; i < wanted.size() && i < given.size(); ++i) {
        if (out[i].result || given[i].taken) continue;
        const Wanted& w = wanted[i];
        const Given& g = given[i];
        out[i].other = answer_for_other_text(*w.object, w.reference->property, w.reference->array_index, *g.object,
                                             g.result->property, g.result->array_index);
    }
    return out;
}

std::optional<BacnetError> other_object_in(const codec::ObjectId& asked,
                                           const std::vector<codec::ReadAccessResult>& answer) {
    // Every read-access result is checked and the first foreign object is reported; an empty
    // answer gives no error.
    for (const auto& access : answer) {
        if (!same_object(asked, access.object)) {
            return BacnetError::read_failed("Answer for " + object_text(access.object) + ", not " +
                                            object_text(asked));
        }
    }
    return std::nullopt;
}

}  // namespace bacnet
