/*
 * Keeps the current location as stacks of pages: a root stack, plus one stack per shell branch
 * that shows while the root holds the shell page alone. A requested path goes through the redirect
 * until it settles, is matched against the route table, and becomes a page with a fresh key on one
 * of those stacks. Navigation methods note the old location, extra, error and branch first, change
 * the stacks, then let announce() compare and signal. Handlers of closed pages run last, on pages
 * already taken off the stacks, so they find the router in its new state.
 */
#include "core/router.h"

#include "core/async.h"
#include "core/core_logging.h"
#include "core/qml_bridge.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>

namespace norva {

namespace {

// Marks the error page: go() gives it this screen, and describe() fills in the error fields by
// comparing with it.
const QString kErrorScreen = QStringLiteral("RouterErrorPage");

} // namespace

// ------------------------------------------------------------------ AppRouter

AppRouter::AppRouter(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // The highest branch number plus one, so that a branch number can index m_branches directly:
    // branches -1, 0 and 3 give four stacks, those without routes staying empty. A table with no
    // branch routes gives zero.
    int branchCount = 0;
    for (const AppRoute &r : m_options.routes)
        branchCount = std::max(branchCount, r.branch + 1);
    m_branches.resize(size_t(branchCount));
    go(m_options.initialLocation);
}

AppRouter::~AppRouter()
{
    // Whoever still awaits a page learns that it closed without a value.
    std::vector<Page> open = std::move(m_stack);
    for (auto &branch : m_branches)
        for (auto &page : branch)
            open.push_back(std::move(page));
    closeAll(std::move(open));
}

AppRouter *AppRouter::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(qmlEngine)
    return qmlSingleton(routerProvider, jsEngine);
}

// Exact entries are tried over the whole table first, so a deeper path with its own entry keeps
// its own screen whatever the table order. Otherwise the result carries the full path but the
// branch route's screen. The added slash keeps the match to whole segments: "/home/a" falls under
// "/home", "/homes" does not.
std::optional<AppRoute> AppRouter::match(const QString &path) const
{
    for (const AppRoute &r : m_options.routes)
        if (r.path == path)
            return r;
    // A deeper page of a branch: its path continues a branch route's path.
    for (const AppRoute &r : m_options.routes)
        if (r.branch >= 0 && path.startsWith(r.path + QLatin1Char('/')))
            return AppRoute{path, r.screen, r.branch};
    return std::nullopt;
}

// Branch -2 is given only to the shell page that go() makes, which tells it from a table route
// naming the same screen. This stays true while pushed pages cover the shell.
bool AppRouter::inShell() const
{
    return !m_stack.empty() && m_stack.front().route.screen == m_options.shellScreen
           && m_stack.front().route.branch == -2;
}

const AppRouter::Page *AppRouter::topPage() const
{
    if (m_stack.empty())
        return nullptr;
    // The shell page has no path of its own, so while it lies uncovered the top page is the one on
    // the current branch. Once something is pushed over it, the root stack's last page counts
    // instead.
    if (m_stack.size() == 1 && inShell()) {
        const auto &branch = m_branches[size_t(m_branch)];
        return branch.empty() ? nullptr : &branch.back();
    }
    return &m_stack.back();
}

// Valid only while m_branch indexes an existing stack, as it does in the shell, which is entered
// through a route with a branch. The reference is into m_branches itself, so changes through it
// are changes to the branch.
std::vector<AppRouter::Page> &AppRouter::currentBranchStack()
{
    return m_branches[size_t(m_branch)];
}

std::uint64_t AppRouter::topPageKey() const
{
    // Keys start at 1, so 0 can stand for "no page".
    const Page *page = topPage();
    return page ? page->key : 0;
}

QString AppRouter::location() const
{
    const Page *page = topPage();
    return page ? page->path : QString();
}

QVariant AppRouter::extra() const
{
    const Page *page = topPage();
    return page ? page->extra : QVariant();
}

// Besides returning the settled path, this overwrites m_error and m_errorKind, clearing them on
// success. Callers that compare errors must therefore copy m_error before calling.
std::optional<QString> AppRouter::resolve(const QString &path)
{
    QString current = path;
    int redirects = 0;
    for (;;) {
        const std::optional<QString> next = m_options.redirect ? m_options.redirect(current) : std::nullopt;
        if (!next || *next == current)
            break;
        // The limit counts redirects followed: with a limit of 5 the fifth is still taken and a
        // sixth fails. Without it, two paths redirecting to each other would loop forever.
        if (++redirects > m_options.redirectLimit) {
            m_error =
                QStringLiteral("too many redirects (more than %1) from %2").arg(m_options.redirectLimit).arg(path);
            m_errorKind = RouterErrorKind::redirectLoop;
            qCWarning(lcCore).noquote() << "navigation failed:" << m_error;
            return std::nullopt;
        }
        current = *next;
    }
    // Checked only after the redirect has settled, so a path without a route is still fine when
    // the redirect leads away from it.
    if (!match(current)) {
        m_error = QStringLiteral("no route for %1").arg(current);
        m_errorKind = RouterErrorKind::notFound;
        qCWarning(lcCore).noquote() << "navigation failed:" << m_error;
        return std::nullopt;
    }
    m_error.clear();
    m_errorKind = RouterErrorKind::none;
    return current;
}

// The counter only moves forward, so a page made again for the same path gets a new key and views
// can tell it from the old one.
AppRouter::Page AppRouter::makePage(const QString &path, const AppRoute &route, QVariant extra,
                                    std::function<void(const QVariant &)> onClose)
{
    return Page{m_nextKey++, path, route, std::move(extra), std::move(onClose)};
}

void AppRouter::closeAll(std::vector<Page> pages)
{
    // Top first, the order in which they would have been closed. A waiter
    // that fails (its screen or container may be gone, as when the client
    // quits with a page open) is logged and never stops the others, nor a
    // router that is being destroyed.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        // Pages opened by go(), or put beneath a pushed one, have no waiter.
        if (!it->onClose)
            continue;
        try {
            it->onClose(QVariant());
        } catch (...) {
            reportDetachedFailure(QStringLiteral("closing %1").arg(it->path),
                                  describeException(std::current_exception()));
        }
    }
}

// Clears the branches without running any onClose. Callers move the pages out beforehand, or their
// waiters would never be told.
void AppRouter::resetShell()
{
    for (auto &branch : m_branches)
        branch.clear();
    m_branch = 0;
}

// Takes the state from before the change and compares it with the present one, so it must run
// after the stacks are final. pagesChanged is sent unconditionally, since a push of the same path
// with an equal extra changes the pages but not the location.
void AppRouter::announce(const QString &oldLocation, int oldBranch, const QVariant &oldExtra, const QString &oldError)
{
    Q_EMIT pagesChanged();
    if (oldBranch != m_branch)
        Q_EMIT branchChanged();
    if (oldLocation != location() || oldExtra != extra() || oldError != m_error)
        Q_EMIT locationChanged();
}

void AppRouter::go(const QString &path)
{
    const QString oldLocation = location();
    const QString oldError = m_error;
    const QVariant oldExtra = extra();
    const int oldBranch = m_branch;
    std::vector<Page> closed;
    const std::optional<QString> target = resolve(path);
    // Moves the pages from index `from` upwards into `closed`: [a, b, c] with 1 keeps a and hands
    // over b and c. The min keeps resize from growing a stack shorter than `from` with blank
    // pages.
    auto take = [&closed](std::vector<Page> &pages, size_t from) {
        for (size_t i = from; i < pages.size(); ++i)
            closed.push_back(std::move(pages[i]));
        pages.resize(std::min(from, pages.size()));
    };
    if (!target) {
        // The error page replaces everything.
        take(m_stack, 0);
        for (auto &branch : m_branches)
            take(branch, 0);
        resetShell();
        // Keeps the requested path, not the one the redirect reached, so that location() reports
        // it and refresh() can try it again.
        m_stack.push_back(makePage(path, AppRoute{path, kErrorScreen, -1}, {}, {}));
    } else {
        // Dereferencing is sound because resolve() returns a path only after match() has found a
        // route for it.
        const AppRoute route = *match(*target);
        if (route.branch >= 0) {
            if (!inShell()) {
                take(m_stack, 0);
                for (auto &branch : m_branches)
                    take(branch, 0);
                resetShell();
                m_stack.push_back(makePage({}, AppRoute{{}, m_options.shellScreen, -2}, {}, {}));
            } else {
                // Already in the shell: only the pages covering it go, and the other branches keep
                // their stacks for when the user returns to them.
                take(m_stack, 1);
            }
            m_branch = route.branch;
            auto &stack = currentBranchStack();
            // When the branch already starts with the target, that page survives with its key and
            // only those above it close. Otherwise the target becomes the branch's sole page, even
            // for a deeper path.
            if (!stack.empty() && stack.front().path == *target) {
                take(stack, 1);
            } else {
                take(stack, 0);
                stack.push_back(makePage(*target, route, {}, {}));
            }
        } else if (m_stack.size() >= 1 && !inShell() && m_stack.front().path == *target
                   && m_stack.front().route == route) {
            // The same page outside the shell is kept, key included. An error page for this path
            // does not get here, since its route names another screen, so it is replaced.
            take(m_stack, 1);
        } else {
            take(m_stack, 0);
            for (auto &branch : m_branches)
                take(branch, 0);
            resetShell();
            m_stack.push_back(makePage(*target, route, {}, {}));
        }
    }
    announce(oldLocation, oldBranch, oldExtra, oldError);
    // Last, because a handler may navigate again and would otherwise meet half-changed stacks.
    closeAll(std::move(closed));
}

void AppRouter::pushWithCallback(const QString &path, const QVariant &pageExtra,
                                 std::function<void(const QVariant &)> onResult)
{
    const QString oldLocation = location();
    const QString oldError = m_error;
    const QVariant oldExtra = extra();
    const int oldBranch = m_branch;
    const std::optional<QString> target = resolve(path);
    if (!target) {
        // go() resolves the path once more, so the redirect runs twice here. The callback then
        // gets an invalid value at once, since no page exists that could close later.
        go(path); // shows the error page
        if (onResult)
            onResult(QVariant());
        return;
    }
    const AppRoute route = *match(*target);
    Page page = makePage(*target, route, pageExtra, std::move(onResult));
    // The branch stack is used only while the shell lies uncovered. With a page over the shell, a
    // page added to a branch would stay hidden, so it goes on the root stack.
    if (route.branch >= 0 && m_stack.size() == 1 && inShell()) {
        // A page of a branch goes onto that branch's stack.
        m_branch = route.branch;
        auto &stack = currentBranchStack();
        // A branch not opened yet first gets its first route's page, so that pop() has something
        // to return to: pushing "/locations/detail" leaves "/locations" below it. If the target is
        // that first route, it becomes the bottom page itself.
        if (stack.empty()) {
            const auto first = std::find_if(m_options.routes.begin(), m_options.routes.end(),
                                            [&](const AppRoute &r) { return r.branch == m_branch; });
            if (first != m_options.routes.end() && first->path != *target)
                stack.push_back(makePage(first->path, *first, {}, {}));
        }
        stack.push_back(std::move(page));
    } else {
        m_stack.push_back(std::move(page));
    }
    announce(oldLocation, oldBranch, oldExtra, oldError);
}

// Path and extra are taken by value because a coroutine can outlive its caller's arguments. The
// handler and the coroutine hold copies of one completion, through which the closing value reaches
// the waiter.
QCoro::Task<QVariant> AppRouter::push(QString path, QVariant pageExtra)
{
    SharedCompletion<QVariant> closed;
    pushWithCallback(path, pageExtra, [closed](const QVariant &value) mutable {
        if (!closed.isDone())
            closed.complete(value);
    });
    co_return co_await closed.wait();
}

void AppRouter::pushFor(const QString &path, const QVariant &pageExtra, const QJSValue &onResult)
{
    // The callback belongs to this engine; once the engine is gone (a view
    // torn down before the router) it is not called.
    QPointer<QJSEngine> engine = qjsEngine(this);
    pushWithCallback(path, pageExtra, [onResult, engine](const QVariant &value) {
        // A call from QML without a handler arrives as an undefined value, which is not callable.
        if (!engine || !onResult.isCallable())
            return;
        QJSValue argument = QJSValue(QJSValue::UndefinedValue);
        if (value.isValid() && engine)
            argument = engine->toScriptValue(value);
        QJSValue callback = onResult;
        const QJSValue outcome = callback.call({argument});
        // A JavaScript exception comes back as an error value and is not thrown, so it would go
        // unnoticed without this check.
        if (outcome.isError())
            qCWarning(lcCore).noquote() << "page result handler failed:" << outcome.toString();
    });
}

void AppRouter::pop(const QVariant &result)
{
    const QString oldLocation = location();
    const QVariant oldExtra = extra();
    std::optional<Page> closed;
    // Pages over the shell go before pages of the branch. The bottom page of either stack is not
    // popped.
    if (m_stack.size() > 1) {
        closed = std::move(m_stack.back());
        m_stack.pop_back();
    } else if (inShell() && currentBranchStack().size() > 1) {
        closed = std::move(currentBranchStack().back());
        currentBranchStack().pop_back();
    } else {
        qCWarning(lcCore) << "pop without a pushed page on" << oldLocation;
        return;
    }
    // A pop changes neither branch nor error, so the present values serve as the old ones.
    announce(oldLocation, m_branch, oldExtra, m_error);
    if (closed->onClose)
        closed->onClose(result);
}

void AppRouter::switchBranch(int index)
{
    if (index < 0 || size_t(index) >= m_branches.size() || !inShell())
        return;
    const QString oldLocation = location();
    const QVariant oldExtra = extra();
    const int oldBranch = m_branch;
    std::vector<Page> closed;
    // Pages pushed over the shell close first.
    for (size_t i = 1; i < m_stack.size(); ++i)
        closed.push_back(std::move(m_stack[i]));
    m_stack.resize(1);
    // Only a tap on the branch already shown resets it. With [a, b] on branch 1, coming from
    // branch 0 shows b, and a second tap returns to a.
    if (index == m_branch) {
        auto &stack = currentBranchStack();
        for (size_t i = 1; i < stack.size(); ++i)
            closed.push_back(std::move(stack[i]));
        stack.resize(std::min<size_t>(1, stack.size()));
    }
    m_branch = index;
    auto &stack = currentBranchStack();
    // Branches are filled on first showing, with the first route in table order that names them.
    if (stack.empty()) {
        const auto first = std::find_if(m_options.routes.begin(), m_options.routes.end(),
                                        [&](const AppRoute &r) { return r.branch == index; });
        if (first != m_options.routes.end())
            stack.push_back(makePage(first->path, *first, {}, {}));
    }
    announce(oldLocation, oldBranch, oldExtra, m_error);
    closeAll(std::move(closed));
}

bool AppRouter::back()
{
    // The same condition as in pop(), so the call below does close a page.
    if (m_stack.size() > 1 || (inShell() && currentBranchStack().size() > 1)) {
        pop();
        return true;
    }
    if (inShell() && m_branch != 0 && m_options.backReturnsToFirstBranch) {
        switchBranch(0);
        return true;
    }
    return false;
}

void AppRouter::refresh()
{
    // Location and error are copied before resolve() overwrites the error. If the path settles on
    // itself and no error was set, the stacks and pushed pages stay untouched.
    const QString current = location();
    const QString oldError = m_error;
    const std::optional<QString> target = resolve(current);
    // The error page is left as soon as its location resolves again.
    if (!oldError.isEmpty() || !target || *target != current) {
        go(current);
        return;
    }
}

QString AppRouter::urlOf(const AppRoute &route)
{
    return QStringLiteral("qrc:/Norva/Screens/%1.qml").arg(route.screen);
}

// The key becomes a double because that is JavaScript's number type, exact for whole numbers up to
// 2^53.
QVariantMap AppRouter::describe(const Page &page) const
{
    return QVariantMap{
        {QStringLiteral("key"), double(page.key)},
        {QStringLiteral("path"), page.path},
        {QStringLiteral("screen"), page.route.screen},
        {QStringLiteral("url"), urlOf(page.route)},
        {QStringLiteral("shell"), page.route.branch == -2},
        {QStringLiteral("error"), page.route.screen == kErrorScreen ? m_error : QString()},
        {QStringLiteral("errorKind"),
         QVariant::fromValue(page.route.screen == kErrorScreen ? m_errorKind : RouterErrorKind::none)},
    };
}

QVariantList AppRouter::pages() const
{
    QVariantList list;
    for (const Page &page : m_stack)
        list.append(describe(page));
    return list;
}

QVariantList AppRouter::branchPages() const
{
    QVariantList list;
    for (const auto &branch : m_branches) {
        QVariantList pages;
        for (const Page &page : branch)
            pages.append(describe(page));
        // Wrapped in a QVariant so that the list is appended as one element; a bare QVariantList
        // would have its pages spliced in flat. Empty branches add an empty list, which keeps the
        // index equal to the branch number.
        list.append(QVariant(pages));
    }
    return list;
}

} // namespace norva
