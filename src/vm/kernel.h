#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace tarv {

/// As the argument of a kernel: a single-byte string's field with nothing stale behind its NUL. A string_view is the
/// field as it is.
struct CleanField : std::string_view {};

/// What a kernel gives that is a text: a single-byte text of at most `kRoom` bytes, which it writes into `bytes`. The
/// fast tier reads `text` as a part of the string it joins.
struct KernelText {
    static constexpr size_t kRoom = 16;
    std::string_view text;
    std::array<char, kRoom> bytes;
};

/// Where a kernel of a text writes it.
using TextRoom = std::span<char, KernelText::kRoom>;

/// What a built-in comes to for no argument, or for one or two of certain types, when it has no effect and cannot fail.
/// The fast tier calls this in place of the built-in, with no stack in between. One without arguments reads the state
/// of the current process, as the built-in would.
struct Kernel {
    enum class Value : uint8_t { kLong, kDouble, kField, kCleanField, kText };
    /// A function that the fast tier knows, and computes itself with no call.
    enum class Known : uint8_t { kNone, kSquareRoot };

    void (*call)(void* result, const void* first, const void* second);
    Value result;
    uint8_t argc;
    std::array<Value, 2> arguments;
    Known known = Known::kNone;
};

namespace detail {

template <class Type>
constexpr Kernel::Value kValueOf = std::is_same_v<Type, int32_t>      ? Kernel::Value::kLong
                                   : std::is_same_v<Type, double>     ? Kernel::Value::kDouble
                                   : std::is_same_v<Type, CleanField> ? Kernel::Value::kCleanField
                                                                      : Kernel::Value::kField;

template <class Type>
Type value_at(const void* address) {
    using Stored = std::conditional_t<std::is_arithmetic_v<Type>, Type, std::string_view>;
    return Type{*static_cast<const Stored*>(address)};
}

template <auto kFunction, class Result, class First, class... Second>
constexpr Kernel kernel_of(Result (*)(First, Second...)) {
    static_assert(std::is_same_v<Result, int32_t> || std::is_same_v<Result, double>);
    const auto call = [](void* result, const void* first, [[maybe_unused]] const void* second) {
        *static_cast<Result*>(result) = kFunction(value_at<First>(first), value_at<Second>(second)...);
    };
    return {call, kValueOf<Result>, 1 + sizeof...(Second), {kValueOf<First>, kValueOf<Second>...}};
}

/// A kernel that gives a text, from a number of its own type only: a number's text is that of its type.
template <auto kFunction, class First>
constexpr Kernel kernel_of(std::string_view (*)(First, TextRoom)) {
    static_assert(std::is_same_v<First, int32_t> || std::is_same_v<First, double>);
    const auto call = [](void* result, const void* first, const void*) {
        auto& out = *static_cast<KernelText*>(result);
        out.text = kFunction(value_at<First>(first), out.bytes);
    };
    return {call, Kernel::Value::kText, 1, {kValueOf<First>}};
}

template <auto kFunction, class Result>
constexpr Kernel kernel_of(Result (*)()) {
    static_assert(std::is_same_v<Result, int32_t> || std::is_same_v<Result, double>);
    const auto call = [](void* result, const void*, const void*) { *static_cast<Result*>(result) = kFunction(); };
    return {call, kValueOf<Result>, 0, {}};
}

}  // namespace detail

/// The kernels that are these plain functions. A number is converted when none of them takes its type, but for one
/// that gives a text.
template <auto... kFunctions>
inline constexpr Kernel kKernels[] = {detail::kernel_of<kFunctions>(kFunctions)...};

/// The one kernel of a function that the fast tier knows as `kKnown`.
template <auto kFunction, Kernel::Known kKnown>
inline constexpr Kernel kKnownKernel[] = {[] {
    Kernel kernel = detail::kernel_of<kFunction>(kFunction);
    kernel.known = kKnown;
    return kernel;
}()};

}  // namespace tarv
