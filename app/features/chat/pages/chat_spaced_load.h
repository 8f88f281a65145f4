#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace zuvaro::app {

// The REST client answers a GET repeated within 300 ms with the answer the last one got, from
// before whatever moved the page to load again: a load asked for within that time of the last
// one of its kind goes out once it has passed (one for all such asks).
class SpacedLoad {
public:
    // True when the load must wait: `rerun` is then called once the hold has passed, unless
    // `context` went first. False when it may go now (and its start is noted).
    bool deferWithinHold(const QObject* context, std::function<void()> rerun);

private:
    std::optional<qint64> m_lastStartUs;
    bool m_deferred = false;
};

}  // namespace zuvaro::app
