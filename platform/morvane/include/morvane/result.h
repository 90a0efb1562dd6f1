// A value, or the reason why there is none: what an operation answers when it can fail for a
// reason that the user reads (a refused SETVAR, a module that does not load, a damaged drawing).
// The reason is one line of text, ready to show.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace morvane {

// The reason on its way into a Result of any type: `return Failure{L"why"};`.
struct Failure {
    std::wstring why;
};

template <class T>
class Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.why)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; asking a failure for one throws std::bad_variant_access.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why there is no value; empty when there is one.
    const std::wstring& why() const {
        static const std::wstring none;
        return ok() ? none : std::get<1>(state_);
    }

  private:
    std::variant<T, std::wstring> state_;
};

// Done, or the reason why not.
template <>
class Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failed_(true), why_(std::move(failure.why)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::wstring& why() const { return why_; }

  private:
    bool failed_ = false;
    std::wstring why_;
};

}  // namespace morvane
