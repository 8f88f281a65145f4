#pragma once

#include "app/core/models/chat.h"
#include "app/features/moments/providers/moment_records.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QString>

#include <memory>
#include <optional>

class QDebug;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The chat shown in the desktop content area. Immutable, with no equality and no copy: a
// writer always makes a new one, and every new one counts as a change.
struct SelectedChatInfo {
    SelectedChatInfo(QString chatId, QString name, std::optional<QString> avatar, ChatType chatType)
        : chatId(std::move(chatId)), name(std::move(name)), avatar(std::move(avatar)), chatType(chatType) {}
    SelectedChatInfo(const SelectedChatInfo&) = delete;
    SelectedChatInfo& operator=(const SelectedChatInfo&) = delete;

    const QString chatId;
    const QString name;
    const std::optional<QString> avatar;
    const ChatType chatType;
};
using SelectedChatInfoPtr = std::shared_ptr<const SelectedChatInfo>;

SelectedChatInfoPtr makeSelectedChatInfo(QString chatId, QString name, std::optional<QString> avatar,
                                         ChatType chatType);

// The right-hand panels of the desktop shell. The order is fixed: the panel builder selects by
// it, and the settings screen writes each value's own name as the descriptor's id.
enum class DesktopPanelType {
    none,
    user,
    group,
    channel,
    search,
    searchUsers,
    momentDetail,
    momentPublish,
    momentNotifications,
    momentSearch,
    settingsProfile,
    settingsNotification,
    settingsPrivacy,
    settingsDataStorage,
    settingsChatSettings,
    settingsDevices,
    settingsStickers,
    settingsFaq,
    settingsAbout,
    groupEdit,
    channelEdit,
};
inline constexpr int kDesktopPanelTypeCount = 21;

// The value's name without the enumeration's prefix: "none", "user", ..., "channelEdit".
QString desktopPanelTypeName(DesktopPanelType type);
QDebug operator<<(QDebug debug, DesktopPanelType type);

// The right-hand panel: which one and its subject. Immutable, no equality, no copy.
struct DesktopProfileInfo {
    DesktopProfileInfo(DesktopPanelType type, QString id, std::optional<QString> name = std::nullopt,
                       std::optional<QString> avatar = std::nullopt,
                       std::optional<QString> chatId = std::nullopt,
                       std::optional<Moment> moment = std::nullopt)
        : type(type)
        , id(std::move(id))
        , name(std::move(name))
        , avatar(std::move(avatar))
        , chatId(std::move(chatId))
        , moment(std::move(moment)) {}
    DesktopProfileInfo(const DesktopProfileInfo&) = delete;
    DesktopProfileInfo& operator=(const DesktopProfileInfo&) = delete;

    bool isOpen() const { return type != DesktopPanelType::none; }

    const DesktopPanelType type;
    const QString id;  // the subject's id, a fixed word, or "" for none
    const std::optional<QString> name;
    const std::optional<QString> avatar;
    const std::optional<QString> chatId;  // a user panel's private chat, when known
    const std::optional<Moment> moment;   // a moment-detail panel's post
};
using DesktopProfileInfoPtr = std::shared_ptr<const DesktopProfileInfo>;

DesktopProfileInfoPtr makeDesktopProfileInfo(DesktopPanelType type, QString id,
                                             std::optional<QString> name = std::nullopt,
                                             std::optional<QString> avatar = std::nullopt,
                                             std::optional<QString> chatId = std::nullopt,
                                             std::optional<Moment> moment = std::nullopt);
// The one no-panel value every closing writer writes: type none, id "", nothing else.
const DesktopProfileInfoPtr& noDesktopPanel();

// One app-wide observable value. Writing notifies only when the new value is not the one held:
// records are held by pointer, so they compare by identity and never by their fields.
template <typename T>
class DesktopCell : public Notifier<T> {
public:
    explicit DesktopCell(T initial) : Notifier<T>(std::move(initial)) {}

    const T& value() const { return this->state(); }
    void set(T value) { this->setState(std::move(value)); }
};

using SelectedChatIdCell = DesktopCell<std::optional<QString>>;
using SelectedChatInfoCell = DesktopCell<SelectedChatInfoPtr>;
using DesktopNavIndexCell = DesktopCell<int>;
using DesktopProfileCell = DesktopCell<DesktopProfileInfoPtr>;

// The shell's tabs.
inline constexpr int kNavChats = 0;
inline constexpr int kNavContacts = 1;
inline constexpr int kNavPortal = 2;
inline constexpr int kNavDiscover = 3;
inline constexpr int kNavMoments = 4;
inline constexpr int kNavSettings = 5;

// None: no chat open.
extern const Provider<SelectedChatIdCell> selectedChatIdProvider;
// None until a chat is opened; may outlive the id (the tab switch clears only the id).
extern const Provider<SelectedChatInfoCell> selectedChatInfoProvider;
// 0 chats, 1 contacts, 2 portal, 3 discover, 4 moments, 5 settings.
extern const Provider<DesktopNavIndexCell> desktopNavIndexProvider;
// The no-panel value at first.
extern const Provider<DesktopProfileCell> desktopProfileProvider;

// Clears the desktop selection where it names `chatId`: the selected chat and its info, and the
// profile panel when its id is the chat.
void clearDesktopSelectionOf(ProviderContainer& container, const QString& chatId);

}  // namespace zuvaro::app
