#pragma once
// The state of an asynchronous provider: loading, data or error. A reload
// keeps the previous data (and error) visible while the new load runs, so a
// view can keep showing the old value with a spinner.

#include "core/async.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace norva {

template<typename T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(true, std::nullopt, nullptr); }
    static AsyncValue data(T value) { return AsyncValue(false, std::move(value), nullptr); }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(false, std::move(previous), std::move(error));
    }

    // Loading again, keeping whatever this value showed.
    AsyncValue reloading() const { return AsyncValue(true, m_value, m_error); }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }
    // True while reloading with a previous value or error still shown.
    bool isReloading() const { return m_loading && (hasValue() || hasError()); }

    // The data; rethrows the error when there is none, throws when still loading.
    const T &value() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("AsyncValue has no value yet");
    }
    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    std::exception_ptr errorPtr() const { return m_error; }
    QString errorText() const { return m_error ? describeException(m_error) : QString(); }

private:
    AsyncValue(bool loading, std::optional<T> value, std::exception_ptr error)
        : m_loading(loading), m_value(std::move(value)), m_error(std::move(error))
    {
    }

    bool m_loading = true;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

} // namespace norva
