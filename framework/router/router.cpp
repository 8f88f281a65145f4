/*
 * Keeps a stack of pages for in-app locations and changes it through navigation calls. A location
 * is matched against the route table in order: matchRoute collects a chain of nested candidates,
 * buildEntries turns the chain into stack entries, and resolve repeats this while the redirect
 * rule names another location. The navigation methods prepare a new list and hand it to setStack,
 * which stores it and signals the change. From construction on the stack holds at least one entry,
 * and the methods that read its last entry rely on that.
 */
#include "framework/router/router.h"

#include <QLabel>
#include <QSet>

namespace zuvaro::router {

TransitionTiming transitionTiming(PageKind kind) {
    using std::chrono::milliseconds;
    switch (kind) {
        case PageKind::standard:
        case PageKind::fullScreenDialog:
            return {milliseconds(250), milliseconds(250)};
        case PageKind::fade:
        case PageKind::noTransition:
            return {milliseconds(300), milliseconds(300)};
        case PageKind::call:
            return {milliseconds(350), milliseconds(300)};
    }
    // Reached only by a value outside the enumerators, as the switch covers them all.
    return {milliseconds(300), milliseconds(300)};
}

namespace {

// Gives the full pattern of a child route: "/wallet" and "recharge" make "/wallet/recharge", "/"
// and "chat" make "/chat". A child that starts with "/" stands alone.
QString joinPath(const QString& parent, const QString& child) {
    if (child.startsWith(u'/')) {
        return child;
    }
    if (parent.endsWith(u'/')) {
        return parent + child;
    }
    return parent + u'/' + child;
}

Page defaultErrorPage(const RouterState& state) {
    Page page;
    page.kind = PageKind::standard;
    // The text is taken from the state passed when the widget is built, not from the one this
    // function received. The label has no parent, so the caller of view takes it over.
    page.view = [](const RouterState& state) -> QWidget* {
        auto* label = new QLabel(state.error.value_or(QString()));
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    Q_UNUSED(state);
    return page;
}

}  // namespace

// One matched route of a chain, from the outermost to the deepest.
struct Router::Candidate {
    const Route* route = nullptr;       // null for a shell
    const ShellRoute* shell = nullptr;  // the shell the chain runs through, if any
    QString fullPath;
    // Still encoded, and covers only the segments matched up to this route.
    QString matchedLocation;
    // Decoded, with those of the outer routes included.
    QHash<QString, QString> parameters;
    int branchIndex = -1;
};

// Sets up the first stack without emitting changed(). The redirect rule and the page builders
// already run here, while m_stack is still empty, so they must not call state() on this router
// during construction.
Router::Router(RouterConfig config, QObject* parent) : QObject(parent), m_config(std::move(config)) {
    m_stack = resolve(m_config.initialLocation);
}

Router::~Router() = default;

// Depth-first search with backtracking. The route has to match a prefix of the segments, and it
// succeeds when it, or a descendant, uses up all of them. On success the chain has grown by the
// routes from this one to the deepest; on failure it is as before. For "/wallet/recharge",
// "/wallet" ends at 1 of 2 segments, and its child "recharge" then ends at 2.
bool Router::matchRoute(const Route& route, const QString& parentPath, const QStringList& segments,
                        int offset, QList<Candidate>& chain) const {
    const QString fullPath = joinPath(parentPath, route.path);
    const PathPattern pattern(route.path);
    // Starts from the outer routes' parameters, so a child's page sees them as well; a parameter
    // of the same name in the child wins.
    QHash<QString, QString> parameters =
        chain.isEmpty() ? QHash<QString, QString>() : chain.constLast().parameters;
    // A child's path is relative to its parent's, an absolute one to the root.
    const int start = route.path.startsWith(u'/') ? 0 : offset;
    if (!pattern.matchPrefix(segments, start, parameters)) {
        return false;
    }
    const int end = start + pattern.segmentCount();
    Candidate candidate;
    candidate.route = &route;
    candidate.fullPath = fullPath;
    candidate.parameters = parameters;
    // Built from the location's own segments, so empty ones are gone: "/chat//7" gives "/chat/7".
    // A route "/" matches no segments and gives "/".
    candidate.matchedLocation = u'/' + segments.mid(0, end).join(u'/');
    if (!chain.isEmpty()) {
        // Shell and branch pass down from candidate to candidate, starting at the root entry that
        // match() puts in front.
        candidate.shell = chain.constLast().shell;
        candidate.branchIndex = chain.constLast().branchIndex;
    }
    chain.append(candidate);
    if (end == segments.size()) {
        return true;
    }
    for (const Route& child : route.routes) {
        if (matchRoute(child, fullPath, segments, end, chain)) {
            return true;
        }
    }
    // No child completed the match, so this route's candidate is taken back before the caller
    // tries the next sibling.
    chain.removeLast();
    return false;
}

// Makes one entry per candidate, outermost first, so that a child's page lies above its parent's.
// A chain inside a shell shrinks to a single entry. Each candidate must have a route, as its name
// is read without a check. Page builders run here, but the widgets are left to Page::view.
QList<Router::Entry> Router::buildEntries(const Location& location, const QList<Candidate>& chain) const {
    QList<Entry> entries;
    const ShellRoute* shellShown = nullptr;
    for (const Candidate& candidate : chain) {
        RouterState state;
        state.uri = location;
        state.matchedLocation = candidate.matchedLocation;
        state.fullPath = candidate.fullPath;
        state.name = candidate.route->name;
        state.pathParameters = candidate.parameters;
        state.branchIndex = candidate.branchIndex;
        if (candidate.shell) {
            // Every route of the shell shows the shell's page, once, named after the deepest match.
            if (shellShown == candidate.shell) {
                continue;
            }
            shellShown = candidate.shell;
            const Candidate& deepest = chain.constLast();
            state.matchedLocation = deepest.matchedLocation;
            state.fullPath = deepest.fullPath;
            state.name = deepest.route->name;
            state.pathParameters = deepest.parameters;
            // The shell's own key instead of the location, so the page key stays the same when
            // another branch or route of the shell is shown.
            state.pageKey = candidate.shell->key;
            entries.append(
                Entry{state, candidate.shell->page ? candidate.shell->page(state) : Page{}, state.pageKey});
            continue;
        }
        state.pageKey = candidate.matchedLocation;
        entries.append(
            Entry{state, candidate.route->page ? candidate.route->page(state) : Page{}, state.pageKey});
    }
    return entries;
}

QList<Router::Entry> Router::errorEntries(const Location& location, const QString& error) const {
    RouterState state;
    state.uri = location;
    state.matchedLocation = location.path();
    state.error = error;
    // The prefix keeps an error page's key apart from the key of a real page at the same path.
    state.pageKey = QStringLiteral("error:") + location.toString();
    const Page page = m_config.errorPage ? m_config.errorPage(state) : defaultErrorPage(state);
    return {Entry{state, page, state.pageKey}};
}

// The first route that matches the whole path wins, so the order of the table, and of the branches
// in a shell, decides between overlapping patterns. Query and fragment play no part in the match.
// The result is never empty: without a match it holds the error page.
QList<Router::Entry> Router::match(const QString& text) const {
    const Location location = Location::parse(text.trimmed());
    const QStringList segments = location.segments();
    for (const RouteEntry& entry : m_config.routes) {
        if (const Route* route = std::get_if<Route>(&entry)) {
            QList<Candidate> chain;
            if (matchRoute(*route, QString(), segments, 0, chain)) {
                return buildEntries(location, chain);
            }
            continue;
        }
        const ShellRoute& shell = std::get<ShellRoute>(entry);
        for (qsizetype branch = 0; branch < shell.branches.size(); ++branch) {
            for (const Route& route : shell.branches.at(branch)) {
                // A stand-alone first link without a route, there only to hand the shell and
                // branch index to the candidates below it.
                Candidate root;
                root.shell = &shell;
                root.branchIndex = int(branch);
                QList<Candidate> chain{root};
                if (matchRoute(route, QString(), segments, 0, chain)) {
                    // The root has no route, and buildEntries would dereference that null pointer.
                    chain.removeFirst();
                    return buildEntries(location, chain);
                }
            }
        }
    }
    return errorEntries(location, QStringLiteral("no route for ") + location.toString());
}

// Follows redirects until the rule gives nothing, names the location already reached, or an error
// page comes up. Every hop runs the page builders of its location, even when the next redirect
// leaves it again, so builders should not count on their page being shown.
QList<Router::Entry> Router::resolve(const QString& text) const {
    QList<Entry> entries = match(text);
    if (!m_config.redirect) {
        return entries;
    }
    // Holds the starting location too, so a redirect chain leading back to it counts as a loop.
    QSet<QString> visited{entries.constLast().state.location()};
    for (int hop = 0;; ++hop) {
        const RouterState& state = entries.constLast().state;
        if (state.error) {
            return entries;
        }
        const std::optional<QString> target = m_config.redirect(state);
        if (!target) {
            return entries;
        }
        // Parsed and written out again, so that the comparisons see one form: an empty target
        // becomes "/".
        const QString next = Location::parse(target->trimmed()).toString();
        if (next == state.location()) {
            return entries;
        }
        // Catches both a return to a location seen before and a chain of ever new ones. With a
        // limit of 5, hops 0 to 4 may redirect and a sixth redirect gives the error page.
        if (visited.contains(next) || hop >= m_config.redirectLimit) {
            return errorEntries(state.uri, QStringLiteral("redirect loop at ") + next);
        }
        visited.insert(next);
        entries = match(next);
    }
}

// The one place that changes the stack after construction. The new stack is in place before
// changed() goes out, so slots read the new state. The list must not be empty.
void Router::setStack(QList<Entry> stack) {
    m_stack = std::move(stack);
    Q_EMIT changed();
}

void Router::go(const QString& location) {
    setStack(resolve(location));
}

void Router::push(const QString& location) {
    // Only the deepest page goes on top; its parents are not stacked again.
    Entry entry = resolve(location).constLast();
    // The counter makes the entry's key unique, while pageKey stays the plain one: a first push of
    // "/chat/7" gets "/chat/7#push1", the next "/chat/7#push2".
    entry.key = entry.state.pageKey + QStringLiteral("#push") + QString::number(++m_pushes);
    QList<Entry> stack = m_stack;
    stack.append(std::move(entry));
    setStack(std::move(stack));
}

void Router::pushPage(const QString& name, Page page) {
    // With the top's state copied, location() does not change while this page is on top, and
    // refresh() still checks the location underneath.
    Entry entry{m_stack.constLast().state, std::move(page), {}};
    entry.state.name = name;
    entry.state.pageKey = name;
    entry.key = name + QStringLiteral("#push") + QString::number(++m_pushes);
    QList<Entry> stack = m_stack;
    stack.append(std::move(entry));
    setStack(std::move(stack));
}

void Router::replaceTopPage(const QString& name, Page page) {
    QList<Entry> stack = m_stack;
    if (stack.size() > 1)
        stack.removeLast();
    // Taken after the removal, so the state comes from the page now uncovered and not from the one
    // replaced.
    Entry entry{stack.constLast().state, std::move(page), {}};
    entry.state.name = name;
    entry.state.pageKey = name;
    entry.key = name + QStringLiteral("#push") + QString::number(++m_pushes);
    stack.append(std::move(entry));
    setStack(std::move(stack));
}

void Router::replace(const QString& location) {
    // Resolved before the stack is touched, so the redirect rule still sees the old top.
    Entry entry = resolve(location).constLast();
    entry.key = entry.state.pageKey + QStringLiteral("#push") + QString::number(++m_pushes);
    QList<Entry> stack = m_stack;
    if (stack.size() > 1)
        stack.removeLast();
    stack.append(std::move(entry));
    setStack(std::move(stack));
}

void Router::removeWhere(const std::function<bool(const Entry&)>& predicate) {
    QList<Entry> stack;
    stack.reserve(m_stack.size());
    for (qsizetype i = 0; i < m_stack.size(); ++i) {
        // The first entry is kept without asking the predicate, so the stack cannot become empty.
        if (i == 0 || !predicate(m_stack.at(i)))
            stack.append(m_stack.at(i));
    }
    // Nothing was removed, so no change is signalled.
    if (stack.size() == m_stack.size())
        return;
    setStack(std::move(stack));
}

void Router::pop() {
    if (!canPop()) {
        return;
    }
    QList<Entry> stack = m_stack;
    stack.removeLast();
    setStack(std::move(stack));
}

void Router::popWhile(const std::function<bool(const Entry&)>& predicate) {
    qsizetype size = m_stack.size();
    // Goes from the top downwards and stops at the first entry that fails, so matching entries
    // below that one stay.
    while (size > 1 && predicate(m_stack.at(size - 1))) {
        --size;
    }
    if (size == m_stack.size()) {
        return;
    }
    // One step for all removed pages, so changed() is emitted once however many go.
    setStack(m_stack.mid(0, size));
}

void Router::popToFirst() {
    if (!canPop()) {
        return;
    }
    setStack(m_stack.mid(0, 1));
}

// When the current location still stands, the stack is left alone, pushed pages included.
// Otherwise the whole stack gives way to the pages of the new location.
void Router::refresh() {
    const QString current = location();
    QList<Entry> entries = resolve(current);
    // The error is checked as well, because a redirect loop can end in an error page that carries
    // the current location.
    if (entries.constLast().state.location() == current && !entries.constLast().state.error) {
        return;
    }
    // One error page would only follow another, so the shown one stays and nothing is signalled.
    if (entries.constLast().state.error && m_stack.constLast().state.error) {
        return;
    }
    setStack(std::move(entries));
}

QString Router::location() const {
    return m_stack.isEmpty() ? QStringLiteral("/") : m_stack.constLast().state.location();
}

QString Router::topName() const {
    return m_stack.isEmpty() ? QString() : m_stack.constLast().state.name;
}

const RouterState& Router::state() const {
    return m_stack.constLast().state;
}

// Searches depth-first, a route before its children, and gives the full pattern, parameters
// unfilled, such as "/chat/:chatId". With duplicate names the first one found wins.
std::optional<QString> Router::findNamed(const QList<Route>& routes, const QString& parentPath,
                                         const QString& name) const {
    for (const Route& route : routes) {
        const QString fullPath = joinPath(parentPath, route.path);
        if (route.name == name) {
            return fullPath;
        }
        if (std::optional<QString> found = findNamed(route.routes, fullPath, name)) {
            return found;
        }
    }
    return std::nullopt;
}

QString Router::namedLocation(const QString& name, const QHash<QString, QString>& pathParameters,
                              const QList<QPair<QString, std::optional<QString>>>& query) const {
    std::optional<QString> pattern;
    for (const RouteEntry& entry : m_config.routes) {
        if (const Route* route = std::get_if<Route>(&entry)) {
            // Wrapped in a list of one, so that the top-level route's own name is checked along
            // with its descendants'.
            pattern = findNamed({*route}, QString(), name);
        } else {
            for (const QList<Route>& branch : std::get<ShellRoute>(entry).branches) {
                if ((pattern = findNamed(branch, QString(), name))) {
                    break;
                }
            }
        }
        // The break above leaves only the loop over branches; this one ends the search, or the
        // next entry would overwrite the pattern found.
        if (pattern) {
            break;
        }
    }
    if (!pattern) {
        return {};
    }
    QStringList segments;
    for (const QString& segment : pattern->split(u'/', Qt::SkipEmptyParts)) {
        // Values are encoded as one segment, so a "/" inside does not split the path: chatId "a/b"
        // gives "/chat/a%2Fb".
        segments.append(segment.startsWith(u':') ? encodePathSegment(pathParameters.value(segment.mid(1)))
                                                 : segment);
    }
    // Starts with "/" even for the root route, so an empty result can only mean an unknown name,
    // which goNamed relies on.
    return withQuery(u'/' + segments.join(u'/'), query);
}

void Router::goNamed(const QString& name, const QHash<QString, QString>& pathParameters,
                     const QList<QPair<QString, std::optional<QString>>>& query) {
    const QString location = namedLocation(name, pathParameters, query);
    if (location.isEmpty()) {
        // The error page carries the current location, as an unknown name has none of its own, and
        // it replaces the whole stack.
        setStack(errorEntries(Location::parse(this->location()), QStringLiteral("no route named ") + name));
        return;
    }
    go(location);
}

}  // namespace zuvaro::router

#include "moc_router.cpp"
