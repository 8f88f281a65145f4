#pragma once

#include "app/core/models/chat.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/panel_views.h"
#include "framework/state/provider_container.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QHBoxLayout;
class QToolButton;

namespace zuvaro::app {

class LazyListView;
class PendingJoinRequestCount;

// What the group and the channel info screens share: one chat's details followed from the
// container once the screen is first shown (the last loaded chat kept while they reload), the
// chat list's mute switch for it, the shared media counts, the pending join requests of its
// admins, and the frame of a top bar over one lazy list, centred at most 600 wide unless
// embedded in the desktop panel, with its sheets and the back arrow.
class ChatProfileScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 600;

    // What a chat detail without a chat (a refusal) does to the chat shown.
    enum class Refusal { clearsChat, keepsLastChat };

    ~ChatProfileScreen() override;

    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& avatar() const { return m_avatar; }
    bool embedded() const { return m_embedded; }

    // The chat shown: the current chat detail, else the last one loaded while it reloads.
    std::optional<Chat> chat() const;
    // The chat detail has answered (a chat, or none for a refusal) and is not loading afresh.
    bool chatLoaded() const;
    // The chat detail is loading and no chat was loaded before.
    bool detailLoading() const;
    bool detailFailed() const;
    // The viewer's role in the chat shown; 0 without one.
    qint64 myRole() const;
    PendingJoinRequestCount* pendingCount() const { return m_pendingCount; }

    // The views, for tests.
    LazyListView* list() const { return m_list; }
    QWidget* row(const QString& key) const;
    QToolButton* backButton() const { return m_back; }
    QToolButton* moreButton() const { return m_more; }
    QWidget* moreDot() const { return m_moreDot; }
    // The sheet shown now, if any.
    PanelActionSheet* openSheet() const;

    // Closes the desktop panel when embedded, else pops the page.
    void _onBackPressed();

Q_SIGNALS:
    // After each rebuild of the rows.
    void rendered();

protected:
    // `listName` and `topBarName` name the list and the bar for tests and style sheets. The
    // subclass adds the bar's buttons (m_back, m_more, m_moreDot) and renders at its end.
    ChatProfileScreen(ProviderContainer& container, const QString& chatId, const std::optional<QString>& name,
                      const std::optional<QString>& avatar, bool embedded, Refusal refusal, int topBarHeight,
                      const QString& listName, const QString& topBarName, QWidget* parent);

    // The rows again from the current state.
    virtual void render() = 0;
    // The more button and its dot for the current chat and pending count.
    virtual void updateMoreButton() = 0;
    // Whether `provider`, built anew, is one the subclass follows besides the chat's details;
    // it is watched again with rewatch() on a later turn, once the old value is gone, and the
    // screen renders.
    virtual bool follows(const ProviderBase* provider) const;
    virtual void rewatch() {}
    // What the subclass starts watching with the chat's details.
    virtual void startWatching() {}
    // The top bar's row, for the subclass's buttons.
    QHBoxLayout* topBarLayout() const;

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The chat list row's mute state; none for a chat outside the list.
    std::optional<bool> chatListMuted() const;
    // Mutes or unmutes the chat list's row; a chat outside the list has none to mute.
    void toggleChatMute();
    // Copies "@" and the public ID of the chat shown and says `copiedText` for a second.
    void copyPublicId(const QString& copiedText);
    // The description cell and, with a public ID, the ID cell (a tap copies it), named
    // `<namePrefix>Description` and `<namePrefix>PublicId`, for the info section.
    QList<QWidget*> infoCells(const QString& namePrefix, const QString& idTitle,
                              std::optional<QColor> idColor, std::function<void()> onCopyId) const;

    void presentSheet(PanelActionSheet* sheet);
    void closeSheet();

    ProviderContainer& m_container;
    const QString m_chatId;
    const std::optional<QString> m_name;
    const std::optional<QString> m_avatar;
    const bool m_embedded;
    bool m_started = false;
    bool m_closing = false;

    std::optional<ChatMediaCounts> m_mediaCounts;
    PendingJoinRequestCount* m_pendingCount = nullptr;
    QStringList m_officialIds;

    QWidget* m_frame = nullptr;
    QWidget* m_topBar = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_more = nullptr;
    QWidget* m_moreDot = nullptr;
    LazyListView* m_list = nullptr;

private:
    void start();
    void watchDetail();
    void onDetailChanged();
    void placeViews();
    void renderUnlessClosing();
    QCoro::Task<void> _loadMediaCounts();
    void _loadJoinRequestCount();

    const Refusal m_refusal;
    const int m_topBarHeight;
    std::optional<Chat> m_lastChat;
    bool m_countAskedForDetail = false;
    ProviderSubscription m_detailWatch;
    QList<QMetaObject::Connection> m_detailConnections;
    PanelSheetSlot m_sheetSlot;
};

}  // namespace zuvaro::app
