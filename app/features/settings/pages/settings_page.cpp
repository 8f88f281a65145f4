/*
 * Builds the scrolling settings hub from one fixed table of entries and keeps its texts up to
 * date. The constructor first builds the widgets and then starts watches on theme, language,
 * server settings, device count, package version and the floating navigation flag. Each watch
 * calls a small refresh method that reads the current states again and writes them into the
 * existing tiles or the version line, so nothing is rebuilt. An entry is known by its table index,
 * which also finds its tile and decides what a tap opens: a sheet, a pushed page or a desktop
 * panel.
 */
#include "app/features/settings/pages/settings_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/pages/chat_settings_page.h"
#include "app/features/settings/pages/data_storage_page.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/features/settings/pages/faq_page.h"
#include "app/features/settings/pages/notification_settings_page.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/pages/settings_about_sheet.h"
#include "app/features/settings/pages/settings_profile_header.h"
#include "app/features/settings/pages/stickers_page.h"
#include "app/features/settings/providers/app_version_provider.h"
#include "app/features/settings/providers/device_count_provider.h"
#include "app/features/settings/utils/settings_rules.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

using ScreenBuilder = QWidget* (*)(ProviderContainer&);

// What a tap does. `about` stands apart from the two sheets because it opens a panel in the
// desktop shell and a sheet elsewhere, while language and theme open a sheet in both forms.
enum class HubAction { screen, languageSheet, themeSheet, about };

// One row of the table. `panel` and `build` serve the two ways of opening a screen, so an entry
// with the action `screen` needs both of them set.
struct HubEntry {
    // Zero-based index into the four cards made by build(), so it must stay within 0 to 3.
    int card;
    // Used for more than the title: it is also the key for entry(), the end of the tile's object
    // name and the route name of the pushed page. Changing "privacy" would therefore also rename
    // the tile "settingsEntry_privacy".
    const char16_t* titleKey;
    SettingsGlyph icon;
    QRgb badge;
    HubAction action;
    DesktopPanelType panel;
    // Null for the entries that open no page of their own; openEntry() returns before it would
    // call it for those.
    ScreenBuilder build;
};

// Gives each page class a plain function of the same signature, so that its address can stand in
// the table as a ScreenBuilder.
template <typename Page>
QWidget* buildScreen(ProviderContainer& container) {
    return new Page(container, false);
}

// The ten entries in their cards and order.
const std::array<HubEntry, 10>& hubEntries() {
    // Built on the first call and kept, so the references handed out stay valid. The order matters
    // beyond the display: tile `i` in `ui_->tiles` belongs to entry `i` here, and the tap handlers
    // carry that index.
    static const std::array<HubEntry, 10> entries = {{
        {0, u"notification_settings", SettingsGlyph::notifications, 0xFFFF3B30, HubAction::screen,
         DesktopPanelType::settingsNotification, &buildScreen<NotificationSettingsPage>},
        {0, u"privacy", SettingsGlyph::lock, 0xFF34A853, HubAction::screen, DesktopPanelType::settingsPrivacy,
         &buildScreen<PrivacySettingsPage>},
        {0, u"data_storage", SettingsGlyph::cloud, 0xFF1E88E5, HubAction::screen,
         DesktopPanelType::settingsDataStorage, &buildScreen<DataStoragePage>},
        {1, u"chat_settings", SettingsGlyph::chatBubble, 0xFF00ACC1, HubAction::screen,
         DesktopPanelType::settingsChatSettings, &buildScreen<ChatSettingsPage>},
        {1, u"devices", SettingsGlyph::devices, 0xFF5C6BC0, HubAction::screen,
         DesktopPanelType::settingsDevices, &buildScreen<DevicesPage>},
        {2, u"language", SettingsGlyph::language, 0xFF26A69A, HubAction::languageSheet,
         DesktopPanelType::none, nullptr},
        {2, u"appearance", SettingsGlyph::brightness, 0xFF8E24AA, HubAction::themeSheet,
         DesktopPanelType::none, nullptr},
        {3, u"stickers_emoji", SettingsGlyph::emoji, 0xFFFFA000, HubAction::screen,
         DesktopPanelType::settingsStickers, &buildScreen<StickersPage>},
        {3, u"faq", SettingsGlyph::help, 0xFF43A047, HubAction::screen, DesktopPanelType::settingsFaq,
         &buildScreen<FAQPage>},
        {3, u"about", SettingsGlyph::info, 0xFF757575, HubAction::about, DesktopPanelType::settingsAbout,
         nullptr},
    }};
    return entries;
}

// The text for the value side of the appearance tile. The system mode leaves the switch and shares
// the final return, so the function has a result on every path.
QString themeModeText(const AppLocalizations& texts, ThemeMode mode) {
    switch (mode) {
        case ThemeMode::dark:
            return texts.get(u"dark_mode");
        case ThemeMode::light:
            return texts.get(u"light_mode");
        case ThemeMode::system:
            break;
    }
    return texts.get(u"system_mode");
}

}  // namespace

// The watches are owned here and end with this struct, before the QWidget base deletes the child
// widgets their callbacks write to. The raw pointers own nothing.
struct SettingsPage::Ui {
    std::unique_ptr<NotifierWatch<ThemeModeNotifier>> theme;
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    std::unique_ptr<NotifierWatch<SystemSettingsNotifier>> systemSettings;
    std::unique_ptr<NotifierWatch<DeviceCountNotifier>> deviceCount;
    std::unique_ptr<NotifierWatch<AppVersionNotifier>> appVersion;
    std::unique_ptr<NotifierWatch<FlagNotifier>> floatingNav;
    QScrollArea* scroll = nullptr;
    SettingsProfileHeader* header = nullptr;
    // Filled in table order and never reordered, because retranslate() and entry() pair it with
    // hubEntries() by index.
    QList<SettingsTile*> tiles;
    QLabel* version = nullptr;
};

SettingsPage::SettingsPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent)
    : QWidget(parent), m_container(container), m_inDesktopPanel(inDesktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"SettingsPage"_s);
    // Must come before the watches: their callbacks write to the tiles and the version label made
    // here.
    build();
    ui_->theme = std::make_unique<NotifierWatch<ThemeModeNotifier>>(container, themeModeProvider, this,
                                                                    [this]() { refreshValues(); });
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this]() { retranslate(); });
    ui_->systemSettings = std::make_unique<NotifierWatch<SystemSettingsNotifier>>(
        container, systemSettingsProvider, this, [this]() { refreshVersion(); });
    ui_->deviceCount = std::make_unique<NotifierWatch<DeviceCountNotifier>>(
        container, deviceCountProvider, this, [this]() { refreshValues(); });
    ui_->appVersion = std::make_unique<NotifierWatch<AppVersionNotifier>>(container, appVersionProvider, this,
                                                                          [this]() { refreshVersion(); });
    ui_->floatingNav = std::make_unique<NotifierWatch<FlagNotifier>>(container, floatingNavHiddenProvider,
                                                                     this, [this]() { followFloatingNav(); });
    // Needs all the watches in place, since it reads language, theme, device count, server
    // settings and package version through them. It fills in the values that build() left empty.
    retranslate();
    // Covers a navigation bar that was already hidden when the hub was created; the watch covers
    // later changes.
    followFloatingNav();
}

// Defined here because `Ui` is complete only in this file, and the unique_ptr needs the full type
// to delete it.
SettingsPage::~SettingsPage() = default;

void SettingsPage::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ui_->scroll = new QScrollArea(this);
    ui_->scroll->setObjectName(u"settingsScroll"_s);
    // Lets the column take the width of the viewport and grow with it. Without this it would stay
    // at its own size hint, and the horizontal scroll bar is switched off.
    ui_->scroll->setWidgetResizable(true);
    ui_->scroll->setFrameShape(QFrame::NoFrame);
    ui_->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own: Tab walks its entries, and each scrolls into view as it is reached.
    ui_->scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(ui_->scroll);

    auto* column = new QWidget;
    column->setObjectName(u"settingsColumn"_s);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    ui_->header = new SettingsProfileHeader(m_container, m_inDesktopPanel, column);
    layout->addWidget(ui_->header);

    // Reads the provider directly, because the language watch does not exist yet while build()
    // runs.
    const AppLocalizations texts(m_container.read(languageProvider).state());
    QList<SettingsCard*> cards;
    // The number of cards has to cover the highest `card` in the table, which is 3. The object
    // names count from one, so card 0 is "settingsGroup1".
    for (int i = 0; i < 4; ++i) {
        auto* card = new SettingsCard(column);
        card->setObjectName(u"settingsGroup%1"_s.arg(i + 1));
        cards.append(card);
        auto* margin = new QHBoxLayout;
        margin->setContentsMargins(16, 0, 16, 0);
        margin->addWidget(card);
        layout->addLayout(margin);
    }
    const auto& entries = hubEntries();
    for (int i = 0; i < int(entries.size()); ++i) {
        const HubEntry& entry = entries.at(i);
        const QString key = QString::fromUtf16(entry.titleKey);
        // The colours carry their alpha in the top byte, and fromRgba keeps it: 0xFF34A853 is a
        // fully opaque green. The value text stays empty until refreshValues() sets it.
        auto* tile = new SettingsTile(entry.icon, QColor::fromRgba(entry.badge), texts.get(key), QString());
        tile->setObjectName(u"settingsEntry_"_s + key);
        // Captures the index and not the tile or entry. With `this` as context, the connection
        // ends with the page.
        connect(tile, &SettingsTile::tapped, this, [this, i]() { openEntry(i); });
        cards.at(entry.card)->addRow(tile);
        ui_->tiles.append(tile);
    }
    // A note of the kit, so that its colour follows the theme.
    ui_->version = new SettingsSectionNote(QString(), column);
    ui_->version->setObjectName(u"settingsVersion"_s);
    ui_->version->setAlignment(Qt::AlignCenter);
    ui_->version->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(ui_->version);
    if (m_inDesktopPanel) {
        layout->addSpacing(32);
    }
    // Takes up the height left over in a tall window, so the cards stay together at the top
    // instead of spreading out.
    layout->addStretch(1);
    // Hands the column, created without a parent, to the scroll area, which owns it from here on.
    ui_->scroll->setWidget(column);
}

SettingsProfileHeader* SettingsPage::header() const {
    return ui_->header;
}

// Searches the table and uses the position found as the tile index. An unknown key gives nullptr,
// and so would a tile not yet added, because value() returns a default when the index is out of
// range.
SettingsTile* SettingsPage::entry(const QString& titleKey) const {
    const auto& entries = hubEntries();
    for (int i = 0; i < int(entries.size()); ++i) {
        if (QString::fromUtf16(entries.at(i).titleKey) == titleKey) {
            return ui_->tiles.value(i);
        }
    }
    return nullptr;
}

QString SettingsPage::versionLine() const {
    return ui_->version->text();
}

QScrollArea* SettingsPage::scrollArea() const {
    return ui_->scroll;
}

// Renames the tiles in place and then renews the values and the version line, so a language change
// leaves the widgets and the scroll position alone.
void SettingsPage::retranslate() {
    // Building the texts for the watched language also makes it the current one.
    const AppLocalizations texts(ui_->language->get().state());
    const auto& entries = hubEntries();
    for (int i = 0; i < int(entries.size()); ++i) {
        ui_->tiles.at(i)->setTitle(texts.get(QString::fromUtf16(entries.at(i).titleKey)));
    }
    refreshValues();
    refreshVersion();
}

// Writes the value side of the three tiles that have one: devices, language and appearance. It
// sets all three whichever watch called it.
void SettingsPage::refreshValues() {
    const AppLanguage language = ui_->language->get().state();
    const AppLocalizations texts(language);
    const AsyncValue<int>& count = ui_->deviceCount->get().state();
    QString devices;
    // A reload shows the dots too, even when an older count is still held.
    if (count.isLoading() || count.isReloading) {
        devices = u"..."_s;
    } else {
        // When loading has ended without a value, the count falls back to 1. A loaded count of 3
        // is passed on as 3.
        devices = settings_rules::deviceCountText(language, count.hasValue() ? *count.value : 1);
    }
    if (SettingsTile* tile = entry(u"devices"_s)) {
        tile->setValue(devices);
    }
    if (SettingsTile* tile = entry(u"language"_s)) {
        tile->setValue(appLanguageDisplayName(language));
    }
    if (SettingsTile* tile = entry(u"appearance"_s)) {
        tile->setValue(themeModeText(texts, ui_->theme->get().state()));
    }
}

void SettingsPage::refreshVersion() {
    // Until the server settings are there, the line uses the built-in name and an empty system
    // version.
    const SystemSettingsState& server = ui_->systemSettings->get().state();
    const QString displayName = server.settings ? server.settings->displayName() : u"Zuvaro"_s;
    const QString systemVersion = server.settings ? server.settings->systemVersion() : QString();
    const AsyncValue<PackageInfo>& package = ui_->appVersion->get().state();
    // A package version that is not known is passed as nullopt, which versionLine() can tell apart
    // from an empty string.
    ui_->version->setText(settings_rules::versionLine(
        displayName, systemVersion,
        package.hasValue() ? std::optional<QString>(package.value->version) : std::nullopt));
}

// Brings the floating navigation back when the hub is shown as a page. Setting the flag to false
// may call this method again, but it then returns at the first check, so there is no loop.
void SettingsPage::followFloatingNav() {
    if (m_inDesktopPanel || !ui_->floatingNav->get().state()) {
        return;
    }
    // After the current frame, and only while the hub is still there.
    const QPointer<SettingsPage> self(this);
    // The queued call lets the notifier finish telling its listeners before its state is changed
    // again.
    QMetaObject::invokeMethod(
        this,
        [self]() {
            if (self) {
                self->m_container.read(floatingNavHiddenProvider).set(false);
            }
        },
        Qt::QueuedConnection);
}

// Takes an index into hubEntries(), which throws for one out of range. The sheets and the about
// entry return inside the switch; the entries that are screens go on to the code below it.
void SettingsPage::openEntry(int index) {
    const HubEntry& entry = hubEntries().at(index);
    switch (entry.action) {
        case HubAction::languageSheet:
            showLanguageSheet();
            return;
        case HubAction::themeSheet:
            showThemeSheet();
            return;
        // Has a panel type but no builder, so it must not reach the page code below, which would
        // call a null function pointer.
        case HubAction::about:
            if (m_inDesktopPanel) {
                m_container.read(desktopProfileProvider)
                    .set(makeDesktopProfileInfo(DesktopPanelType::settingsAbout, u"about"_s));
            } else {
                showAboutSheet();
            }
            return;
        case HubAction::screen:
            break;
    }
    // In the desktop shell the choice is only written to a provider; no route is pushed.
    if (m_inDesktopPanel) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(entry.panel, desktopPanelTypeName(entry.panel)));
        return;
    }
    // The route's builder holds the container and the function, not `this`, so it does not depend
    // on the hub still existing when it runs. The container has to outlive it.
    ProviderContainer* container = &m_container;
    const ScreenBuilder build = entry.build;
    pushPageRoute(m_container.read(appRouterProvider), QString::fromUtf16(entry.titleKey),
                  [container, build]() -> QWidget* { return build(*container); });
}

ModalBottomSheet* SettingsPage::showThemeSheet() {
    const AppLocalizations texts(ui_->language->get().state());
    // Read once: the sheet keeps the mode it opened with.
    const ThemeMode current = ui_->theme->get().state();
    ProviderContainer* container = &m_container;
    // Works in two steps: the outer call fixes the mode, and the function it returns is what the
    // option runs when picked. It does not capture the page.
    const auto choose = [container](ThemeMode mode) {
        return [container, mode]() { container->read(themeModeProvider).setThemeMode(mode); };
    };
    QList<SelectionOption> options = {
        {texts.get(u"system_mode"),
         settingsText(u"Auto switch dark/light"_s, u"自动切换深色/浅色"_s, u"自動切換深色/淺色"_s),
         current == ThemeMode::system, choose(ThemeMode::system)},
        {texts.get(u"light_mode"), QString(), current == ThemeMode::light, choose(ThemeMode::light)},
        {texts.get(u"dark_mode"), QString(), current == ThemeMode::dark, choose(ThemeMode::dark)},
    };
    // A choice writes to the theme notifier, and the theme watch then updates the appearance tile;
    // the sheet needs no result handler here.
    return SelectionSheet::show(this, texts.get(u"appearance"), std::move(options));
}

ModalBottomSheet* SettingsPage::showLanguageSheet() {
    const AppLocalizations texts(ui_->language->get().state());
    const AppLanguage current = ui_->language->get().state();
    ProviderContainer* container = &m_container;
    QList<SelectionOption> options;
    // The order here is the order in the sheet. Exactly the entry equal to the current language is
    // marked as selected.
    for (const AppLanguage language : {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en}) {
        options.append(
            {appLanguageDisplayName(language), QString(), language == current,
             [container, language]() { container->read(languageProvider).setLanguage(language); }});
    }
    return SelectionSheet::show(this, texts.get(u"language"), std::move(options));
}

ModalBottomSheet* SettingsPage::showAboutSheet() {
    return SettingsAboutSheet::show(m_container, this);
}

}  // namespace zuvaro::app

#include "moc_settings_page.cpp"
