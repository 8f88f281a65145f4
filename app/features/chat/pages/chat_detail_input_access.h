#pragma once

// The bottom area of a group or channel chat: the composer, or the bar that says why the user
// cannot write (not a member, a join request waiting, a channel only admins post in, a group
// muted as a whole, a personal mute) or that the chat could not be loaded. The composer is built
// once and kept while a bar shows, so its text and focus survive every change of the details.

#include "app/core/models/chat.h"
#include "app/core/models/chat_member.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;
class QLabel;

namespace zuvaro::app {

// What the bottom area shows.
struct ChatAccessDecision {
    enum class View { composer, mutedBar, joinButton, pendingRequestBar, retryBar };
    View view = View::composer;
    QString mutedText;  // with View::mutedBar, in the interface language

    friend bool operator==(const ChatAccessDecision&, const ChatAccessDecision&) = default;
};

// What the decision reads.
struct ChatAccessInputs {
    enum class Details { loading, failed, loaded };
    Details details = Details::loading;
    std::optional<Chat> chat;  // with Details::loaded; none when the server knows no such chat
    ChatType chatType = ChatType::group;
    QString uuid;
    // The user's own mute as loaded; none while it loads, when it failed or held nothing.
    std::optional<MuteStatus> muteStatus;
    Timestamp now;
};

class ChatAccessArea : public QWidget {
    Q_OBJECT

public:
    // `buildComposer` makes the composer column once, as a child of the area.
    ChatAccessArea(ProviderContainer& container, const QString& chatId, ChatType chatType,
                   std::function<QWidget*(QWidget*)> buildComposer, QWidget* parent = nullptr);
    ~ChatAccessArea() override;

    // The choice for a group or channel chat, as a pure rule.
    static ChatAccessDecision decide(const ChatAccessInputs& inputs);
    // The member's part of it: a muted bar or the composer.
    static ChatAccessDecision decideForMember(const ChatAccessInputs& inputs);

    const ChatAccessDecision& currentDecision() const { return m_decision; }
    // Stops following the sources; a join under way reports nothing any more.
    void dispose();
    // Decides again from the sources as they are now.
    void refresh();

Q_SIGNALS:
    // A notice for the page's floating bar.
    void noticeRequested(const QString& text, bool isError);

private:
    void watchSources();
    ChatAccessInputs currentInputs();
    QWidget* _buildMutedBar(QWidget* parent);
    QWidget* _buildJoinButton(QWidget* parent);
    QWidget* _buildPendingRequestBar(QWidget* parent);
    QWidget* _buildRetryBar(QWidget* parent);
    QCoro::Task<> _joinChat(bool isChannel);

    ProviderContainer& m_container;
    QString m_chatId;
    ChatType m_chatType;
    bool m_active = true;
    bool m_joining = false;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_composer;
    QPointer<QWidget> m_mutedBar;
    QPointer<QLabel> m_mutedLabel;
    QPointer<QWidget> m_joinButton;
    QPointer<QLabel> m_joinLabel;
    QPointer<QWidget> m_pendingBar;
    QPointer<QWidget> m_retryBar;
    ChatAccessDecision m_decision;
    // The details as last seen outside a refetch: a refetch starts over in the loading state, and
    // the area keeps deciding on what it saw before.
    std::optional<ChatAccessInputs::Details> m_lastDetails;
    std::optional<Chat> m_lastChat;
    QString m_watchedUuid;
    ProviderSubscription m_detailWatch;
    ProviderSubscription m_muteWatch;
    QList<QMetaObject::Connection> m_sourceConnections;
};

}  // namespace zuvaro::app
