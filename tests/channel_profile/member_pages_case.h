/*
 * Builds the member pages directly on the world's container and window instead of through the
 * router, so a test holds the page pointer from the start. A scripted answer has to be in place
 * before the request it is meant for, so a test calls that step before it opens the page. From
 * then on the page is driven by mouse events and the virtual clock.
 */
#pragma once
// The subscriber list and join requests tests' shared steps on top of the channel world: the two
// pages opened in the world's window, the double's join requests, and a pull to refresh.

#include "app/features/profile/common/join_requests_page.h"
#include "app/features/profile/pages/subscriber_list_page.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/pull_to_refresh.h"
#include "tests/channel_profile/channel_world.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QtMath>

#include <chrono>

// QTest data columns carry their values in a QVariant, so the enum needs a metatype. The macro has
// to stand at global scope, outside the namespace.
Q_DECLARE_METATYPE(zuvaro::app::JoinRequestsVariant)

namespace zuvaro::testing {

class MemberPagesTestCase : public ChannelTestCase {
protected:
    app::SubscriberListPage* openSubscribers(qint64 id) {
        auto* page = new app::SubscriberListPage(w().container(), QString::number(id), {}, w().window());
        page->resize(w().window()->size());
        page->show();
        return page;
    }

    // Nicknames keep the page's own order, so one comparison covers both filtering and sorting.
    static QStringList shownNames(app::SubscriberListPage* page) {
        QStringList names;
        for (const app::ChatMember& member : page->shown())
            names.append(member.nickname);
        return names;
    }

    app::JoinRequestsPage* openRequests(qint64 id, app::JoinRequestsVariant variant) {
        auto* page =
            new app::JoinRequestsPage(w().container(), QString::number(id), variant, {}, w().window());
        page->resize(w().window()->size());
        page->show();
        return page;
    }

    static QString cardText(app::JoinRequestsPage* page, const QString& requestId,
                            const QString& objectName) {
        return labelText(page->card(requestId), objectName);
    }

    // Requests of the double as it answers them, with the given nicknames and times.
    void scriptRequests(qint64 id, const QJsonArray& list) {
        Script answer;
        answer.method = "GET";
        answer.path = QStringLiteral("/api/v1") + chatPath(id, QStringLiteral("/join-requests"));
        // The total is derived from the list, so the two cannot disagree. The script is
        // persistent, so a refresh gets the same answer as the first read.
        answer.reply = FakeReply::ok(
            QJsonObject{{QStringLiteral("list"), list}, {QStringLiteral("total"), list.size()}});
        answer.times = Script::kPersistent;
        w().service().addScript(answer);
    }

    // A drag down past the arming distance and its release, then the snap back.
    void pullDown(app::JoinRequestsPage* page) {
        QAbstractScrollArea* area = page->refresh()->child();
        app::PullToRefresh* gesture = page->refresh()->gesture();
        QWidget* viewport = area->viewport();
        const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // A move carries no button of its own; the one held down travels in the buttons
            // argument.
            QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
        };
        // With an arming distance of 80.5 and a slop of 18, for example, this gives 81 + 18 + 4 =
        // 103, so the drag ends at y 143.
        const int arm = qCeil(gesture->armDistance()) + app::PullToRefresh::kDragSlop + 4;
        send(QEvent::MouseButtonPress, QPoint(100, 40), Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(100, 40 + arm / 2), Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(100, 40 + arm), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(100, 40 + arm), Qt::NoButton);
        // The clock is virtual, so the snap back ends only when time is moved past it, here by 10
        // ms.
        w().env().clock.advance(app::PullToRefresh::kSnapDuration + std::chrono::milliseconds(10));
    }
};

}  // namespace zuvaro::testing
