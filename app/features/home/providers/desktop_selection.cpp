/*
 * Holds the desktop selection in four cells: the open chat's id, its details, the navigation index
 * and the side panel. Chat details and panel values are const objects behind shared pointers, so a
 * change puts a new pointer into the cell instead of editing the old object.
 * clearDesktopSelectionOf() takes one chat out of the selection and leaves the navigation index as
 * it is.
 */
#include "app/features/home/providers/desktop_selection.h"

#include "framework/state/provider_container.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

SelectedChatInfoPtr makeSelectedChatInfo(QString chatId, QString name, std::optional<QString> avatar,
                                         ChatType chatType) {
    return std::make_shared<const SelectedChatInfo>(std::move(chatId), std::move(name), std::move(avatar),
                                                    chatType);
}

QString desktopPanelTypeName(DesktopPanelType type) {
    switch (type) {
        case DesktopPanelType::none:
            return u"none"_s;
        case DesktopPanelType::user:
            return u"user"_s;
        case DesktopPanelType::group:
            return u"group"_s;
        case DesktopPanelType::channel:
            return u"channel"_s;
        case DesktopPanelType::search:
            return u"search"_s;
        case DesktopPanelType::searchUsers:
            return u"searchUsers"_s;
        case DesktopPanelType::momentDetail:
            return u"momentDetail"_s;
        case DesktopPanelType::momentPublish:
            return u"momentPublish"_s;
        case DesktopPanelType::momentNotifications:
            return u"momentNotifications"_s;
        case DesktopPanelType::momentSearch:
            return u"momentSearch"_s;
        case DesktopPanelType::settingsProfile:
            return u"settingsProfile"_s;
        case DesktopPanelType::settingsNotification:
            return u"settingsNotification"_s;
        case DesktopPanelType::settingsPrivacy:
            return u"settingsPrivacy"_s;
        case DesktopPanelType::settingsDataStorage:
            return u"settingsDataStorage"_s;
        case DesktopPanelType::settingsChatSettings:
            return u"settingsChatSettings"_s;
        case DesktopPanelType::settingsDevices:
            return u"settingsDevices"_s;
        case DesktopPanelType::settingsStickers:
            return u"settingsStickers"_s;
        case DesktopPanelType::settingsFaq:
            return u"settingsFaq"_s;
        case DesktopPanelType::settingsAbout:
            return u"settingsAbout"_s;
        case DesktopPanelType::groupEdit:
            return u"groupEdit"_s;
        case DesktopPanelType::channelEdit:
            return u"channelEdit"_s;
    }
    // Reached only by a value outside the enumerators above, which gives an empty name. The switch
    // has no default, so a compiler that warns about unhandled enumerators can point out a new
    // type that lacks its name here.
    return {};
}

QDebug operator<<(QDebug debug, DesktopPanelType type) {
    QDebugStateSaver saver(debug);
    // QDebug puts quotes around a QString but not around a plain C string, so the conversion
    // prints DesktopPanelType::user and not DesktopPanelType::"user".
    debug.nospace() << "DesktopPanelType::" << qUtf8Printable(desktopPanelTypeName(type));
    return debug;
}

DesktopProfileInfoPtr makeDesktopProfileInfo(DesktopPanelType type, QString id, std::optional<QString> name,
                                             std::optional<QString> avatar, std::optional<QString> chatId,
                                             std::optional<Moment> moment) {
    return std::make_shared<const DesktopProfileInfo>(type, std::move(id), std::move(name), std::move(avatar),
                                                      std::move(chatId), std::move(moment));
}

// A closed panel is an object of type none with an empty id, not a null pointer. It is built on
// the first call and shared from then on, so each call returns a reference to the same pointer.
const DesktopProfileInfoPtr& noDesktopPanel() {
    static const DesktopProfileInfoPtr none = makeDesktopProfileInfo(DesktopPanelType::none, QString());
    return none;
}

const Provider<SelectedChatIdCell> selectedChatIdProvider(u"selectedChatIdProvider"_s,
                                                          [](ProviderContainer&) {
                                                              return std::make_unique<SelectedChatIdCell>(
                                                                  std::nullopt);
                                                          });

// Here no selection is a null pointer, unlike in the panel cell, so readers have to test the value
// before they dereference it.
const Provider<SelectedChatInfoCell> selectedChatInfoProvider(
    u"selectedChatInfoProvider"_s,
    [](ProviderContainer&) { return std::make_unique<SelectedChatInfoCell>(nullptr); });

const Provider<DesktopNavIndexCell> desktopNavIndexProvider(u"desktopNavIndexProvider"_s,
                                                            [](ProviderContainer&) {
                                                                return std::make_unique<DesktopNavIndexCell>(
                                                                    kNavChats);
                                                            });

const Provider<DesktopProfileCell> desktopProfileProvider(u"desktopProfileProvider"_s,
                                                          [](ProviderContainer&) {
                                                              return std::make_unique<DesktopProfileCell>(
                                                                  noDesktopPanel());
                                                          });

// Each cell is tested on its own because they can refer to different things: with chat "a"
// selected and a panel whose id is "b", clearing "b" closes the panel and keeps the chat, while
// clearing "a" does the reverse. A cell that doesn't match is not written at all.
void clearDesktopSelectionOf(ProviderContainer& container, const QString& chatId) {
    SelectedChatIdCell& selectedId = container.read(selectedChatIdProvider);
    if (selectedId.value() && *selectedId.value() == chatId)
        selectedId.set(std::nullopt);
    SelectedChatInfoCell& selectedInfo = container.read(selectedChatInfoProvider);
    if (selectedInfo.value() && selectedInfo.value()->chatId == chatId)
        selectedInfo.set(nullptr);
    DesktopProfileCell& panel = container.read(desktopProfileProvider);
    // The panel is matched by its id, not by its separate chatId: one with id "u1" and chatId "c1"
    // stays open when "c1" is cleared.
    if (panel.value() && panel.value()->isOpen() && panel.value()->id == chatId)
        panel.set(noDesktopPanel());
}

}  // namespace zuvaro::app
