#pragma once

#include <QString>

namespace zuvaro::app {

// One post of the moments feed, as far as the screens that open it need it: its id. The feed
// fills in the rest when it is built.
struct Moment {
    QString id;

    friend bool operator==(const Moment&, const Moment&) = default;
};

}  // namespace zuvaro::app
