/*
 * Turns a panel descriptor into a view: an identity key, a function that builds the widget and,
 * where a title must follow the language, a function that updates a kept widget. No widget is made
 * while the descriptor is mapped; that waits until `build` is called. The build functions
 * therefore hold copies of the descriptor's values and a plain pointer to the container, which
 * must outlive them. The key carries what makes one panel differ from another, and values left out
 * of it do not by themselves call for a new widget.
 */
#include "app/features/home/widgets/desktop_panel_builder.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/group/pages/group_edit_page.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/desktop_about_panel.h"
#include "app/features/home/widgets/desktop_panels.h"
#include "app/features/home/widgets/home_empty_state.h"
#include "app/features/profile/pages/channel_profile_page.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/features/settings/pages/chat_settings_page.h"
#include "app/features/settings/pages/data_storage_page.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/features/settings/pages/faq_page.h"
#include "app/features/settings/pages/notification_settings_page.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/pages/profile_page.h"
#include "app/features/settings/pages/stickers_page.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

using ChildFactory = std::function<QWidget*(ProviderContainer&)>;

// A settings frame whose title follows the language of each rebuild.
DesktopPanelView settingsFrame(ProviderContainer& container, QString key, QString title, ChildFactory child) {
    // The title is left out of the key. A language change then keeps the page, with its scroll
    // position and input, and goes through `update` instead.
    DesktopPanelView view;
    view.identityKey = std::move(key);
    ProviderContainer* c = &container;
    // The page is created inside `build`, without a parent, and the frame adopts it. Each call
    // gives a new frame with a new page, and a view that is never built leaves no widget behind.
    view.build = [c, title, child = std::move(child)]() -> QWidget* {
        return new DesktopSettingsPanel(*c, title, child(*c));
    };
    // Holds the title of this very call, so a kept widget needs the `update` of the newest view to
    // get the new language. The cast skips a widget of another type.
    view.update = [title](QWidget* built) {
        if (auto* frame = qobject_cast<DesktopSettingsPanel*>(built)) {
            frame->setTitle(title);
        }
    };
    return view;
}

// Leaves `update` empty. Calling an empty std::function throws, so a caller must test it first.
DesktopPanelView keyedFrame(QString key, std::function<QWidget*()> build) {
    DesktopPanelView view;
    view.identityKey = std::move(key);
    view.build = std::move(build);
    return view;
}

// Sets no key, so there is nothing to match a kept widget against, and the language can simply be
// fixed at build time.
DesktopPanelView emptyState(AppLanguage language) {
    DesktopPanelView view;
    view.build = [language]() -> QWidget* { return new HomeEmptyState(kNavChats, language); };
    return view;
}

}  // namespace

DesktopPanelView buildProfilePanel(ProviderContainer& container, const DesktopProfileInfo& descriptor,
                                   AppLanguage language, bool dark) {
    ProviderContainer* c = &container;
    const AppLocalizations texts(language);
    // These are copies, not references, because the lambdas below may run after the descriptor has
    // been replaced and freed.
    const QString id = descriptor.id;
    const std::optional<QString> name = descriptor.name;
    const std::optional<QString> avatar = descriptor.avatar;
    const std::optional<QString> chatId = descriptor.chatId;
    switch (descriptor.type) {
        case DesktopPanelType::none:
            return emptyState(language);
        case DesktopPanelType::user:
            // Id "42" gives the key "user_profile_42", so another user means another panel. Name,
            // avatar and chat id are not in the key: a descriptor that differs only in those
            // counts as the same panel.
            return keyedFrame(u"user_profile_"_s + id, [c, id, name, avatar, chatId]() -> QWidget* {
                return new UserProfilePage(*c, id, name, avatar, chatId, true);
            });
        case DesktopPanelType::group:
            return keyedFrame(u"group_profile_"_s + id, [c, id, name, avatar]() -> QWidget* {
                return new GroupProfilePage(*c, id, name, avatar, true);
            });
        case DesktopPanelType::channel:
            return keyedFrame(u"channel_profile_"_s + id, [c, id, name, avatar]() -> QWidget* {
                return new ChannelProfilePage(*c, id, name, avatar, true);
            });
        // The search panels have fixed keys, so the descriptor's id plays no part: selecting
        // search again yields the same key.
        case DesktopPanelType::search:
            return keyedFrame(u"search_panel"_s, [c]() -> QWidget* { return new DesktopSearchPanel(*c); });
        case DesktopPanelType::searchUsers:
            return keyedFrame(u"search_users_panel"_s,
                              [c]() -> QWidget* { return new DesktopSearchUsersPanel(*c); });
        case DesktopPanelType::momentDetail: {
            // The detail page needs the post itself, and the id alone cannot supply it.
            if (!descriptor.moment) {
                return emptyState(language);
            }
            // The copy travels with the build function, so the page can still be made once the
            // descriptor is gone. The key uses the descriptor's id, not a field of the post.
            const Moment moment = *descriptor.moment;
            DesktopPanelView view = keyedFrame(u"moment_detail_"_s + id, [c, moment]() -> QWidget* {
                return new DesktopMomentDetailPanel(*c, moment);
            });
            // Captures no title, unlike the settings frames: retranslate() looks up the current
            // language itself when it runs.
            view.update = [](QWidget* built) {
                if (auto* frame = qobject_cast<DesktopMomentDetailPanel*>(built)) {
                    frame->retranslate();
                }
            };
            return view;
        }
        // The brightness is handed over when the page is built. It is neither in the key nor
        // passed on by an update.
        case DesktopPanelType::momentPublish:
            return keyedFrame(u"moment_publish"_s,
                              [c, dark]() -> QWidget* { return new DesktopMomentPublishPanel(*c, dark); });
        case DesktopPanelType::momentNotifications:
            return keyedFrame(u"moment_notifications"_s,
                              [c]() -> QWidget* { return new DesktopMomentNotificationsPanel(*c); });
        case DesktopPanelType::momentSearch:
            return keyedFrame(u"moment_search"_s,
                              [c]() -> QWidget* { return new DesktopMomentSearchPanel(*c); });
        // For the settings frames the title is looked up now, in `language`, and stored as text in
        // both functions; the lambda given here makes only the page inside the frame.
        case DesktopPanelType::settingsProfile:
            return settingsFrame(container, u"settings_profile"_s, texts.get(u"profile"),
                                 [](ProviderContainer& c) { return new ProfilePage(c, true); });
        case DesktopPanelType::settingsNotification:
            return settingsFrame(container, u"settings_notification"_s, texts.get(u"notification_settings"),
                                 [](ProviderContainer& c) { return new NotificationSettingsPage(c, true); });
        case DesktopPanelType::settingsPrivacy:
            return settingsFrame(container, u"settings_privacy"_s, texts.get(u"privacy"),
                                 [](ProviderContainer& c) { return new PrivacySettingsPage(c, true); });
        case DesktopPanelType::settingsDataStorage:
            return settingsFrame(container, u"settings_data"_s, texts.get(u"data_storage"),
                                 [](ProviderContainer& c) { return new DataStoragePage(c, true); });
        case DesktopPanelType::settingsChatSettings:
            return settingsFrame(container, u"settings_chat"_s, texts.get(u"chat_settings"),
                                 [](ProviderContainer& c) { return new ChatSettingsPage(c, true); });
        case DesktopPanelType::settingsDevices:
            return settingsFrame(container, u"settings_devices"_s, texts.get(u"devices"),
                                 [](ProviderContainer& c) { return new DevicesPage(c, true); });
        case DesktopPanelType::settingsStickers:
            return settingsFrame(container, u"settings_stickers"_s, texts.get(u"stickers_emoji"),
                                 [](ProviderContainer& c) { return new StickersPage(c, true); });
        case DesktopPanelType::settingsFaq:
            return settingsFrame(container, u"settings_faq"_s, texts.get(u"faq"),
                                 [](ProviderContainer& c) { return new FAQPage(c, true); });
        // Needs no `update` and no settings frame: this panel has its own bar and listens to the
        // language provider, so it changes its title by itself.
        case DesktopPanelType::settingsAbout:
            return keyedFrame(u"settings_about"_s,
                              [c]() -> QWidget* { return new DesktopDynamicAboutPanel(*c); });
        case DesktopPanelType::groupEdit: {
            const QString title =
                pickTextForCode(appLanguageCode(language), u"Edit Group"_s, u"编辑群组"_s, u"編輯群組"_s);
            // The id is part of the key because the page edits one particular group: going from
            // "7" to "8" changes "group_edit_7" to "group_edit_8" and gives a fresh page.
            return settingsFrame(container, u"group_edit_"_s + id, title,
                                 [id](ProviderContainer& c) { return new GroupEditPage(c, id, true); });
        }
        // Channels are edited with the same page class as groups; the title and the key prefix
        // differ. The prefix keeps a group and a channel with equal ids from sharing a view.
        case DesktopPanelType::channelEdit: {
            const QString title =
                pickTextForCode(appLanguageCode(language), u"Edit Channel"_s, u"编辑频道"_s, u"編輯頻道"_s);
            return settingsFrame(container, u"channel_edit_"_s + id, title,
                                 [id](ProviderContainer& c) { return new GroupEditPage(c, id, true); });
        }
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here. The
    // switch has no default, which lets the compiler warn when a new panel type is added without a
    // case.
    return emptyState(language);
}

}  // namespace zuvaro::app
