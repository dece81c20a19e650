/*
 * Runs a graph of lazily built values. A read goes through ensure(), which builds an element that
 * has no value or is dirty; rebuild() tears down the old build's hooks, calls the factory or its
 * override, and announces a changed value. notifyChanged() then calls the element's listeners and
 * passes the change to its dependants, which rebuild at once if something follows them and
 * otherwise only turn dirty. Ref, Subscription and the change relay hold raw pointers into the
 * container, so each tests the weak alive token before following them.
 */
#include "core/provider.h"

#include "core/core_logging.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>

namespace norva {

// ------------------------------------------------------------- Subscription

Subscription::Subscription(Subscription &&other) noexcept : m_close(std::exchange(other.m_close, {})) {}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // The listener held so far is ended first; overwriting m_close alone would leave it
        // registered with nothing able to remove it.
        close();
        m_close = std::exchange(other.m_close, {});
    }
    return *this;
}

Subscription::~Subscription()
{
    close();
}

void Subscription::close()
{
    // Emptying m_close before the call makes a second close() do nothing, even one made from
    // inside the callback.
    if (auto close = std::exchange(m_close, {}))
        close();
}

// ---------------------------------------------------------------------- Ref

void Ref::check() const
{
    if (m_alive.expired())
        throw ProviderStateError("provider reference used after its container was destroyed");
    // Each rebuild raises the element's generation, so a Ref made for build 3 throws once build 4
    // has begun. The alive test has to come first, because the element is freed with the
    // container.
    if (m_element->generation != m_generation)
        throw ProviderStateError(std::string("stale reference of ") + m_element->provider->name()
                                 + " used after a rebuild");
}

void Ref::onDispose(std::function<void()> callback) const
{
    check();
    // Runs once, before the next rebuild or when the container is destroyed, in the order of
    // registration.
    m_element->disposers.push_back(std::move(callback));
}

void Ref::invalidateSelf() const
{
    check();
    m_container->invalidate(*m_element->provider);
}

ProviderContainer &Ref::container() const
{
    return *m_container;
}

// ------------------------------------------------------------ change relay

namespace detail {
namespace {
// The connections are made from QMetaMethod pairs found at run time, which need a QObject with a
// declared slot and cannot target a lambda. Destroying the relay drops them all.
class ChangeRelay : public QObject {
    Q_OBJECT
public:
    explicit ChangeRelay(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}

public Q_SLOTS:
    void relay() { m_onChange(); }

private:
    std::function<void()> m_onChange;
};
} // namespace

std::unique_ptr<QObject> makeChangeRelay(QObject *notifier, std::function<void()> onChange)
{
    auto relay = std::make_unique<ChangeRelay>(std::move(onChange));
    const QMetaMethod slot = relay->metaObject()->method(relay->metaObject()->indexOfSlot("relay()"));
    const QMetaObject *meta = notifier->metaObject();
    std::set<int> connected;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Several properties may share one NOTIFY signal; the set of signal indexes connects it
        // once, so two such properties cause one onChange call per emission, not two.
        if (!property.hasNotifySignal() || !connected.insert(property.notifySignalIndex()).second)
            continue;
        QObject::connect(notifier, property.notifySignal(), relay.get(), slot);
    }
    return relay;
}
} // namespace detail

// -------------------------------------------------------- ProviderContainer

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
{
    // When the same provider is overridden twice, the last entry wins.
    for (auto &o : overrides)
        m_overrides[o.provider] = std::move(o.build);
}

ProviderContainer::~ProviderContainer()
{
    // Expiring the token first turns later Ref checks into exceptions and makes relays and
    // Subscription closers do nothing during teardown.
    m_alive.reset();
    // Work started for the providers ends before anything it reads goes.
    m_tasks.close();
    // Later providers may use earlier ones: tear down in reverse creation order.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        dispose(**it);
    // A second pass, so that every disposer has run while all the values still existed.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it) {
        (*it)->relay.reset();
        (*it)->value.reset();
        (*it)->pending.reset();
    }
}

bool ProviderContainer::exists(const ProviderBase &provider) const
{
    auto it = m_elements.find(&provider);
    // An element whose first build failed stays in the map without a value and counts as not
    // existing.
    return it != m_elements.end() && it->second->value;
}

detail::Element &ProviderContainer::ensure(const ProviderBase &provider)
{
    auto it = m_elements.find(&provider);
    if (it == m_elements.end()) {
        auto element = std::make_unique<detail::Element>();
        element->provider = &provider;
        it = m_elements.emplace(&provider, std::move(element)).first;
        m_creationOrder.push_back(it->second.get());
    }
    detail::Element &element = *it->second;
    // If A watches B and B watches A, the inner request for A finds it still building and throws
    // instead of recursing without end.
    if (element.building)
        throw ProviderStateError(std::string("circular dependency on ") + provider.name());
    if (!element.value || element.dirty)
        rebuild(element);
    return element;
}

void ProviderContainer::rebuild(detail::Element &element)
{
    const bool hadValue = element.value != nullptr;
    // Also drops the old dependency edges; the factory's watch() calls record them afresh, so a
    // provider no longer watched stops triggering rebuilds.
    dispose(element);
    // Must precede the Ref below, which copies the number. It also makes a FutureProvider load
    // from an earlier build leave the element alone when it finishes late.
    ++element.generation;
    element.building = true;
    // Cleared before the factory runs, so an invalidate() made during a rebuild stays set and
    // causes another build on the next read.
    element.dirty = false;
    bool changed = false;
    try {
        Ref ref(this, &element, m_alive);
        auto override = m_overrides.find(element.provider);
        changed = override != m_overrides.end() ? override->second(element, ref)
                                                : element.provider->build(element, ref);
    } catch (...) {
        element.building = false;
        // Leave no half-built value: the next read builds again (and throws again).
        element.relay.reset();
        element.value.reset();
        throw;
    }
    element.building = false;
    // A first build is not announced, and a factory result equal to the old value stops the change
    // from spreading further.
    if (hadValue && changed)
        notifyChanged(element);
}

void ProviderContainer::dispose(detail::Element &element)
{
    // Taken out of the element first, so a disposer that registers another one does not disturb
    // this loop.
    auto disposers = std::exchange(element.disposers, {});
    for (auto &dispose : disposers) {
        try {
            dispose();
        } catch (...) {
            qCWarning(lcCore) << "dispose of" << element.provider->name()
                              << "failed:" << describeException(std::current_exception());
        }
    }
    for (detail::Element *dependency : element.dependencies)
        dependency->dependants.erase(&element);
    element.dependencies.clear();
}

void ProviderContainer::watchFrom(detail::Element &dependant, detail::Element &dependency)
{
    // Watching the same provider twice adds a single edge, keeping both sides of the link in step.
    if (dependency.dependants.insert(&dependant).second)
        dependant.dependencies.push_back(&dependency);
}

void ProviderContainer::notifyChanged(detail::Element &element)
{
    // A listener or a rebuild may destroy the container, and with it this element; the local token
    // tells without touching either.
    const std::weak_ptr<void> alive = m_alive;
    // Iterates over a copy because listeners may add or close others; one added now first hears
    // the next change.
    auto listeners = element.listeners;
    for (auto &[id, listener] : listeners) {
        if (alive.expired())
            return;
        if (!element.listeners.contains(id))
            continue; // closed by an earlier listener
        try {
            listener();
        } catch (...) {
            qCWarning(lcCore) << "listener of" << element.provider->name()
                              << "failed:" << describeException(std::current_exception());
        }
    }
    // Each rebuild removes the dependant from the live set and may insert it again, so the loop
    // needs its own snapshot.
    const std::vector<detail::Element *> dependants(element.dependants.begin(), element.dependants.end());
    for (detail::Element *dependant : dependants) {
        if (alive.expired())
            return;
        if (element.dependants.contains(dependant))
            onDependencyChanged(*dependant);
    }
}

void ProviderContainer::onDependencyChanged(detail::Element &element)
{
    if (element.building)
        return;
    // Nobody follows it: rebuild lazily on the next read.
    if (element.listeners.empty() && element.dependants.empty()) {
        element.dirty = true;
        return;
    }
    try {
        rebuild(element);
    } catch (...) {
        // The exception stops here, so the remaining dependants still get their turn, and the next
        // read tries the build again.
        element.dirty = true;
        qCWarning(lcCore) << "rebuild of" << element.provider->name()
                          << "failed:" << describeException(std::current_exception());
    }
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    auto it = m_elements.find(&provider);
    if (it == m_elements.end() || !it->second->value)
        return;
    detail::Element &element = *it->second;
    // While a rebuild is already running only this flag is set, since starting another inside it
    // would nest the builds.
    element.dirty = true;
    if (!element.building)
        onDependencyChanged(element);
}

Subscription ProviderContainer::addListener(detail::Element &element, std::function<void()> callback)
{
    const std::uint64_t id = m_nextListenerId++;
    element.listeners.emplace(id, std::move(callback));
    Subscription subscription;
    std::weak_ptr<void> alive = m_alive;
    subscription.m_close = [alive, element = &element, id]() {
        // The raw element pointer holds as long as the token does: elements stay in the map, each
        // in its own allocation, until the container goes.
        if (!alive.expired())
            element->listeners.erase(id);
    };
    return subscription;
}

} // namespace norva

#include "provider.moc"
