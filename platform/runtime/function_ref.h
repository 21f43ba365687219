#pragma once
// A non-owning reference to something callable: two pointers, no allocation, no copy of the
// callable. It refers to the callable it was made from, which must outlive every call; a lambda
// written in the same statement as the call (a statement of a procedure body handed to
// TrapRunner::run) lives exactly long enough. A lambda without captures and a function pointer
// are kept as the function itself, so those may be stored and called later.
//
// An empty reference (made from nullptr, a null function pointer or an empty std::function)
// tests false and must not be called.

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vb {

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
    using Function = R (*)(Args...);

public:
    FunctionRef() noexcept = default;
    FunctionRef(std::nullptr_t) noexcept {}

    template <typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, FunctionRef> &&
                 std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F&& callable) noexcept  // NOLINT(google-explicit-constructor): a statement's body
    {
        using Callable = std::remove_reference_t<F>;
        if constexpr (std::is_convertible_v<F, Function>) {
            // A function or a lambda without captures: kept by value, no object to outlive.
            const Function function = callable;
            if (function == nullptr) return;
            m_target.function = function;
            m_invoke = [](Target target, Args... args) -> R {
                return target.function(std::forward<Args>(args)...);
            };
        } else {
            if constexpr (std::is_constructible_v<bool, const Callable&>) {
                if (!static_cast<bool>(callable)) return;  // an empty std::function
            }
            m_target.object = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
            m_invoke = [](Target target, Args... args) -> R {
                return std::invoke(*static_cast<Callable*>(target.object), std::forward<Args>(args)...);
            };
        }
    }

    R operator()(Args... args) const { return m_invoke(m_target, std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return m_invoke != nullptr; }

private:
    union Target {
        void* object;
        Function function;
    };

    Target m_target{nullptr};
    R (*m_invoke)(Target, Args...) = nullptr;
};

}  // namespace vb
