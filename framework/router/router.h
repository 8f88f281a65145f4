#pragma once

#include "framework/router/location.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QWidget;

namespace zuvaro::router {

// How a page comes onto the screen.
enum class PageKind {
    standard,          // pushed above the previous page, the default page transition
    fullScreenDialog,  // the same route, presented as a full-screen dialog (slides up)
    fade,              // opacity 0 -> 1, ease in-out, 300 ms
    noTransition,      // shows at once
    call,              // slides up from 0.15 of its height while fading in, 350 ms ease-out cubic
};

struct TransitionTiming {
    std::chrono::milliseconds forward;
    std::chrono::milliseconds reverse;
};
TransitionTiming transitionTiming(PageKind kind);

// What a page builder and the redirect rules see of one matched location.
struct RouterState {
    Location uri;                            // the whole location as requested
    QString matchedLocation;                 // the matched path, e.g. "/chat/7" for "/chat/7?type=group"
    QString fullPath;                        // the route's full pattern, e.g. "/wallet/recharge"
    QString name;                            // the route's name; empty on the error page
    QHash<QString, QString> pathParameters;  // decoded
    QString pageKey;
    std::optional<QString> error;  // set on the error page
    int branchIndex = -1;          // inside a shell: the branch of the matched route

    QString location() const { return uri.toString(); }
    std::optional<QString> queryParameter(const QString& key) const { return uri.queryParameter(key); }
    QString pathParameter(const QString& key) const { return pathParameters.value(key); }
};

// One page of the stack. `view` builds its widget; the router view builds it when the page
// enters the stack and keeps it while the page stays, covered pages included.
struct Page {
    PageKind kind = PageKind::standard;
    std::function<QWidget*(const RouterState&)> view;
    // A page at the same place with the same page key and the same non-empty view key keeps
    // its widget when the location changes (and `update` is told); without a view key a page
    // keeps its widget only while its location stays the same.
    QString viewKey;
    std::function<void(QWidget*, const RouterState&)> update;
    // A page that is not opaque lets the page below it show through: the view keeps the covered
    // page visible underneath (an incoming-call screen over the current page).
    bool opaque = true;
};

using PageBuilder = std::function<Page(const RouterState&)>;

// A location pattern with its page. Child paths are relative ("recharge" under "/wallet")
// and their pages are stacked above the parent's.
struct Route {
    QString path;
    QString name;
    PageBuilder page;
    QList<Route> routes;
};

// Branches of routes shown inside one shell page: every location of any branch shows the
// shell's page (its state names the matched route and branch), which keeps its widget
// across branches.
struct ShellRoute {
    QList<QList<Route>> branches;
    PageBuilder page;
    QString key = QStringLiteral("shell");
};

using RouteEntry = std::variant<Route, ShellRoute>;

struct RouterConfig {
    QList<RouteEntry> routes;
    // Runs before every navigation and on refresh(), with the state of the matched location
    // (the deepest match); a location to go to instead, or nothing to stay. Not run for
    // locations that match no route: they show the error page.
    std::function<std::optional<QString>(const RouterState&)> redirect;
    PageBuilder errorPage;  // a plain text page when empty
    int redirectLimit = 5;
    QString initialLocation = QStringLiteral("/");
};

class Router : public QObject {
    Q_OBJECT

public:
    struct Entry {
        RouterState state;
        Page page;
        // Differs between two pushes of the same location.
        QString key;
    };

    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // Replaces the stack by the pages of `location` (after the redirect rules).
    void go(const QString& location);
    // Puts the deepest page of `location` (after the redirect rules) on top of the stack.
    void push(const QString& location);
    // Puts a page that is not in the route table on top of the stack. Its state is the current
    // top's, named `name` ("/call", "/incoming-call"); no redirect runs for it, and go() takes
    // it away with the rest of the stack.
    void pushPage(const QString& name, Page page);
    // Takes the top page away and puts `page` in its place in one step, named as pushPage
    // does: the stack changes once. Over the last page it pushes instead, as that one stays.
    void replaceTopPage(const QString& name, Page page);
    // Takes the top page away and puts the deepest page of `location` (after the redirect
    // rules) in its place in one change, so that Back does not come back to the page replaced.
    // Over the last page it pushes instead, as that one stays.
    void replace(const QString& location);
    bool canPop() const { return m_stack.size() > 1; }
    // Removes the top page; the last page stays.
    void pop();
    // Removes the top page while `predicate` holds for it; the last page stays.
    void popWhile(const std::function<bool(const Entry&)>& predicate);
    // Removes the pages above the first one for which `predicate` holds, wherever they are in
    // the stack (a screen taking its own page away while another came over it).
    void removeWhere(const std::function<bool(const Entry&)>& predicate);
    // Removes every page above the first one.
    void popToFirst();
    // Re-runs the redirect rules for the current location; goes elsewhere when they say so.
    void refresh();

    // The location of a named route with its path parameters (encoded as one segment each)
    // and query; empty when no route has that name.
    QString namedLocation(const QString& name, const QHash<QString, QString>& pathParameters = {},
                          const QList<QPair<QString, std::optional<QString>>>& query = {}) const;
    void goNamed(const QString& name, const QHash<QString, QString>& pathParameters = {},
                 const QList<QPair<QString, std::optional<QString>>>& query = {});

    const QList<Entry>& stack() const { return m_stack; }
    // The location of the top page.
    QString location() const;
    // The route name of the top page ("chatDetail", "/call", ...); empty on the error page.
    QString topName() const;
    const RouterState& state() const;

    // The pages a location would give, before (match) and after (resolve) the redirect rules.
    QList<Entry> match(const QString& location) const;
    QList<Entry> resolve(const QString& location) const;

Q_SIGNALS:
    // After every change of the stack.
    void changed();

private:
    struct Candidate;
    bool matchRoute(const Route& route, const QString& parentPath, const QStringList& segments, int offset,
                    QList<Candidate>& chain) const;
    QList<Entry> buildEntries(const Location& location, const QList<Candidate>& chain) const;
    QList<Entry> errorEntries(const Location& location, const QString& error) const;
    void setStack(QList<Entry> stack);
    std::optional<QString> findNamed(const QList<Route>& routes, const QString& parentPath,
                                     const QString& name) const;

    RouterConfig m_config;
    QList<Entry> m_stack;
    quint64 m_pushes = 0;
};

}  // namespace zuvaro::router
