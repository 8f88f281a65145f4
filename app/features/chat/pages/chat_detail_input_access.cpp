// The bottom area of groups and channels: the rule that picks the composer or a bar, the bars,
// and joining from the join button.
#include "app/features/chat/pages/chat_detail_input_access.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/shared/widgets/glyphs.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A little over the REST client's window for repeated identical reads.
constexpr std::chrono::milliseconds kJoinReloadDelay{350};

QString accessText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return chat_texts::localized(en, zhCN, zhTW);
}

// A full-width bar with a thin top border; tappable when `onTap` is set.
class AccessBar : public QWidget {
public:
    AccessBar(const QString& objectName, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(objectName);
        // The bar paints its own background in paintEvent, so a style sheet background is not
        // wanted here.
        setAttribute(Qt::WA_StyledBackground, false);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
    }

    void tap() {
        if (m_onTap)
            m_onTap();
    }

protected:
    // The colours are asked for at each paint, so a repaint after a theme change picks up the new
    // ones. The 1 px divider is painted second because the surface fill covers the whole bar.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::surfaceFor(this));
        painter.fillRect(QRect(0, 0, width(), 1), AppColors::dividerFor(this));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the bar does not count, so a press can be taken back by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

enum class AccessIcon { mutedSpeaker, addCircle, hourglass, retry };

// There is no default case, so a compiler can warn when a new kind is left out. The retry kind
// breaks out of the switch and gets the refresh glyph below it.
AppGlyph accessGlyph(AccessIcon kind) {
    switch (kind) {
        case AccessIcon::mutedSpeaker:
            return AppGlyph::speakerMuted;
        case AccessIcon::addCircle:
            return AppGlyph::plusCircle;
        case AccessIcon::hourglass:
            return AppGlyph::hourglass;
        case AccessIcon::retry:
            break;
    }
    return AppGlyph::refresh;
}

// The bars' line icons, a little finer than the set's default stroke.
QPixmap accessIconPixmap(AccessIcon kind, const QColor& color, int size, qreal ratio) {
    return glyphPixmap(accessGlyph(kind), color, size, ratio, 1.8);
}

// An icon and a text, centred, in one colour.
QLabel* accessRow(QWidget* bar, AccessIcon icon, const QString& text, const QColor& color, int pixelSize,
                  QFont::Weight weight, const QString& labelName, QWidget* inside = nullptr) {
    // The muted bar puts its row in a rounded box inside the bar; the other bars put it straight
    // into the bar.
    QWidget* host = inside ? inside : bar;
    // A widget can have only one layout. An AccessBar already made one in its constructor, which
    // is reused with its margins of 16 and 12. The muted box has none yet, so it gets a new one
    // with 16 and 10.
    auto* row = qobject_cast<QHBoxLayout*>(host->layout());
    if (!row) {
        row = new QHBoxLayout(host);
        row->setContentsMargins(16, 10, 16, 10);
    }
    row->setSpacing(8);
    row->addStretch(1);
    auto* glyph = new QLabel(host);
    glyph->setObjectName(u"chat_access_icon"_s);
    glyph->setStyleSheet(u"background: transparent;"_s);
    // The icon follows the text size: 14 px text gets a 19 px icon, and 17 px text a 22 px one.
    const int iconSize = pixelSize + 5;
    glyph->setFixedSize(iconSize, iconSize);
    glyph->setPixmap(accessIconPixmap(icon, color, iconSize, bar->devicePixelRatioF()));
    row->addWidget(glyph);
    auto* label = new QLabel(text, host);
    label->setObjectName(labelName);
    // Keeps the label from reading any markup in the text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name()));
    row->addWidget(label);
    row->addStretch(1);
    return label;
}

}  // namespace

// Builds the composer and the four bars up front, after which refresh() only switches between
// them. The composer is therefore hidden and not destroyed while a bar shows. The order matters:
// the views must exist before the sources are watched, because a change in a source calls
// refresh(), and the last call here picks the first view from the current state.
ChatAccessArea::ChatAccessArea(ProviderContainer& container, const QString& chatId, ChatType chatType,
                               std::function<QWidget*(QWidget*)> buildComposer, QWidget* parent)
    : QWidget(parent), m_container(container), m_chatId(chatId), m_chatType(chatType) {
    setObjectName(u"chat_access_area"_s);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_composer = buildComposer(this);
    m_stack->addWidget(m_composer);
    m_mutedBar = _buildMutedBar(this);
    m_stack->addWidget(m_mutedBar);
    m_joinButton = _buildJoinButton(this);
    m_stack->addWidget(m_joinButton);
    m_pendingBar = _buildPendingRequestBar(this);
    m_stack->addWidget(m_pendingBar);
    m_retryBar = _buildRetryBar(this);
    m_stack->addWidget(m_retryBar);
    m_stack->setCurrentWidget(m_composer);

    watchSources();
    // A value built anew (a refetch, a join, another account) is followed again on a later turn,
    // once the container has let go of the old one.
    connect(&m_container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        // Providers are compared by address, so only this chat's details and the watched account's
        // mute status get past this point. The account is read when the signal arrives, which
        // keeps the test right after a change of account.
        if (provider != &chatDetailProvider(m_chatId) &&
            provider != &myMuteStatusProvider(ChatUserKey{m_chatId, m_watchedUuid}))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The area may have been disposed between the signal and this queued call.
                if (!m_active)
                    return;
                watchSources();
                refresh();
            },
            Qt::QueuedConnection);
    });
    refresh();
}

ChatAccessArea::~ChatAccessArea() {
    dispose();
}

// May be called before destruction and again by the destructor; the second call does nothing. The
// flag falls first, so that a queued call, a timer or a join that is still waiting finds the area
// inactive. The connections and the provider watches are then let go, and the last view stays as
// it was.
void ChatAccessArea::dispose() {
    if (!m_active)
        return;
    m_active = false;
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    disconnect(&m_container, nullptr, this, nullptr);
    m_detailWatch.reset();
    m_muteWatch.reset();
}

// Follows the account, the chat details and the account's mute status. The old connections are
// dropped first, so calling this again does not make one change call refresh() twice.
void ChatAccessArea::watchSources() {
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    const auto changed = [this] { refresh(); };
    AuthService& auth = m_container.read(authServiceProvider);
    m_sourceConnections.append(connect(&auth, &NotifierBase::stateChanged, this, [this] {
        // Another account reads its own mute status.
        if (m_container.read(authServiceProvider).state().accountId() != m_watchedUuid)
            watchSources();
        refresh();
    }));
    // Must be set before the mute provider is looked up below, and is what later account changes
    // are compared with.
    m_watchedUuid = auth.state().accountId();
    m_detailWatch = m_container.watch(chatDetailProvider(m_chatId));
    m_sourceConnections.append(
        connect(&m_container.read(chatDetailProvider(m_chatId)), &NotifierBase::stateChanged, this, changed));
    // With nobody signed in there is no mute status to follow, and the watch for the previous
    // account is released.
    if (m_watchedUuid.isEmpty()) {
        m_muteWatch.reset();
        return;
    }
    const auto& mute = myMuteStatusProvider(ChatUserKey{m_chatId, m_watchedUuid});
    m_muteWatch = m_container.watch(mute);
    m_sourceConnections.append(connect(&m_container.read(mute), &NotifierBase::stateChanged, this, changed));
}

// Collects all that the rule needs into one snapshot, the current time included, so that decide()
// itself reads no provider and no clock.
ChatAccessInputs ChatAccessArea::currentInputs() {
    ChatAccessInputs inputs;
    inputs.chatType = m_chatType;
    inputs.uuid = m_container.read(authServiceProvider).state().accountId();
    inputs.now = Clock::current().now();
    const AsyncValue<std::optional<Chat>>& details = m_container.read(chatDetailProvider(m_chatId)).state();
    // The last outcome is remembered because a reload may for a time have neither a value nor an
    // error. A joined chat then keeps its view, and a failed one keeps its retry bar, until the
    // new result arrives. A value is tested before an error, so details that have both count as
    // loaded.
    if (details.hasValue()) {
        m_lastDetails = ChatAccessInputs::Details::loaded;
        // The loaded value may itself be empty, meaning the answer held no chat; the rule then
        // offers the join button.
        m_lastChat = *details.value;
    } else if (details.hasError()) {
        m_lastDetails = ChatAccessInputs::Details::failed;
        m_lastChat.reset();
    }
    // Reports loading only until the first result, whether good or bad.
    inputs.details = m_lastDetails.value_or(ChatAccessInputs::Details::loading);
    inputs.chat = m_lastChat;
    if (!inputs.uuid.isEmpty() && inputs.uuid == m_watchedUuid) {
        const AsyncValue<std::optional<MuteStatus>>& mute =
            m_container.read(myMuteStatusProvider(ChatUserKey{m_chatId, inputs.uuid})).state();
        // A mute status that is still loading or has failed stays empty, and the rule treats that
        // as not muted.
        if (mute.hasValue())
            inputs.muteStatus = *mute.value;
    }
    return inputs;
}

// The one place that changes the view after construction. Each source calls it on a change, and it
// works out the decision from scratch, so repeated calls do no harm.
void ChatAccessArea::refresh() {
    if (!m_active)
        return;
    m_decision = decide(currentInputs());
    switch (m_decision.view) {
        case ChatAccessDecision::View::composer:
            m_stack->setCurrentWidget(m_composer);
            break;
        case ChatAccessDecision::View::mutedBar:
            // The text is set before the switch, so the bar does not appear with an earlier text.
            m_mutedLabel->setText(m_decision.mutedText);
            m_stack->setCurrentWidget(m_mutedBar);
            break;
        case ChatAccessDecision::View::joinButton:
            m_stack->setCurrentWidget(m_joinButton);
            break;
        case ChatAccessDecision::View::pendingRequestBar:
            m_stack->setCurrentWidget(m_pendingBar);
            break;
        case ChatAccessDecision::View::retryBar:
            m_stack->setCurrentWidget(m_retryBar);
            break;
    }
}

// ---- the rule ----

ChatAccessDecision ChatAccessArea::decide(const ChatAccessInputs& inputs) {
    using View = ChatAccessDecision::View;
    switch (inputs.details) {
        case ChatAccessInputs::Details::loading:
            // Until the first result the user is treated as a member, so a member does not see the
            // join button flash up. The role and group rules are skipped in that state, but a
            // known personal mute still applies.
            return decideForMember(inputs);
        case ChatAccessInputs::Details::failed:
            // A network error says nothing about membership: the user may retry.
            return {View::retryBar, {}};
        case ChatAccessInputs::Details::loaded:
            break;
    }
    // Any role other than 0 is membership, and it is tested before a pending request: a request
    // counts only for someone who is not yet in the chat.
    if (inputs.chat && inputs.chat->myRole != 0)
        return decideForMember(inputs);
    if (inputs.chat && inputs.chat->pendingRequest)
        return {View::pendingRequestBar, {}};
    return {View::joinButton, {}};
}

// Applies the rules from the widest to the narrowest: who may post in a channel, then a mute of
// the whole group, then the user's own mute. The first that fits supplies the text. The default
// decision is returned when none applies or nobody is signed in.
ChatAccessDecision ChatAccessArea::decideForMember(const ChatAccessInputs& inputs) {
    using View = ChatAccessDecision::View;
    if (inputs.uuid.isEmpty())
        return {};
    if (inputs.details == ChatAccessInputs::Details::loaded && inputs.chat) {
        const Chat& chat = *inputs.chat;
        // A role of 2 or more passes this test and the group one below, but can still be stopped
        // by a personal mute further down.
        if (inputs.chatType == ChatType::channel && chat.myRole < 2)
            return {View::mutedBar,
                    accessText(u"Only admins can post"_s, u"仅管理员可发布内容"_s, u"僅管理員可發布內容"_s)};
        if (inputs.chatType == ChatType::group && !chat.canSendMessage && chat.myRole < 2)
            return {View::mutedBar,
                    accessText(u"Group is muted for all members"_s, u"全员禁言中"_s, u"全員禁言中"_s)};
    }
    if (!inputs.muteStatus || !inputs.muteStatus->isMuted)
        return {};
    // A mute without an end time is shown without a remaining time.
    if (!inputs.muteStatus->muteEndTime)
        return {View::mutedBar, accessText(u"You have been muted"_s, u"您已被禁言"_s, u"您已被禁言"_s)};
    const auto remaining = *inputs.muteStatus->muteEndTime - inputs.now;
    // A mute whose end has passed no longer counts, even if the stored status still says muted.
    if (remaining.count() < 0)
        return {};
    // Each cast converts the whole span and drops the fraction, so the largest unit has to be
    // tested first. 49 hours gives 2 days and 49 hours, and is shown as 2 days; 90 minutes gives 0
    // days and 1 hour, and is shown as 1 hour; 59 and a half minutes is shown as 59 minutes.
    const qint64 days = std::chrono::duration_cast<std::chrono::days>(remaining).count();
    const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(remaining).count();
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(remaining).count();
    if (days >= 1) {
        const QString n = QString::number(days);
        return {View::mutedBar,
                accessText(u"You have been muted. "_s + n + u" day(s) remaining"_s,
                           u"您已被禁言，剩余 "_s + n + u" 天"_s, u"您已被禁言，剩餘 "_s + n + u" 天"_s)};
    }
    if (hours == 0) {
        const QString n = QString::number(minutes);
        return {View::mutedBar,
                accessText(u"You have been muted. "_s + n + u" minute(s) remaining"_s,
                           u"您已被禁言，剩余 "_s + n + u" 分钟"_s, u"您已被禁言，剩餘 "_s + n + u" 分鐘"_s)};
    }
    const QString n = QString::number(hours);
    return {View::mutedBar,
            accessText(u"You have been muted. "_s + n + u" hour(s) remaining"_s,
                       u"您已被禁言，剩余 "_s + n + u" 小时"_s, u"您已被禁言，剩餘 "_s + n + u" 小時"_s)};
}

// ---- the bars ----

QWidget* ChatAccessArea::_buildMutedBar(QWidget* parent) {
    // The empty callback makes the bar ignore taps. The label starts empty and is kept in
    // m_mutedLabel, because refresh() fills in the reason each time the bar is chosen.
    auto* bar = new AccessBar(u"chat_muted_bar"_s, {}, parent);
    auto* box = new QFrame(bar);
    box->setObjectName(u"chat_muted_box"_s);
    box->setStyleSheet(u"QFrame#chat_muted_box { background: %1; border-radius: 20px; }"_s.arg(
        AppColors::inputBackgroundFor(bar).name()));
    bar->layout()->addWidget(box);
    m_mutedLabel = accessRow(bar, AccessIcon::mutedSpeaker, QString(), AppColors::textSecondaryFor(bar), 14,
                             QFont::Normal, u"chat_muted_text"_s, box);
    return bar;
}

QWidget* ChatAccessArea::_buildJoinButton(QWidget* parent) {
    const bool isChannel = m_chatType == ChatType::channel;
    // The callback may hold the area by plain pointer because the bar is a child of the area and
    // goes away with it. The join runs on its own; the tap does not wait for it.
    auto* bar = new AccessBar(
        u"chat_join_button"_s, [this, isChannel] { fireAndForget(_joinChat(isChannel)); }, parent);
    const QString text =
        isChannel ? chat_texts::translate(u"join_channel"_s,
                                          accessText(u"Join Channel"_s, u"加入频道"_s, u"加入頻道"_s))
                  : chat_texts::translate(u"join_group"_s,
                                          accessText(u"Join Group"_s, u"加入群组"_s, u"加入群組"_s));
    m_joinLabel = accessRow(bar, AccessIcon::addCircle, text, AppColors::primaryFor(bar), 17, QFont::Medium,
                            u"chat_join_text"_s);
    return bar;
}

QWidget* ChatAccessArea::_buildPendingRequestBar(QWidget* parent) {
    auto* bar = new AccessBar(u"chat_pending_request_bar"_s, {}, parent);
    accessRow(bar, AccessIcon::hourglass,
              chat_texts::translate(u"pending_request_submitted"_s,
                                    accessText(u"Request submitted, waiting for approval"_s,
                                               u"已提交申请，等待审批"_s, u"已提交申請，等待審批"_s)),
              QColor(0xFF, 0x98, 0x00), 15, QFont::Normal, u"chat_pending_request_text"_s);
    return bar;
}

QWidget* ChatAccessArea::_buildRetryBar(QWidget* parent) {
    // A tap only invalidates the chat details. The container's invalidated signal then makes the
    // area watch the new value, and the bar stays until a result arrives.
    auto* bar = new AccessBar(
        u"chat_access_retry_bar"_s, [this] { invalidateChatDetail(m_container, m_chatId); }, parent);
    accessRow(bar, AccessIcon::retry,
              accessText(u"Couldn't load this chat. Tap to retry."_s, u"会话加载失败，点击重试"_s,
                         u"會話載入失敗，點擊重試"_s),
              AppColors::textSecondaryFor(bar), 15, QFont::Normal, u"chat_access_retry_text"_s);
    return bar;
}

// ---- joining ----

QCoro::Task<> ChatAccessArea::_joinChat(bool isChannel) {
    // Drops further taps while a join is under way, so one request runs at a time for this area.
    if (m_joining || !m_active)
        co_return;
    m_joining = true;
    // The area may be destroyed during the request, so the chat id and the container are held in
    // locals and the guard is checked before any member is touched again.
    const QPointer<ChatAccessArea> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_chatId;
    const ChatListNotifier::JoinChatResult result =
        co_await container.read(chatListProvider).joinChatFromServer(chatId);
    // Leaving m_joining set does not matter here: an area that was disposed does not start another
    // join.
    if (!self || !self->m_active)
        co_return;
    // Cleared for success and failure alike, so a failed join can be tried again from the same
    // button.
    m_joining = false;
    if (result.success && result.requiresApproval) {
        // The message that came with the result is preferred; the built-in text stands in when it
        // is missing or empty.
        QString text = result.message.value_or(QString());
        if (text.isEmpty()) {
            text = isChannel ? accessText(u"Subscription request submitted. Please wait for approval."_s,
                                          u"已提交订阅申请，请等待审批"_s, u"已提交訂閱申請，請等待審批"_s)
                             : accessText(u"Join request submitted. Please wait for approval."_s,
                                          u"已提交加入申请，请等待审批"_s, u"已提交加入申請，請等待審批"_s);
        }
        Q_EMIT noticeRequested(text, false);
        // Reloads the details at once, so that a pending request in the new answer can replace the
        // join button with the waiting bar.
        invalidateChatDetail(container, chatId);
    } else if (result.success) {
        // The join has just read the chat itself; the client answers the same read again within
        // its hold with that answer, from before the join, so the reload waits for the hold to pass.
        ClockTimer::singleShot(kJoinReloadDelay, this, [this] {
            // The area can be disposed yet still exist when the timer fires, so being alive is not
            // enough.
            if (m_active)
                invalidateChatDetail(m_container, m_chatId);
        });
        // The notice goes out straight away, ahead of the delayed reload that changes the view.
        Q_EMIT noticeRequested(isChannel ? accessText(u"Channel joined"_s, u"已订阅频道"_s, u"已訂閱頻道"_s)
                                         : accessText(u"Group joined"_s, u"已加入群组"_s, u"已加入群組"_s),
                               false);
    } else {
        // A failure changes no state and reloads nothing, so the join button stays in place.
        QString text = result.error.value_or(QString());
        if (text.isEmpty()) {
            text = isChannel ? accessText(u"Join channel failed"_s, u"订阅失败"_s, u"訂閱失敗"_s)
                             : accessText(u"Join group failed"_s, u"加入失败"_s, u"加入失敗"_s);
        }
        Q_EMIT noticeRequested(text, false);
    }
}

}  // namespace zuvaro::app

#include "moc_chat_detail_input_access.cpp"
