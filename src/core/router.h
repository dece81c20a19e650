#pragma once
// Navigation by paths: a table of routes, a redirect, and the shell's
// branches, each with its own page stack. The client's routes and redirect
// are the shell's (shell/routes.h).
//
// The router holds a stack of pages. Its bottom page is the base route (set
// by go()); pushed pages lie above it. When the base is the shell, the shell
// shows one of four branches, and each branch has a stack of its own; a push
// of a page that belongs to the current branch goes onto that branch's stack,
// any other push covers the shell. The location is the path of the page on
// top. QML reaches the router as the singleton `Router`; views show the page
// for the current location (RouterView.qml).

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace norva {

namespace router_errors {
Q_NAMESPACE
// Views name the values: RouterErrors.RouterErrorKind.notFound.
QML_NAMED_ELEMENT(RouterErrors)

// Why the router's error page shows, for its text in the user's language.
enum class RouterErrorKind {
    none,         // no error page shows
    notFound,     // no route for the path
    redirectLoop, // the redirect did not settle
};
Q_ENUM_NS(RouterErrorKind)
} // namespace router_errors
using router_errors::RouterErrorKind;

struct AppRoute {
    QString path;
    // The view's QML file base name ("SplashScreen" for qrc:/Norva/Screens/SplashScreen.qml).
    QString screen;
    // The shell branch the route belongs to; -1 for routes outside the shell.
    int branch = -1;

    bool operator==(const AppRoute &) const = default;
};

inline constexpr int kRedirectLimit = 5;
inline constexpr const char *kInitialLocation = "/splash";

using RedirectFunction = std::function<std::optional<QString>(const QString &location)>;

class AppRouter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
    // The path of the page on top ("/home", "/telegram").
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    // The shell's current branch, 0..3 (0..4 in the TV layout).
    Q_PROPERTY(int branch READ branch NOTIFY branchChanged)
    // The extra value the top page was pushed with; invalid when none.
    Q_PROPERTY(QVariant extra READ extra NOTIFY locationChanged)
    // Not empty while the router's error page shows (a redirect loop, an
    // unknown path): the developer's detail, in English, also logged.
    Q_PROPERTY(QString error READ error NOTIFY locationChanged)
    // What went wrong, for the error page's text in the user's language;
    // `none` while no error page shows.
    Q_PROPERTY(norva::router_errors::RouterErrorKind errorKind READ errorKind NOTIFY locationChanged)
    // The pages of the root stack and of each branch, for the views:
    // [{ key, path, screen, url, shell, error, errorKind }], bottom
    // first; the error fields are set on the error page only.
    Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
    Q_PROPERTY(QVariantList branchPages READ branchPages NOTIFY pagesChanged)
public:
    struct Options {
        std::vector<AppRoute> routes;
        RedirectFunction redirect;
        int redirectLimit = kRedirectLimit;
        QString initialLocation = QString::fromLatin1(kInitialLocation);
        // The view that shows the branches ("MainShell", "TvMainShell").
        QString shellScreen = QStringLiteral("MainShell");
        // Whether back() on a branch other than 0 switches to branch 0 (the
        // desktop's tabs); the TV sidebar is the only way between its pages.
        bool backReturnsToFirstBranch = true;
    };

    explicit AppRouter(Options options, QObject *parent = nullptr);
    ~AppRouter() override;

    static AppRouter *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QString location() const;
    int branch() const { return m_branch; }
    QVariant extra() const;
    QString error() const { return m_error; }
    RouterErrorKind errorKind() const { return m_errorKind; }
    QVariantList pages() const;
    QVariantList branchPages() const;
    bool inShell() const;
    // The key of the page on top; a page that is closed or replaced never
    // comes back with the same key.
    std::uint64_t topPageKey() const;

    // Replaces the current location (and everything pushed) by `path`.
    Q_INVOKABLE void go(const QString &path);
    // Pushes `path` on top of the current page; completes with the value it
    // is closed with (invalid when closed without one, or removed by go()).
    QCoro::Task<QVariant> push(QString path, QVariant extra = {});
    // The same with a callback: `onResult(value)` runs when the page closes.
    void pushWithCallback(const QString &path, const QVariant &extra, std::function<void(const QVariant &)> onResult);
    // The QML form: `onResult(value)` (undefined when none) when the page closes.
    Q_INVOKABLE void pushFor(const QString &path, const QVariant &extra = {}, const QJSValue &onResult = {});
    // Closes the top pushed page with `result`; nothing when no page was pushed.
    Q_INVOKABLE void pop(const QVariant &result = {});
    // A tap on navigation item `index`: switches to that branch, or resets it
    // to its first page when it is already shown.
    Q_INVOKABLE void switchBranch(int index);
    // A back request: pops a pushed page, else on a branch other than 0
    // switches to branch 0. False when nothing was done (the shell may be left).
    Q_INVOKABLE bool back();
    // Runs the redirect again for the current location.
    Q_INVOKABLE void refresh();

    // The route `path` matches: its own entry, or a branch route whose path
    // is a prefix ("/locations/detail" belongs to "/locations").
    std::optional<AppRoute> match(const QString &path) const;
    const std::vector<AppRoute> &routes() const { return m_options.routes; }

Q_SIGNALS:
    void locationChanged();
    void branchChanged();
    void pagesChanged();

private:
    struct Page {
        std::uint64_t key = 0;
        QString path;
        AppRoute route;
        QVariant extra;
        std::function<void(const QVariant &)> onClose;
    };

    // The location after the redirect; none (with m_error set) on a loop or
    // an unknown path.
    std::optional<QString> resolve(const QString &path);
    Page makePage(const QString &path, const AppRoute &route, QVariant extra,
                  std::function<void(const QVariant &)> onClose);
    const Page *topPage() const;
    std::vector<Page> &currentBranchStack();
    void resetShell();
    // Closes pages without a result (their awaiting callers get none).
    static void closeAll(std::vector<Page> pages);
    void announce(const QString &oldLocation, int oldBranch, const QVariant &oldExtra, const QString &oldError);
    QVariantMap describe(const Page &page) const;
    static QString urlOf(const AppRoute &route);

    Options m_options;
    std::vector<Page> m_stack;
    // One stack per branch the routes name.
    std::vector<std::vector<Page>> m_branches;
    int m_branch = 0;
    QString m_error;
    RouterErrorKind m_errorKind = RouterErrorKind::none;
    std::uint64_t m_nextKey = 1;
};

// The router: the desktop or TV routes, `routerRedirect` reading the access
// key store at each navigation, refreshed by RouterRefreshNotifier. Defined in
// shell/router_provider.cpp with the route table (shell/routes.h).
extern const NotifierProvider<AppRouter> routerProvider;

} // namespace norva
