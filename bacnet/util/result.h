// A value or an error, without exceptions: every fallible operation of the
// library returns one of these.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

namespace bacnet {

// Tags an error so that Result's constructor can tell it from a value, even when T and E are the
// same type.
template <class E>
struct Failure {
    E error;
};

// The type decays, so fail(err) copies an lvalue and fail(std::move(err)) moves it. A string
// literal gives Failure<const char*>, which any Result whose E can be built from it accepts.
template <class E>
Failure<std::decay_t<E>> fail(E&& e) {
    return Failure<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(const T& v) : data_(std::in_place_index<0>, v) {}
    Result(T&& v) : data_(std::in_place_index<0>, std::move(v)) {}
    template <class G>
        requires std::is_constructible_v<E, G>
    Result(Failure<G> f) : data_(std::in_place_index<1>, std::move(f.error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(data_); }
    const T& value() const& { assert(ok()); return std::get<0>(data_); }
    // On an rvalue Result these move the value or error out, as std::move(answer).error() does in
    // the trend fetches.
    T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!ok()); return std::get<1>(data_); }
    const E& error() const& { assert(!ok()); return std::get<1>(data_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(data_)); }

    // Returns a copy of the value on success, else the fallback; unlike value() it never asserts.
    T value_or(T fallback) const { return ok() ? std::get<0>(data_) : std::move(fallback); }

private:
    std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    // A default-constructed Result<void> is a success; only a Failure stores anything.
    Result() = default;
    template <class G>
        requires std::is_constructible_v<E, G>
    Result(Failure<G> f) : error_(std::in_place, std::move(f.error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    E& error() & { assert(!ok()); return *error_; }
    const E& error() const& { assert(!ok()); return *error_; }

private:
    std::optional<E> error_;
};

}  // namespace bacnet
