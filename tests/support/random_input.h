// Input nobody meant, for the decoders that read network answers: every cut
// of a good sample, single-octet changes of it, and bounded random octets,
// each handed over in a heap block of exactly its size so that under
// AddressSanitizer (QUARVEL_SANITIZE) any read past the end fails the test.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A copy of `bytes` in a heap block of its exact size: nothing after it is readable.
class ExactBlock {
public:
    explicit ExactBlock(std::span<const uint8_t> bytes) : block_(new uint8_t[bytes.size()]), size_(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), block_.get());
    }
    std::span<const uint8_t> bytes() const { return {block_.get(), size_}; }

private:
    std::unique_ptr<uint8_t[]> block_;
    size_t size_;
};

// Every prefix of `sample`, from empty to whole.
template <class Check>
void for_each_prefix(const Bytes& sample, Check check) {
    for (size_t n = 0; n <= sample.size(); ++n) check(Bytes(sample.begin(), sample.begin() + n));
}

// `sample` with the octet at each position in turn set to each of `values`;
// `check` gets the changed copy and the position.
template <class Check>
void for_each_changed_octet(const Bytes& sample, std::span<const uint8_t> values, Check check) {
    for (size_t i = 0; i < sample.size(); ++i) {
        for (uint8_t v : values) {
            Bytes changed = sample;
            changed[i] = v;
            check(changed, i);
        }
    }
}

// 0 to 255, in order.
inline std::array<uint8_t, 256> every_octet_value() {
    std::array<uint8_t, 256> all{};
    for (size_t v = 0; v < all.size(); ++v) all[v] = uint8_t(v);
    return all;
}

// Random inputs from a fixed seed, so that a failure repeats.
class RandomOctets {
public:
    RandomOctets(uint32_t seed, int max_length) : rng_(seed), length_(0, max_length) {}

    // 0 to max_length random octets.
    Bytes next() {
        Bytes d;
        append_noise(d);
        return d;
    }

    // One in four: the head of sample `round` (cycling through `samples`)
    // followed by noise; otherwise noise alone.
    Bytes next_spliced(std::span<const Bytes> samples, int round) {
        Bytes d;
        if (pick_(rng_) == 0) {
            const auto& s = samples[size_t(round) % samples.size()];
            d.assign(s.begin(), s.begin() + length_(rng_) % (s.size() + 1));
        }
        append_noise(d);
        return d;
    }

private:
    void append_noise(Bytes& d) {
        const int n = length_(rng_);
        for (int i = 0; i < n; ++i) d.push_back(static_cast<uint8_t>(octet_(rng_)));
    }

    std::mt19937 rng_;
    std::uniform_int_distribution<int> octet_{0, 255};
    std::uniform_int_distribution<int> length_;
    std::uniform_int_distribution<int> pick_{0, 3};
};

}  // namespace testsupport
