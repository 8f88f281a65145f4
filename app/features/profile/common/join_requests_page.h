#pragma once
// The pending requests to join a group or subscribe to a channel, reviewed by its owner and
// admins, and the count badge that the group and channel screens put at the end of the row
// that opens them. One page for both; the variant decides the title, the name on a card and
// the texts of a refusal.

#include "app/core/services/chat/chat_operation_models.h"
#include "framework/timestamp.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class FancyRefreshIndicator;
class LazyListView;
class PendingJoinRequestCount;

enum class JoinRequestsVariant { group, channel };

// How long ago `createdAt` was, from `now`, in whole units rounded toward zero: "Just now" below
// a minute (a time ahead included), minutes, hours, days below 7 ("1 days ago" too), then the
// local calendar date without year: "M/D", or "M月D日" in Chinese.
QString formatJoinRequestTime(Timestamp createdAt, Timestamp now);

// The top bar of a page opened from a profile screen: a back arrow that runs `back` and the
// centred title in 17 px semi-bold, on the surface colour. The title label is named "pageTitle".
QWidget* buildProfileSubPageBar(const QString& title, std::function<void()> back, QWidget* parent);

// The name on a request's card: for a group the trimmed nickname or "User"; for a channel the
// nickname as received.
QString joinRequestName(const JoinRequest& request, JoinRequestsVariant variant);

// The end of a requests row: a red pill with the pending count ("99+" from 100) and a gap of 6
// before a grey chevron of 20; only the chevron below 1, while waiting and after a failure. It
// shows what `count` holds and never asks for it itself.
class JoinRequestCountBadge : public QWidget {
    Q_OBJECT

public:
    explicit JoinRequestCountBadge(PendingJoinRequestCount* count, QWidget* parent = nullptr);

    // The pill's text; empty when no pill shows.
    QString pillText() const;
    static QString pillTextFor(std::optional<int> count);

private:
    void update();

    QPointer<PendingJoinRequestCount> m_count;
    QLabel* m_pill;
};

class JoinRequestsPage : public QWidget {
    Q_OBJECT

public:
    enum class View { loading, error, empty, list };

    // `close` leaves the page (its back arrow).
    JoinRequestsPage(ProviderContainer& container, QString chatId, JoinRequestsVariant variant,
                     std::function<void()> close, QWidget* parent = nullptr);
    ~JoinRequestsPage() override;

    const QString& chatId() const { return m_chatId; }
    JoinRequestsVariant variant() const { return m_variant; }
    QString title() const;
    View view() const;
    const QList<JoinRequest>& requests() const { return m_requests; }
    const std::optional<QString>& errorText() const { return m_error; }
    bool isLoading() const { return m_loading; }

    // The views, for tests.
    LazyListView* list() const { return m_list; }
    FancyRefreshIndicator* refresh() const { return m_refresh; }
    QPushButton* retryButton() const { return m_retry; }
    QWidget* card(const QString& requestId) const;

    // When the last read of these requests started (microseconds since the epoch): a reload within
    // the REST client's hold of it waits the rest out, as the client answers a repeat that soon
    // with the earlier answer.
    // The opener may pass on the time of its own count's read.
    std::optional<qint64> lastReadStartUs() const { return m_lastReadUs; }
    void setLastReadStartUs(std::optional<qint64> startUs) { m_lastReadUs = startUs; }

    QCoro::Task<void> _loadRequests();
    QCoro::Task<void> _reviewRequest(JoinRequest request, bool approve);

Q_SIGNALS:
    // A read of the requests went out at `startUs`.
    void readStarted(qint64 startUs);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    QWidget* _buildRequestCard(const JoinRequest& request, QWidget* parent);
    void showBar(const QString& text, bool red);

    ProviderContainer& m_container;
    const QString m_chatId;
    const JoinRequestsVariant m_variant;
    std::function<void()> m_close;
    bool m_started = false;
    bool m_closing = false;

    QList<JoinRequest> m_requests;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<qint64> m_lastReadUs;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    LazyListView* m_list = nullptr;
    FancyRefreshIndicator* m_refresh = nullptr;
};

// Pushes the requests page of `chatId` on the application router and completes once it has left
// the stack (or the router went). The page and the opener's `count` tell each other when they
// last read the requests, so that neither's next read comes within the REST client's hold.
QCoro::Task<void> openJoinRequestsPage(ProviderContainer& container, QString chatId,
                                       JoinRequestsVariant variant,
                                       QPointer<PendingJoinRequestCount> count = {});

}  // namespace zuvaro::app
