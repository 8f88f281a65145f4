#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zuvaro::app {

// The moments feed.
struct MomentState {
    QList<QJsonObject> posts;
    QList<QJsonObject> hotTopics;
    bool isLoading = false;
    bool hasMore = true;
    bool isInitialized = false;
    int unreadCount = 0;
    int page = 1;
    std::optional<QString> cursor;

    friend bool operator==(const MomentState&, const MomentState&) = default;
};

// Holds the moments feed of the signed-in user. UI thread only.
class MomentNotifier : public Notifier<MomentState> {
    Q_OBJECT

public:
    explicit MomentNotifier(QObject* parent = nullptr);

    // Back to the initial feed: nothing loaded, page 1 without cursor, no like requests in
    // flight.
    void reset();

private:
    QSet<QString> m_likesInFlight;
};

extern const Provider<MomentNotifier> momentProvider;

}  // namespace zuvaro::app
