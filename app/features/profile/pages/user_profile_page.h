#pragma once

#include "app/core/services/chat/chat_search_models.h"
#include "app/core/services/realtime/realtime_handler_registry.h"
#include "app/features/profile/pages/user_profile_rules.h"
#include "app/features/vip/models/vip_profile_summary.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AvatarWidget;
class ColoredNameWidget;
class ContactListNotifier;
class EmojiStatusWidget;
class OfficialBadge;
class PanelActionButton;
class PanelActionSheet;
class PanelCell;
class PanelSpinner;
class PanelSwitch;
class UserProfileAvatarRing;
class ProfileDetailsCard;
class ProfileScrollBar;
class UserProfileHeaderBackground;
class VipAvatarFrame;
class VipProfileBadge;
class FriendSelectorSheet;
class ProfileQrCard;
class ProfileShareSheet;
class SystemSettings;
enum class CallType;
struct ContactItem;
struct ProfileShareTarget;

// What the user profile screen holds while it is open, in its order, with its initial values.
struct UserProfileState {
    bool busy = false;
    bool isContact = false;
    QList<QJsonObject> commonGroups;
    std::optional<QString> username;
    std::optional<QString> nickname;
    std::optional<QString> bio;
    std::optional<QString> avatar;  // already made absolute
    std::optional<QString> nicknameColor;
    std::optional<QString> emojiStatus;
    VipProfileSummary vip;
    std::optional<QString> loadedId;
    std::optional<QString> remark;
    bool online = false;
    std::optional<QDateTime> lastSeen;  // local time
    bool loading = true;
    std::optional<QString> privateChatId;
    std::optional<ChatMediaCounts> mediaCounts;
    bool muted = false;
    bool blocked = false;
    bool blockStatusLoading = true;
};

// The profile of another user, or of the signed-in user in a reduced form: the coloured header
// with the avatar, the name and its badges and the online status; for another user the four
// actions; the bio and username card; the shared media counts and the common groups; and for
// another user the chat settings (mute, clear, block, report) with the more-options menu.
// Opened by the route "/user/:userId", by the message views, and on the desktop as the
// right-hand profile panel (`embedded`), where the back arrow closes the panel.
// Everything it loads lives only while it is open; its realtime handlers go with it.
class UserProfilePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 450;
    static constexpr int kMaxWidth = 600;
    static constexpr int kCommonGroupsDelayMs = 600;
    static constexpr int kCommonInfoDelayMs = 700;
    static constexpr int kPrivateChatDelayMs = 900;
    static constexpr int kRemarkMaxLength = 30;

    UserProfilePage(ProviderContainer& container, const QString& userId, const std::optional<QString>& name,
                    const std::optional<QString>& avatar, const std::optional<QString>& chatId, bool embedded,
                    QWidget* parent = nullptr);
    ~UserProfilePage() override;

    const QString& userId() const { return m_userId; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& avatar() const { return m_avatar; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    bool embedded() const { return m_embedded; }

    const UserProfileState& state() const { return m_state; }
    // The trimmed remark of a contact, else the nickname, else the fallback of the page's name.
    QString displayName() const;
    // The page's name, trimmed, else "User".
    QString fallbackName() const;
    // Whether the signed-in user's uuid is the page's user id.
    bool isCurrentUser() const { return m_isCurrentUser; }
    // The loaded id when the profile has loaded, else the page's user id.
    QString actionUserId() const;
    UserHeaderLook headerLook() const;
    QString statusText() const;

    // The views, for tests and the benchmark.
    UserProfileHeaderBackground* headerBackground() const { return m_headerBackground; }
    ProfileScrollBar* scrollBar() const { return m_scrollBar; }
    QWidget* moreButton() const;
    QWidget* editButton() const;
    QWidget* backButton() const;
    QList<PanelActionButton*> actionButtons() const { return m_actionButtons; }
    PanelCell* muteCell() const { return m_muteCell; }
    PanelCell* clearCell() const { return m_clearCell; }
    PanelCell* blockCell() const { return m_blockCell; }
    PanelCell* reportCell() const { return m_reportCell; }
    QList<PanelCell*> mediaCells() const { return m_mediaCells; }
    PanelCell* commonGroupsCell() const { return m_commonGroupsCell; }
    QLabel* statusLabel() const { return m_status; }
    ColoredNameWidget* nameWidget() const { return m_nameWidget; }
    AvatarWidget* avatarWidget() const { return m_avatarWidget; }
    VipProfileBadge* vipBadge() const { return m_vipBadge; }
    OfficialBadge* officialBadge() const { return m_officialBadge; }
    EmojiStatusWidget* emojiStatusWidget() const { return m_emojiStatus; }
    ProfileDetailsCard* detailsCard() const { return m_detailsCard; }
    // The sheet shown now (menu, clear or block), if any.
    PanelActionSheet* openSheet() const;

    // The user actions, as their buttons and rows run them.
    QCoro::Task<void> _startChat();
    QCoro::Task<void> _startCall(CallType type);
    void _showMediaList(const QString& title, const QString& kind);
    void _showCommonGroups();
    void _showMoreOptions();
    QCoro::Task<void> _toggleContact();
    QCoro::Task<void> _openEditContactInfoPage();
    QCoro::Task<void> _applyEditedContactRemark(QString userId, QString remark);
    QCoro::Task<void> _toggleMute();
    void _showClearChatDialog();
    QCoro::Task<void> _clearChatHistory(bool forBoth = false);
    QCoro::Task<void> _toggleBlock();
    void _showBlockDialog();
    void _onBackPressed();

    // ---- sharing, reporting and the avatar (user_profile_sharing.cpp) ----
    void _showAvatarFullScreen();
    void _showReportPage();
    void _shareContact();
    QCoro::Task<void> _sendContactCard();
    // What the friend selector runs for the friend chosen: the private chat, then the card.
    QCoro::Task<void> sendContactCardTo(QString friendId, QString friendName,
                                        std::optional<QString> friendAvatar);
    void _showProfileQrCard();
    QCoro::Task<ProfileShareTarget> _buildProfileShareTarget();
    QCoro::Task<void> _copyAccountLink();
    void _showShareUnavailable();
    void _copyToClipboard(const QString& text);
    // The sheets shown now, if any.
    ProfileShareSheet* shareSheet() const;
    FriendSelectorSheet* friendSelector() const;
    ProfileQrCard* qrCard() const;

Q_SIGNALS:
    // After each change of the shown state.
    void stateRendered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- building and showing (user_profile_page.cpp) ----
    void buildViews();
    QWidget* buildTopBar();
    QWidget* buildIdentity();
    QWidget* buildActionRow();
    QWidget* buildMediaSection();
    QWidget* buildCommonGroupsSection();
    QWidget* buildChatSettingsSection();
    void placeViews();
    // Applies `change` and shows the new state; nothing once the page is closing.
    void updateState(const std::function<void(UserProfileState&)>& change);
    void render();
    void renderHeader();
    void renderChatSettings();

    // ---- start-up, loads and realtime (user_profile_page.cpp) ----
    void start();
    QCoro::Task<void> _loadUserInfo();
    QCoro::Task<void> _loadCommonGroups();
    QCoro::Task<void> _loadCommonInfo();
    void _findPrivateChatAndLoadCounts();
    QCoro::Task<void> _loadMediaCounts();
    void _setupUserStatusListener();
    void _setupUserProfileListener();
    void _removeUserStatusListener();
    void _removeUserProfileListener();
    void onUserStatusFrame(const QJsonObject& frame);
    void onUserProfileFrame(const QJsonObject& frame);
    bool frameIsForThisUser(const QJsonObject& frame) const;
    void onContactListChanged();
    std::optional<ContactItem> findContact() const;

    // ---- menu and contact actions (user_profile_actions.cpp) ----
    void _checkIsContact();
    void _showContactRequiredForRemark();
    void _loadMuteStatus();
    void _loadMuteStatusFromChatId(const QString& chatId);
    void _loadMuteStatusFromChat();
    QCoro::Task<void> _loadBlockStatus();
    QCoro::Task<void> runBlock();
    QCoro::Task<void> runClear(bool forBoth);
    void presentSheet(PanelActionSheet* sheet);
    void closeSheet();
    void showBar(const QString& text, bool red = false, bool floating = false, int durationMs = 4000);

    // ---- sharing (user_profile_sharing.cpp) ----
    QCoro::Task<std::optional<SystemSettings>> shareSettings();
    void showGreenBar(const QString& text, bool check);
    // Shows `content` in a bottom sheet over the window; `slot` follows it until it closes.
    QWidget* presentShareSheet(QWidget* content, QPointer<QWidget>& slot, double fraction = 0);
    static void dismissShareSheet(QPointer<QWidget>& slot);

    ProviderContainer& m_container;
    const QString m_userId;
    const std::optional<QString> m_name;
    const std::optional<QString> m_avatar;
    const std::optional<QString> m_chatId;
    const bool m_embedded;
    bool m_isCurrentUser = false;
    bool m_closing = false;
    bool m_started = false;

    UserProfileState m_state;
    HandlerRegistration m_statusHandler;
    HandlerRegistration m_profileHandler;
    QPointer<ContactListNotifier> m_contacts;
    QStringList m_officialIds;

    // Views.
    QWidget* m_frame = nullptr;
    UserProfileHeaderBackground* m_headerBackground = nullptr;
    ProfileScrollBar* m_scrollBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_topBar = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_more = nullptr;
    QToolButton* m_edit = nullptr;
    UserProfileAvatarRing* m_avatarRing = nullptr;
    VipAvatarFrame* m_avatarFrame = nullptr;
    AvatarWidget* m_avatarWidget = nullptr;
    ColoredNameWidget* m_nameWidget = nullptr;
    VipProfileBadge* m_vipBadge = nullptr;
    EmojiStatusWidget* m_emojiStatus = nullptr;
    OfficialBadge* m_officialBadge = nullptr;
    QLabel* m_status = nullptr;
    QList<PanelActionButton*> m_actionButtons;
    ProfileDetailsCard* m_detailsCard = nullptr;
    QList<PanelCell*> m_mediaCells;
    PanelCell* m_commonGroupsCell = nullptr;
    PanelCell* m_muteCell = nullptr;
    PanelSwitch* m_muteSwitch = nullptr;
    PanelCell* m_clearCell = nullptr;
    PanelCell* m_blockCell = nullptr;
    PanelCell* m_reportCell = nullptr;
    QPointer<QWidget> m_openSheet;
    QPointer<QWidget> m_openSheetHost;
    QPointer<QWidget> m_shareSheet;
    QPointer<QWidget> m_friendSelector;
    QPointer<QWidget> m_qrCard;
};

}  // namespace zuvaro::app
