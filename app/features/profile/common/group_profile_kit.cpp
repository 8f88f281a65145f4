/*
 * Gives the group and channel screens localized fallback names, the number of waiting join
 * requests, and the steps that follow joining, leaving or deleting a chat. A screen calls
 * request() on the count; the fetch waits for its turn, asks the chat service and emits changed(),
 * which refreshes the labels built here. A generation number ties an answer to the newest request.
 * Leaving and deleting go through the chat list first and clear the desktop selection afterwards;
 * the screen is held by QPointer because it can vanish during a wait.
 */
#include "app/features/profile/common/group_profile_kit.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/repeated_get_hold.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/row_menu.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QColor groupProfileSubtleInkFor(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark ? AppColors::textSecondaryFor(context)
                                                                : QColor::fromRgba(0xFF6C737F);
}

namespace {

// A name made of spaces counts as missing: "  " gives the fallback, while " Ann " gives "Ann".
QString trimmedOr(const std::optional<QString>& name, const QString& fallback) {
    const QString trimmed = name ? name->trimmed() : QString();
    return trimmed.isEmpty() ? fallback : trimmed;
}

}  // namespace

QString fallbackGroupName(const std::optional<QString>& name) {
    return trimmedOr(name, pickText(u"Group"_s, u"群组"_s, u"群組"_s));
}

QString fallbackThisGroupName(const std::optional<QString>& name) {
    return trimmedOr(name, pickText(u"this group"_s, u"该群组"_s, u"該群組"_s));
}

QString fallbackAdminName(const std::optional<QString>& name) {
    return trimmedOr(name, pickText(u"Admin"_s, u"管理员"_s, u"管理員"_s));
}

QString creatorText() {
    return pickText(u"Owner"_s, u"创建者"_s, u"建立者"_s);
}

QString groupMemberCountText(qint64 count) {
    // The English noun follows the number: 1 gives "1 member", 0 and 2 give "0 members" and "2
    // members". The Chinese texts have one form.
    return QString::number(count) +
           pickText(count == 1 ? u" member"_s : u" members"_s, u" 位成员"_s, u" 位成員"_s);
}

QString pendingCountSuffix(std::optional<int> count) {
    if (!count || *count < 1)
        return {};
    return u"（"_s + (*count >= 100 ? u"99+"_s : QString::number(*count)) + u"）"_s;
}

QWidget* buildPendingCountLabel(QPointer<PendingJoinRequestCount> counter) {
    auto* label = new QLabel;
    label->setObjectName(u"pendingRequestCount"_s);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    setProfileTextColor(label, profileRed());
    // The counter is captured as a QPointer, so a refresh after its destruction clears the text
    // instead of reading a dead object.
    const auto update = [label, counter] {
        label->setText(counter && !counter->isLoading() ? pendingCountSuffix(counter->count()) : QString());
    };
    // changed() comes with the next answer, so a count that is already known has to be read here.
    update();
    // The label is the connection's context: the connection ends with it, and the captured raw
    // pointer is not used after that.
    if (counter)
        QObject::connect(counter.data(), &PendingJoinRequestCount::changed, label, update);
    return label;
}

// ---- the pending join-request count ------------------------------------------------------

PendingJoinRequestCount::PendingJoinRequestCount(ProviderContainer& container, QString chatId,
                                                 QObject* parent)
    : QObject(parent), m_container(container), m_chatId(std::move(chatId)) {}

void PendingJoinRequestCount::request() {
    // Set before the fetch starts, so isLoading() is true as soon as request() returns. Two quick
    // calls start generations 1 and 2, and the first then fails its generation check.
    m_loading = true;
    fireAndForget(fetch(++m_generation));
}

void PendingJoinRequestCount::noteReadStart(qint64 startUs) {
    // The stored time moves forward only: with 500 stored, a note of 300 changes nothing and 800
    // replaces it.
    if (!m_lastReadUs || *m_lastReadUs < startUs)
        m_lastReadUs = startUs;
}

QCoro::Task<void> PendingJoinRequestCount::fetch(quint64 generation) {
    const bool spaced = co_await spaceRepeatedRead(this, &m_lastReadUs);
    if (!spaced)
        co_return;
    // A newer request asked meanwhile reads for both.
    if (generation != m_generation)
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    const api::ApiResponse<QList<JoinRequest>> reply =
        co_await whileAlive(this, service.getJoinRequests(m_chatId));
    // A request() made during the wait owns the loading flag now, so a stale answer must leave
    // before the flag is cleared.
    if (generation != m_generation)
        co_return;
    // Flag and count are both set before the signal, because listeners read them in their slots
    // and show nothing while isLoading() is true.
    m_loading = false;
    m_count = reply.isSuccess() && reply.data() ? int(reply.data()->size()) : 0;
    Q_EMIT changed();
}

// ---- leaving and deleting ----------------------------------------------------------------

QCoro::Task<bool> leaveChatStep(ProviderContainer& container, QPointer<QWidget> screen, QString chatId) {
    ChatListNotifier& chats = container.read(chatListProvider);
    // The wait is bound to the chat list, not to the screen, since the cleanup below is needed
    // even if the screen has closed meanwhile.
    const ChatListNotifier::LeaveChatResult result =
        co_await whileAlive(&chats, chats.leaveChatFromServer(chatId));
    if (result.success) {
        // Clearing the selection may close the screen itself (the desktop panel showing it).
        const bool shown = !screen.isNull();
        // The chat list has dropped the row already; what the shell shows of it goes too.
        clearDesktopSelectionOf(container, chatId);
        if (shown)
            container.read(appRouterProvider).go(u"/home"_s);
        co_return true;
    }
    // A refusal without an error text shows no bar; the caller learns of it from the false result.
    if (screen && result.error)
        showProfileBar(screen, *result.error, ProfileBar{.red = true});
    co_return false;
}

QCoro::Task<bool> reloadChatDetailAfterJoin(ProviderContainer& container, QString chatId) {
    const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(api::kRepeatedGetHold) +
                       std::chrono::milliseconds(50);
    const bool alive = co_await delay(pause, &container);
    // The container reference must not be used once it is gone, so this return has to come before
    // the invalidation.
    if (!alive)
        co_return false;
    invalidateChatDetail(container, chatId);
    co_return true;
}

QCoro::Task<void> dropDeletedChat(ProviderContainer& container, QString chatId) {
    ChatListNotifier& chats = container.read(chatListProvider);
    const ChatListNotifier::DeleteChatOutcome outcome = co_await whileAlive(&chats, chats.deleteChat(chatId));
    // The service may refuse to hide a chat it has just deleted; the row goes all the same.
    if (!outcome.done)
        chats.removeChat(chatId);
    // Runs whether or not the hide succeeded. Unlike leaveChatStep, this step does not navigate or
    // show a bar.
    clearDesktopSelectionOf(container, chatId);
}

}  // namespace zuvaro::app

#include "moc_group_profile_kit.cpp"
