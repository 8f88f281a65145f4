/*
 * Holds the common part of a chat's profile page: the frame with its top bar and lazy list, the
 * data behind it and the operations its variants share. Nothing is watched until the first show,
 * when start() connects to the chat's detail, the chat list, the language and the official ids.
 * Changes from these lead to render(), which draws from readers such as chat() and
 * detailLoading(). The last known chat is kept so that a reload or an error does not blank the
 * page. Once m_closing is set, late signals and replies must no longer reach render().
 */
#include "app/features/profile/common/chat_profile_screen.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/while_alive.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Builds only the empty frame and stores the arguments. The list gets no rows and the top bar no
// buttons here, and no chat data is read.
ChatProfileScreen::ChatProfileScreen(ProviderContainer& container, const QString& chatId,
                                     const std::optional<QString>& name, const std::optional<QString>& avatar,
                                     bool embedded, Refusal refusal, int topBarHeight,
                                     const QString& listName, const QString& topBarName, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_chatId(chatId)
    , m_name(name)
    , m_avatar(avatar)
    , m_embedded(embedded)
    , m_refusal(refusal)
    , m_topBarHeight(topBarHeight) {
    m_pendingCount = new PendingJoinRequestCount(container, chatId, this);
    connect(m_pendingCount, &PendingJoinRequestCount::changed, this, [this] {
        if (!m_closing)
            updateMoreButton();
    });

    m_frame = new QWidget(this);
    m_list = new LazyListView(600, m_frame);
    m_list->setObjectName(listName);
    setAccessibleNameTexts(m_list, u"Profile"_s, u"资料"_s, u"資料"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The whole screen scrolls, also when it is short.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport and the scroll area stay transparent so that the background filled in
    // paintEvent() shows through the list.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QScrollArea { background: transparent; }"_s);

    m_topBar = new QWidget(m_frame);
    m_topBar->setObjectName(topBarName);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(8, 8, 8, 8);
}

ChatProfileScreen::~ChatProfileScreen() {
    // Set first, because closing the sheet or a late signal could otherwise lead to a render()
    // while the screen is being torn down.
    m_closing = true;
    closeSheet();
    // Qt would drop this connection by itself only in the QObject destructor, after the members
    // its handler uses are gone.
    disconnect(&m_container, nullptr, this, nullptr);
}

void ChatProfileScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Watching and loading start once the screen is first shown: a page built and dropped unseen
    // leaves nothing behind.
    if (!m_started) {
        // Set before start(), since start() already renders, and chat(), detailLoading() and the
        // other detail readers look at the provider only when this is true.
        m_started = true;
        start();
    }
}

// Answers no for every provider, so with this version only an invalidated chat detail gets past
// the filter in start().
bool ChatProfileScreen::follows(const ProviderBase*) const {
    return false;
}

// The cast holds because the constructor installs a QHBoxLayout on the top bar; giving the bar
// another kind of layout would break it.
QHBoxLayout* ChatProfileScreen::topBarLayout() const {
    return static_cast<QHBoxLayout*>(m_topBar->layout());
}

void ChatProfileScreen::start() {
    connect(&m_container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        // Providers are compared by address, so this relies on chatDetailProvider giving the same
        // object for the same chat id each time.
        const bool detail = provider == &chatDetailProvider(m_chatId);
        if (!detail && !follows(provider))
            return;
        // The value built anew is followed on a later turn, once the old one is gone.
        QMetaObject::invokeMethod(
            this,
            [this, detail] {
                // Tested when the queued call runs, not when it was posted, as the screen may have
                // begun closing in between.
                if (m_closing)
                    return;
                if (detail) {
                    // Cleared so that the reloaded detail asks for the pending count again.
                    // watchDetail() has to come before onDetailChanged(), because the old
                    // connections belong to the notifier that was replaced.
                    m_countAskedForDetail = false;
                    watchDetail();
                    onDetailChanged();
                } else {
                    rewatch();
                    renderUnlessClosing();
                }
            },
            Qt::QueuedConnection);
    });
    // The muted state comes from the chat list and not from the detail, so a change there has to
    // redraw the screen too.
    ChatListNotifier& chats = m_container.read(chatListProvider);
    connect(&chats, &NotifierBase::stateChanged, this, [this] { renderUnlessClosing(); });
    // A language chosen while the screen shows (it may sit in the desktop panel) redraws it.
    connect(&m_container.read(languageProvider), &NotifierBase::stateChanged, this,
            [this] { renderUnlessClosing(); });
    followOfficialIds(this, m_container.read(officialChatsProvider), m_officialIds,
                      [this] { renderUnlessClosing(); });
    watchDetail();
    startWatching();
    fireAndForget(_loadMediaCounts());
    // Called by hand because a detail that is already there sends no stateChanged. It comes after
    // the watches are set up and gives the first render, whether the detail is loading, answered
    // or failed.
    onDetailChanged();
}

void ChatProfileScreen::renderUnlessClosing() {
    // Checked before the call goes to the subclass, which is gone while the screen is destroyed.
    if (!m_closing)
        render();
}

void ChatProfileScreen::watchDetail() {
    // Without this, a second call on the same notifier would leave two connections and handle each
    // change twice. Disconnecting one whose notifier is already gone does nothing.
    for (const QMetaObject::Connection& c : std::as_const(m_detailConnections))
        disconnect(c);
    m_detailConnections.clear();
    m_detailWatch = m_container.watch(chatDetailProvider(m_chatId));
    m_detailConnections.append(connect(&m_container.read(chatDetailProvider(m_chatId)),
                                       &NotifierBase::stateChanged, this, [this] { onDetailChanged(); }));
}

void ChatProfileScreen::onDetailChanged() {
    if (m_closing)
        return;
    const AsyncValue<std::optional<Chat>>& detail = m_container.read(chatDetailProvider(m_chatId)).state();
    // An answered detail can still hold no chat. With Refusal::clearsChat that empties m_lastChat;
    // otherwise the previous chat stays. While loading without a value, or after an error without
    // one, m_lastChat is not touched.
    if (detail.hasValue() && (*detail.value || m_refusal == Refusal::clearsChat))
        m_lastChat = *detail.value;
    // The pending count is asked for once per answered detail: at the start and after each reload.
    if ((detail.hasValue() || detail.hasError()) && !m_countAskedForDetail) {
        // Later state changes of the same detail find the flag set and send no further request;
        // only the invalidation handler in start() clears it.
        m_countAskedForDetail = true;
        _loadJoinRequestCount();
    }
    render();
}

// ---- what the screen reads ---------------------------------------------------------------

std::optional<Chat> ChatProfileScreen::chat() const {
    // The provider's present value wins over m_lastChat, so a caller gets the new chat even before
    // onDetailChanged() has stored it. The condition for accepting an empty answer must stay the
    // same as there, or the two would disagree about a refused chat.
    if (m_started) {
        const AsyncValue<std::optional<Chat>>& detail =
            m_container.read(chatDetailProvider(m_chatId)).state();
        if (detail.hasValue() && (*detail.value || m_refusal == Refusal::clearsChat))
            return *detail.value;
    }
    return m_lastChat;
}

// Loading counts only while there is no chat to show: a reload behind a known chat answers false,
// so the page keeps its content. Before the first show the answer is true, as nothing has been
// asked yet.
bool ChatProfileScreen::detailLoading() const {
    if (m_lastChat)
        return false;
    if (!m_started)
        return true;
    return m_container.read(chatDetailProvider(m_chatId)).state().isLoading();
}

// An error after a chat was once loaded is not reported here, since the kept chat is still shown.
bool ChatProfileScreen::detailFailed() const {
    if (!m_started || m_lastChat)
        return false;
    return m_container.read(chatDetailProvider(m_chatId)).state().hasError();
}

bool ChatProfileScreen::chatLoaded() const {
    if (!m_started)
        return false;
    if (m_lastChat)
        return true;
    // True also for an answer without a chat, so true here does not mean that chat() returns one.
    return m_container.read(chatDetailProvider(m_chatId)).state().hasValue();
}

qint64 ChatProfileScreen::myRole() const {
    const std::optional<Chat> shown = chat();
    // 0 stands for an unknown role too, while no chat is known.
    return shown ? shown->myRole : 0;
}

std::optional<bool> ChatProfileScreen::chatListMuted() const {
    for (const ChatItem& item : m_container.read(chatListProvider).state().allChats()) {
        if (item.id == m_chatId)
            return item.isMuted;
    }
    // No value means that the chat is not in the list, which is different from being in it and not
    // muted.
    return std::nullopt;
}

QWidget* ChatProfileScreen::row(const QString& key) const {
    return m_list->builtWidget(key);
}

// Makes new cells on each call, without a parent, so the caller has to place them in a widget or
// delete them. The description cell is always there; the id cell and its copy action exist only
// for a chat with a username.
QList<QWidget*> ChatProfileScreen::infoCells(const QString& namePrefix, const QString& idTitle,
                                             std::optional<QColor> idColor,
                                             std::function<void()> onCopyId) const {
    const std::optional<Chat> shown = chat();
    QString description;
    // An empty description is treated like a missing one. The loading text appears only while no
    // chat is known; after a failure or an empty answer the "No description" text is used.
    if (shown && shown->description && !shown->description->isEmpty())
        description = *shown->description;
    else if (!shown && detailLoading())
        description = AppLocalizations::current().get(u"loading");
    else
        description = pickText(u"No description"_s, u"暂无简介"_s, u"暫無簡介"_s);
    QList<QWidget*> cells;
    auto* descriptionCell = new PanelInfoCell(description, AppLocalizations::current().get(u"description"));
    descriptionCell->setObjectName(namePrefix + u"Description"_s);
    cells.append(descriptionCell);
    const QString username = shown ? shown->username.value_or(QString()) : QString();
    if (!username.isEmpty()) {
        auto* idCell = new PanelInfoCell(u"@"_s + username, idTitle, idColor, std::move(onCopyId));
        idCell->setObjectName(namePrefix + u"PublicId"_s);
        cells.append(idCell);
    }
    return cells;
}

// ---- the frame ---------------------------------------------------------------------------

void ChatProfileScreen::placeViews() {
    m_frame->setGeometry(rect());
    // Embedded, the page takes the whole width it is given. Otherwise it is capped and centred: a
    // window 200 pixels wider than kMaxWidth leaves 100 on the left.
    const int width = m_embedded ? this->width() : std::min(this->width(), kMaxWidth);
    const int left = (this->width() - width) / 2;
    m_topBar->setGeometry(left, 0, width, m_topBarHeight);
    // A window lower than the top bar would give a negative height, so the list is cut to 0
    // instead.
    m_list->setGeometry(left, m_topBarHeight, width, std::max(0, height() - m_topBarHeight));
}

void ChatProfileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
}

void ChatProfileScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void ChatProfileScreen::changeEvent(QEvent* event) {
    // These events can arrive before the first show; the detail readers then answer without
    // touching the provider.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        renderUnlessClosing();
    QWidget::changeEvent(event);
}

// ---- the shared operations ---------------------------------------------------------------

void ChatProfileScreen::toggleChatMute() {
    // A chat missing from the list has no muted state to toggle, so there is no haptic tick
    // either.
    if (!chatListMuted())
        return;
    GlobalHaptics::medium();
    // The result is not awaited and nothing is redrawn here; the list's stateChanged connection
    // from start() brings the new state to the screen.
    fireAndForget(m_container.read(chatListProvider).toggleMute(m_chatId));
}

void ChatProfileScreen::copyPublicId(const QString& copiedText) {
    const std::optional<Chat> shown = chat();
    const QString username = shown ? shown->username.value_or(QString()) : QString();
    if (username.isEmpty())
        return;
    // Copies the same "@" form that infoCells() shows.
    QGuiApplication::clipboard()->setText(u"@"_s + username);
    PlainSnackBar::Options options;
    options.duration = std::chrono::milliseconds(1000);
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(this, copiedText, options);
}

void ChatProfileScreen::_onBackPressed() {
    // In the desktop panel the page is closed through the panel, and the router's stack is left
    // alone.
    if (m_embedded) {
        closeDesktopProfilePanel(m_container);
        return;
    }
    m_container.read(appRouterProvider).pop();
}

QCoro::Task<void> ChatProfileScreen::_loadMediaCounts() {
    ChatService& service = m_container.read(chatServiceProvider);
    const api::ApiResponse<ChatMediaCounts> reply =
        co_await whileAlive(this, service.getChatMediaCounts(m_chatId));
    // A failed or empty reply leaves the earlier counts in place and draws nothing. The closing
    // test comes after the wait because the screen can begin to close during it.
    if (m_closing || !reply.isSuccess() || !reply.data())
        co_return;
    m_mediaCounts = *reply.data();
    render();
}

void ChatProfileScreen::_loadJoinRequestCount() {
    const std::optional<Chat> shown = chat();
    // Without a known chat, with a role below 2 or with join approval off, no request is sent. The
    // answer comes back through the changed signal connected in the constructor, which updates the
    // more button.
    if (shown && shown->myRole >= 2 && shown->joinApproval)
        m_pendingCount->request();
}

// ---- sheets ------------------------------------------------------------------------------

PanelActionSheet* ChatProfileScreen::openSheet() const {
    return m_sheetSlot.sheet();
}

void ChatProfileScreen::presentSheet(PanelActionSheet* sheet) {
    // Sheets have to go through this slot, as it is the one that openSheet() reports and that the
    // destructor closes.
    m_sheetSlot.present(this, sheet);
}

void ChatProfileScreen::closeSheet() {
    m_sheetSlot.close();
}

}  // namespace zuvaro::app

#include "moc_chat_profile_screen.cpp"
