#pragma once
// What the group and channel screens share about a group's membership: the group's fallback
// names and texts, the pending join-request count, the reload after a join, the leave step and
// the removal of a deleted chat from the client.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The group screen's secondary ink: the secondary text colour in the dark theme, 0xFF6C737F in
// the light one.
QColor groupProfileSubtleInkFor(const QWidget* context);
// The trimmed name, else "Group" / "群组" / "群組".
QString fallbackGroupName(const std::optional<QString>& name);
// The trimmed name, else "this group" / "该群组" / "該群組".
QString fallbackThisGroupName(const std::optional<QString>& name);
// The trimmed name, else "Admin" / "管理员" / "管理員".
QString fallbackAdminName(const std::optional<QString>& name = std::nullopt);
// "Owner" / "创建者" / "建立者".
QString creatorText();
// The count and " members" / " 位成员" / " 位成員" (no singular form).
QString groupMemberCountText(qint64 count);

// The number of join requests waiting in one chat, as the dot, the menu entry and the requests
// row show it. One request serves them all, and only the answer to the newest request is taken;
// a failure counts as 0. Requested on the screen's state rebuilds, never from painting.
class PendingJoinRequestCount : public QObject {
    Q_OBJECT

public:
    PendingJoinRequestCount(ProviderContainer& container, QString chatId, QObject* parent = nullptr);

    // None until the first answer.
    std::optional<int> count() const { return m_count; }
    bool isLoading() const { return m_loading; }
    // Asks again; an answer to an earlier request that comes later is dropped. A read within the
    // REST client's hold of the last one (this count's own, or one noted here) waits it out first,
    // so that it is not refused as a repeat and counted as 0.
    void request();

    // When the last read of the chat's requests started (microseconds since the epoch), by this
    // count or by another reader that noted it; none before the first.
    std::optional<qint64> lastReadStartUs() const { return m_lastReadUs; }
    // Another reader of the same requests (the requests page) started a read at `startUs`.
    void noteReadStart(qint64 startUs);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetch(quint64 generation);

    ProviderContainer& m_container;
    QString m_chatId;
    std::optional<int> m_count;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::optional<qint64> m_lastReadUs;
};

// "（n）", or "（99+）" from 100 on; empty below 1.
QString pendingCountSuffix(std::optional<int> count);
// The end of the requests entry in a screen's menu: the count's suffix in semibold red at 16 px,
// named "pendingRequestCount", empty while the count loads and following its changes.
QWidget* buildPendingCountLabel(QPointer<PendingJoinRequestCount> counter);

// The leave step of the group and channel screens: leaves `chatId` through the chat list (which
// drops the row); on success clears the selection that names it and, while `screen` is still
// shown, moves to "/home"; a refusal shows its text in a red bar on a screen still shown.
QCoro::Task<bool> leaveChatStep(ProviderContainer& container, QPointer<QWidget> screen, QString chatId);

// After a direct join of `chatId`: reads the chat's details again once the REST client would
// send that read again (the join read the chat itself, and a repeat within the client's hold is
// answered with the answer from before the join), `api::kRepeatedGetHold` and 50 ms later. The read follows
// whether or not the screen that joined is still shown; false when the container went first.
QCoro::Task<bool> reloadChatDetailAfterJoin(ProviderContainer& container, QString chatId);

// After the service deleted `chatId`: the chat list drops the row and hides the chat (and the row
// is dropped all the same when the hide is refused), the selection that names it is cleared.
QCoro::Task<void> dropDeletedChat(ProviderContainer& container, QString chatId);

}  // namespace zuvaro::app
