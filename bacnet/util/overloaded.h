// One visitor from several lambdas, for std::visit over the value variants.
#pragma once

namespace bacnet {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace bacnet
