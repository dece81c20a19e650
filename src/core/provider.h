#pragma once
// The provider container: one place that owns the client's long-lived values.
//
// A provider is a named, typed, usually static declaration with a factory:
//
//     const Provider<bool> profileUnavailableProvider("profileUnavailableProvider", [](Ref ref) {
//         return profileUnavailableFrom(ref.watch(subscriptionProfileProvider));
//     });
//
// The container creates each value on first read and keeps it for its own
// lifetime. Inside a factory, `ref.watch(p)` records a dependency: when `p`
// changes, the dependant is rebuilt. `ref.read(p)` is a plain read (enough
// for a value that never changes), `ref.listen(p, f)` calls `f` on every
// change until the dependant is rebuilt.
//
// Three kinds:
//  - Provider<T>: a value of type T (copied on read; use shared_ptr for objects).
//  - NotifierProvider<N>: a QObject notifier; any NOTIFY signal of its
//    properties counts as a change. Read gives N*.
//  - FutureProvider<T>: an asynchronous value, read as AsyncValue<T>; a reload
//    keeps the previous data while it runs. `awaitFuture(container, p)` awaits it.
//
// Overrides are handed to the constructor, so they are in place before any
// read. Everything runs on the one event loop; there are no locks.

#include "core/async.h"
#include "core/async_value.h"

#include <QCoro/QCoroTask>

#include <QObject>

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace norva {

class ProviderContainer;
class ProviderBase;
class Ref;

// A provider that must be given a value by main() was read without one, or
// the container was used the wrong way (a cycle, a stale reference).
class ProviderStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline constexpr const char *kMustOverrideMessage = "Provider must be overridden in main()";

namespace detail {

struct Element {
    const ProviderBase *provider = nullptr;
    std::shared_ptr<void> value;   // what the provider holds; null until built
    std::shared_ptr<void> pending; // an async provider's running load
    std::vector<Element *> dependencies;
    std::set<Element *> dependants;
    std::vector<std::function<void()>> disposers;
    std::map<std::uint64_t, std::function<void()>> listeners;
    std::unique_ptr<QObject> relay; // forwards a notifier's NOTIFY signals
    std::uint64_t generation = 0;
    bool building = false;
    bool dirty = false;
};

using BuildFunction = std::function<bool(Element &, Ref)>;

} // namespace detail

// An override replaces a provider's factory in one container.
struct Override {
    const ProviderBase *provider = nullptr;
    detail::BuildFunction build;
};

// Ends a listen() when destroyed or closed.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void close();

private:
    friend class ProviderContainer;
    std::function<void()> m_close;
};

class ProviderBase {
public:
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    const char *name() const { return m_name; }

protected:
    explicit ProviderBase(const char *name) : m_name(name) {}
    ~ProviderBase() = default;

private:
    friend class ProviderContainer;
    // Builds the element's value; returns whether it differs from the old one.
    virtual bool build(detail::Element &element, Ref ref) const = 0;
    const char *m_name;
};

// What a factory gets: watch, read and listen on behalf of the provider it builds.
class Ref {
public:
    template<typename P>
    auto watch(const P &provider) const;
    template<typename P>
    auto read(const P &provider) const;
    template<typename P, typename F>
    void listen(const P &provider, F onChange) const;
    void onDispose(std::function<void()> callback) const;
    void invalidateSelf() const;
    ProviderContainer &container() const;

private:
    friend class ProviderContainer;
    Ref(ProviderContainer *container, detail::Element *element, std::weak_ptr<void> alive)
        : m_container(container), m_element(element), m_generation(element->generation), m_alive(std::move(alive))
    {
    }
    void check() const;

    ProviderContainer *m_container;
    detail::Element *m_element;
    std::uint64_t m_generation;
    std::weak_ptr<void> m_alive;
};

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    template<typename P>
    auto read(const P &provider)
    {
        return provider.readFrom(ensure(provider));
    }

    // Calls `onChange(value)` on every later change of `provider` (and once now
    // when `fireImmediately`). Keeps the provider built and up to date.
    template<typename P, typename F>
    Subscription listen(const P &provider, F onChange, bool fireImmediately = false)
    {
        detail::Element &element = ensure(provider);
        const P *p = &provider;
        auto callback = [p, element = &element, onChange = std::move(onChange)]() { onChange(p->readFrom(*element)); };
        if (fireImmediately)
            callback();
        return addListener(element, std::move(callback));
    }

    // Marks the provider stale: it is rebuilt now when something follows it,
    // otherwise on its next read.
    void invalidate(const ProviderBase &provider);

    bool exists(const ProviderBase &provider) const;

    // Internals for the provider kinds.
    detail::Element &ensure(const ProviderBase &provider);
    void notifyChanged(detail::Element &element);
    std::weak_ptr<void> aliveToken() const { return m_alive; }
    // Owns the coroutines started on the container's behalf; closed first
    // when the container goes, before any provider is disposed.
    TaskScope &tasks() { return m_tasks; }

private:
    friend class Ref;
    void rebuild(detail::Element &element);
    void dispose(detail::Element &element);
    void onDependencyChanged(detail::Element &element);
    Subscription addListener(detail::Element &element, std::function<void()> callback);
    void watchFrom(detail::Element &dependant, detail::Element &dependency);

    std::unordered_map<const ProviderBase *, std::unique_ptr<detail::Element>> m_elements;
    std::vector<detail::Element *> m_creationOrder;
    std::unordered_map<const ProviderBase *, detail::BuildFunction> m_overrides;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::uint64_t m_nextListenerId = 1;
    TaskScope m_tasks;
};

// ---------------------------------------------------------------- Provider<T>

template<typename T>
class Provider : public ProviderBase {
public:
    using ReadType = T;
    using Factory = std::function<T(Ref)>;

    Provider(const char *name, Factory factory) : ProviderBase(name), m_factory(std::move(factory)) {}

    // A provider without a value of its own: reading it unoverridden throws.
    static Factory mustBeOverridden()
    {
        return [](Ref) -> T { throw ProviderStateError(kMustOverrideMessage); };
    }

    Override overrideWithValue(T value) const
    {
        return {this, [value = std::move(value)](detail::Element &e, Ref) { return store(e, T(value)); }};
    }
    Override overrideWith(Factory factory) const
    {
        return {this, [factory = std::move(factory)](detail::Element &e, Ref ref) { return store(e, factory(ref)); }};
    }

    T readFrom(detail::Element &element) const { return *static_cast<T *>(element.value.get()); }

private:
    bool build(detail::Element &element, Ref ref) const override { return store(element, m_factory(ref)); }

    static bool store(detail::Element &element, T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (element.value && *static_cast<T *>(element.value.get()) == value)
                return false;
        }
        element.value = std::make_shared<T>(std::move(value));
        return true;
    }

    Factory m_factory;
};

// -------------------------------------------------------- NotifierProvider<N>

namespace detail {
// Forwards every NOTIFY signal of `notifier` to `onChange`.
std::unique_ptr<QObject> makeChangeRelay(QObject *notifier, std::function<void()> onChange);
} // namespace detail

template<typename N>
requires std::derived_from<N, QObject>
class NotifierProvider : public ProviderBase {
public:
    using ReadType = N *;
    using Factory = std::function<std::unique_ptr<N>(Ref)>;

    NotifierProvider(const char *name, Factory factory) : ProviderBase(name), m_factory(std::move(factory)) {}

    Override overrideWith(Factory factory) const
    {
        return {this,
                [factory = std::move(factory)](detail::Element &e, Ref ref) { return store(e, factory(ref), ref); }};
    }

    N *readFrom(detail::Element &element) const { return static_cast<N *>(element.value.get()); }

private:
    bool build(detail::Element &element, Ref ref) const override { return store(element, m_factory(ref), ref); }

    static bool store(detail::Element &element, std::unique_ptr<N> notifier, Ref ref)
    {
        if (!notifier)
            throw ProviderStateError("notifier factory returned no object");
        ProviderContainer *container = &ref.container();
        std::weak_ptr<void> alive = container->aliveToken();
        detail::Element *e = &element;
        element.relay = detail::makeChangeRelay(notifier.get(), [container, alive, e]() {
            if (!alive.expired())
                container->notifyChanged(*e);
        });
        element.value = std::shared_ptr<N>(notifier.release());
        return true;
    }

    Factory m_factory;
};

// ---------------------------------------------------------- FutureProvider<T>

template<typename T>
class FutureProvider : public ProviderBase {
public:
    using ReadType = AsyncValue<T>;
    using Factory = std::function<QCoro::Task<T>(Ref)>;

    FutureProvider(const char *name, Factory factory) : ProviderBase(name), m_factory(std::move(factory)) {}

    Override overrideWithValue(T value) const
    {
        return {this, [value = std::move(value)](detail::Element &e, Ref ref) {
                    return start(e, ref, [value](Ref) -> QCoro::Task<T> { co_return T(value); });
                }};
    }
    Override overrideWith(Factory factory) const
    {
        return {this, [factory = std::move(factory)](detail::Element &e, Ref ref) { return start(e, ref, factory); }};
    }

    AsyncValue<T> readFrom(detail::Element &element) const
    {
        return *static_cast<AsyncValue<T> *>(element.value.get());
    }

    // The current load's completion (the finished one when nothing runs).
    SharedCompletion<T> completionOf(detail::Element &element) const
    {
        return *static_cast<SharedCompletion<T> *>(element.pending.get());
    }

private:
    bool build(detail::Element &element, Ref ref) const override { return start(element, ref, m_factory); }

    static bool start(detail::Element &element, Ref ref, const Factory &factory)
    {
        auto previous = element.value ? *static_cast<AsyncValue<T> *>(element.value.get()) : AsyncValue<T>::loading();
        element.value = std::make_shared<AsyncValue<T>>(element.value ? previous.reloading()
                                                                      : AsyncValue<T>::loading());
        SharedCompletion<T> completion;
        element.pending = std::make_shared<SharedCompletion<T>>(completion);
        QCoro::Task<T> task = [&]() -> QCoro::Task<T> {
            try {
                return factory(ref);
            } catch (...) {
                return rethrowLater(std::current_exception());
            }
        }();
        drive(std::move(task), completion, &ref.container(), &element, element.generation);
        return true;
    }

    static QCoro::Task<T> rethrowLater(std::exception_ptr error)
    {
        co_await std::suspend_never{};
        std::rethrow_exception(error);
    }

    static QCoro::Task<> drive(QCoro::Task<T> task, SharedCompletion<T> completion, ProviderContainer *container,
                               detail::Element *element, std::uint64_t generation)
    {
        std::weak_ptr<void> alive = container->aliveToken();
        // The load ends with TaskCancelled when the container goes, so its
        // callers are not left waiting for ever.
        QCoro::Task<T> owned = container->tasks().run(std::move(task));
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await std::move(owned));
        } catch (...) {
            error = std::current_exception();
        }
        // A newer build owns the element once its generation moved on: this
        // late result only settles the callers that awaited this load.
        const bool current = !alive.expired() && element->generation == generation;
        if (current) {
            const auto *shown = static_cast<AsyncValue<T> *>(element->value.get());
            element->value = std::make_shared<AsyncValue<T>>(
                error ? AsyncValue<T>::error(error, shown->valueOrNull() ? std::optional<T>(*shown->valueOrNull())
                                                                         : std::nullopt)
                      : AsyncValue<T>::data(*value));
        }
        if (error)
            completion.fail(error);
        else
            completion.complete(std::move(*value));
        // A load that finished while its element is still being built (it
        // never suspended) is announced by that build itself.
        if (current && !alive.expired() && element->generation == generation && !element->building)
            container->notifyChanged(*element);
    }

    Factory m_factory;
};

// Awaits an asynchronous provider's current load (starting it if needed).
template<typename T>
QCoro::Task<T> awaitFuture(ProviderContainer &container, const FutureProvider<T> &provider)
{
    auto completion = provider.completionOf(container.ensure(provider));
    co_return co_await completion.wait();
}

// ----------------------------------------------------------- Ref templates

template<typename P>
auto Ref::watch(const P &provider) const
{
    check();
    detail::Element &dependency = m_container->ensure(provider);
    m_container->watchFrom(*m_element, dependency);
    return provider.readFrom(dependency);
}

template<typename P>
auto Ref::read(const P &provider) const
{
    check();
    return m_container->read(provider);
}

template<typename P, typename F>
void Ref::listen(const P &provider, F onChange) const
{
    check();
    auto subscription = std::make_shared<Subscription>(m_container->listen(provider, std::move(onChange)));
    m_element->disposers.push_back([subscription]() { subscription->close(); });
}

} // namespace norva
