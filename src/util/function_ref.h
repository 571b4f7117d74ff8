#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarv {

template <class Signature>
class FunctionRef;

/// A callable that a function calls only while it runs. Unlike std::function it copies nothing and allocates nothing,
/// whatever the callable holds; the caller keeps the callable alive for the call.
template <class Result, class... Arguments>
class FunctionRef<Result(Arguments...)> {
public:
    /// Implicit, so that a lambda passes as it is.
    template <class Callable>
    FunctionRef(Callable&& callable) requires(!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef> &&
                                              std::is_invocable_r_v<Result, Callable&, Arguments...>)
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* callable, Arguments... arguments) -> Result {
              return std::invoke(*static_cast<std::remove_reference_t<Callable>*>(callable),
                                 std::forward<Arguments>(arguments)...);
          }) {}

    Result operator()(Arguments... arguments) const { return call_(callable_, std::forward<Arguments>(arguments)...); }

private:
    void* callable_;
    Result (*call_)(void*, Arguments...);
};

}  // namespace tarv
