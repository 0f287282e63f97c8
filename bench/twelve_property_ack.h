// The service data of the answer to the object inspector's twelve-property
// read: a ReadPropertyMultiple-ACK for analog-input 1 as a device sends it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bacnet/codec/read_property_multiple.h"

namespace benchsupport {

// Builds the answer anew on each call and returns its encoded octets in a new vector.
inline std::vector<uint8_t> twelve_property_ack() {
    using namespace bacnet::codec;
    // One result for the object with type 0 and instance 1, holding twelve property entries. Each
    // entry leaves its second and fourth members empty and carries one value: character strings,
    // reals, a bit string, enumerations, a Boolean and an unsigned.
    std::vector<ReadAccessResult> results{{ObjectId{0, 1},
                                           {
                                               {77, {}, {CharacterString{0, "AHU-1 Supply Air Temperature"}}, {}},
                                               {28, {}, {CharacterString{0, "Supply air after the cooling coil"}}, {}},
                                               {85, {}, {Real{21.5f}}, {}},
                                               {111, {}, {BitString{4, {0x00}}}, {}},
                                               {117, {}, {Enumerated{62}}, {}},
                                               {103, {}, {Enumerated{0}}, {}},
                                               {81, {}, {Boolean{false}}, {}},
                                               {36, {}, {Enumerated{0}}, {}},
                                               {17, {}, {Unsigned{1}}, {}},
                                               {45, {}, {Real{28.0f}}, {}},
                                               {59, {}, {Real{12.0f}}, {}},
                                               {22, {}, {Real{0.5f}}, {}},
                                           }}};
    std::vector<uint8_t> out;
    // A failed encoding prints a message and aborts rather than returning a partial buffer, so a
    // benchmark never runs on an answer the encoder refused.
    if (!encode_read_property_multiple_ack(results, out).ok()) {
        std::fprintf(stderr, "cannot encode the benchmark's answer\n");
        std::abort();
    }
    return out;
}

}  // namespace benchsupport
