/*
 * Builds the settings screen for privacy, security, sessions and account, and keeps its rows in
 * step with shared state. The constructor sets up three watches and three helpers, calls rebuild()
 * to make the rows, then starts two background loads. rebuild() makes the widgets anew, after a
 * language change or once biometrics prove usable, and ends in refresh(), which only writes
 * current values into the rows, found by object name. A tap or a switch starts an update on the
 * settings service or hands over to a helper. The handlers here write no row values themselves;
 * that is left to refresh(), which the privacy and device watches call.
 */
#include "app/features/settings/pages/privacy_settings_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/pages/blocked_users_page.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/features/settings/pages/privacy_account_actions.h"
#include "app/features/settings/pages/privacy_app_lock_setup.h"
#include "app/features/settings/pages/privacy_two_step.h"
#include "app/features/settings/providers/device_count_provider.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/features/settings/utils/settings_rules.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Awaits a settings update and reports how it ended. QCoro tasks start running when they are
// created, so the update goes on even if the page is closed in the meantime; only the report is
// dropped. The parameters are taken by value because the coroutine outlives the call that started
// it.
QCoro::Task<void> runPrivacyChange(QPointer<QWidget> screen, QCoro::Task<PrivacyChangeOutcome> change,
                                   std::function<void()> onSuccess) {
    const PrivacyChangeOutcome outcome = co_await std::move(change);
    // The page may be destroyed during the wait. This check comes before onSuccess, so a callback
    // that holds its own pointer to the same page finds it non-null.
    if (!screen)
        co_return;
    if (outcome.ok) {
        // An empty function is a valid argument and means that success stays silent; the plain
        // switches pass one.
        if (onSuccess)
            onSuccess();
        co_return;
    }
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(screen, outcome.message, options);
}

}  // namespace

// Holds two kinds of state. The watches, the helpers, the biometric answer and the blocked count
// survive a rebuild(), while the frame and both cards are replaced by it. Ui deletes none of its
// raw pointers.
struct PrivacySettingsPage::Ui {
    // The only watch that leads to rebuild(), because titles and subtitles are fixed when a row is
    // made. The other two change row values alone, so refresh() is enough for them.
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    std::unique_ptr<NotifierWatch<PrivacySettingsService>> privacy;
    std::unique_ptr<NotifierWatch<DeviceCountNotifier>> devices;
    PrivacyAppLockSetup* appLock = nullptr;
    PrivacyTwoStep* twoStep = nullptr;
    PrivacyAccountActions* account = nullptr;
    SettingsScreenFrame* frame = nullptr;
    SettingsCard* privacyCard = nullptr;
    SettingsCard* securityCard = nullptr;
    // False until checkBiometrics() gets a positive answer, so the biometric row is absent from
    // the first build.
    bool biometricsAvailable = false;
    int blockedCount = 0;
    // True only until the first load ends, with or without a count. Later loads leave it false, so
    // the old number stays visible while a new one is fetched.
    bool blockedLoading = true;
};

// The order matters. rebuild() adds the frame to the outer layout and reads the language and
// privacy watches, and the refresh() at its end reads the device watch, so all of these must exist
// first. The two loads come last because their results go into a page that is already built.
PrivacySettingsPage::PrivacySettingsPage(ProviderContainer& container, bool desktopPanel, QWidget* parent)
    : QWidget(parent), m_container(container), m_desktopPanel(desktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"PrivacySettingsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->appLock = new PrivacyAppLockSetup(container, this);
    ui_->twoStep = new PrivacyTwoStep(container, this);
    ui_->account = new PrivacyAccountActions(container, this);
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { rebuild(); });
    ui_->privacy = std::make_unique<NotifierWatch<PrivacySettingsService>>(container, privacySettingsProvider,
                                                                           this, [this] { refresh(); });
    ui_->devices = std::make_unique<NotifierWatch<DeviceCountNotifier>>(container, deviceCountProvider, this,
                                                                        [this] { refresh(); });
    rebuild();
    checkBiometrics();
    loadData();
}

// Defaulted here, where Ui is a complete type; the unique_ptr could not destroy it in the header,
// which only declares it.
PrivacySettingsPage::~PrivacySettingsPage() = default;

SettingsScreenFrame* PrivacySettingsPage::frame() const {
    return ui_->frame;
}
// The card is deleted together with the frame on the next rebuild(), so ask for it again instead
// of keeping the pointer.
SettingsCard* PrivacySettingsPage::privacyCard() const {
    return ui_->privacyCard;
}
SettingsCard* PrivacySettingsPage::securityCard() const {
    return ui_->securityCard;
}
bool PrivacySettingsPage::biometricsAvailable() const {
    return ui_->biometricsAvailable;
}
bool PrivacySettingsPage::blockedCountLoading() const {
    return ui_->blockedLoading;
}
int PrivacySettingsPage::blockedCount() const {
    return ui_->blockedCount;
}
PrivacyAppLockSetup& PrivacySettingsPage::appLockSetup() const {
    return *ui_->appLock;
}
PrivacyTwoStep& PrivacySettingsPage::twoStep() const {
    return *ui_->twoStep;
}
PrivacyAccountActions& PrivacySettingsPage::accountActions() const {
    return *ui_->account;
}
// Searches the whole frame by object name, so the names given in rebuild() and those used in
// refresh() must match exactly; a misspelt name just gives null and the row stays unfilled. The
// result does not outlive the next rebuild().
TapTile* PrivacySettingsPage::tapRow(const QString& objectName) const {
    return ui_->frame ? ui_->frame->findChild<TapTile*>(objectName) : nullptr;
}
// Null is a normal answer here: "biometricRow" exists only after biometrics were found usable.
SwitchTile* PrivacySettingsPage::switchRow(const QString& objectName) const {
    return ui_->frame ? ui_->frame->findChild<SwitchTile*>(objectName) : nullptr;
}

// Asks once, from the constructor, whether the biometric row should exist. The answer may arrive
// after the page is gone, hence the QPointer.
void PrivacySettingsPage::checkBiometrics() {
    const QPointer<PrivacySettingsPage> self(this);
    // The lambda captures nothing and gets the page as a parameter. Parameters are copied into the
    // coroutine's own frame, while captures would live in the lambda object, which is gone once
    // this statement ends.
    fireAndForget([](QPointer<PrivacySettingsPage> page) -> QCoro::Task<void> {
        const bool available = co_await privacy_biometrics::isUsable();
        if (!page)
            co_return;
        // Only the step from absent to present needs new widgets. A negative answer leaves the
        // rows as they are, but dataLoaded is emitted in both cases.
        if (available && !page->ui_->biometricsAvailable) {
            page->ui_->biometricsAvailable = true;
            page->rebuild();
        }
        Q_EMIT page->dataLoaded();
    }(self));
}

// Fetches the blocked users and keeps only their number. It runs from the constructor and again
// after the blocked-users page closes, so dataLoaded can be emitted more than once: opening the
// page alone gives one for this load and one for the biometric check.
void PrivacySettingsPage::loadData() {
    const QPointer<PrivacySettingsPage> self(this);
    api::ApiClient* apiClient = &m_container.read(apiClientProvider);
    fireAndForget([](QPointer<PrivacySettingsPage> page, api::ApiClient* client) -> QCoro::Task<void> {
        // Stays empty when the request throws, returns a non-zero code or carries no data, which
        // keeps a failure apart from a real zero. With 3 shown, a failed reload leaves 3, while a
        // successful answer whose "list" is missing or not an array gives 0.
        std::optional<int> count;
        try {
            const api::ApiResponse<QJsonValue> response =
                co_await client->get<QJsonValue>(u"/user/blocked"_s);
            if (response.code() == 0 && response.data()) {
                const QJsonValue list = response.data()->toObject().value(u"list"_s);
                count = list.isArray() ? int(list.toArray().size()) : 0;
            }
        } catch (const std::exception& error) {
            debugPrint(u"[PrivacySettings] Load error: "_s + QString::fromUtf8(error.what()));
        } catch (...) {
            debugPrint(u"[PrivacySettings] Load error: unknown error"_s);
        }
        if (!page)
            co_return;
        if (count)
            page->ui_->blockedCount = *count;
        // Cleared after a failure too, otherwise the row would stay on "..." for good.
        page->ui_->blockedLoading = false;
        page->refresh();
        Q_EMIT page->dataLoaded();
    }(self, apiClient));
}

// Makes the whole screen again in the current language. The new scroll area starts at the top, so
// mere value changes should go through refresh() instead. Rows are created without their values,
// and the refresh() at the end fills them in before the function returns.
void PrivacySettingsPage::rebuild() {
    const AppLocalizations texts(ui_->language->get().state());
    // Deleting the frame takes its rows and their connections with it. The pointer is cleared at
    // once, so that tapRow(), switchRow() and refresh() see an empty page until the new frame is
    // set. On the first call it is null and the delete does nothing.
    delete ui_->frame;
    ui_->frame = nullptr;

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the column through the scroll area's viewport. Its direct-child
    // steps stop there, so the cards inside the column keep their own backgrounds.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* column = new QWidget;
    column->setObjectName(u"privacySettingsColumn"_s);
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(16, 24, 16, 100);
    list->setSpacing(0);
    const SettingsSectionTitle::Options heading{true, SettingsSectionTitle::Tone::tertiary, true};
    PrivacySettingsService* privacy = &ui_->privacy->get();

    // Makes a tappable row and adds it to the card. The helper captures by reference because it is
    // used only while rebuild() runs, but the actions stay with the rows and must capture by
    // value. With the page as the connection's context, no action runs after the page is
    // destroyed.
    const auto tap = [&](SettingsCard* card, const QString& name, const QString& title, bool destructive,
                         std::function<void()> action) {
        TapTile::Options options;
        options.title = title;
        if (destructive)
            options.titleColor = TapTile::destructiveColor();
        options.chevron = TapTile::Chevron::withValue;
        options.haptic = SettingsHaptic::global;
        auto* tile = new TapTile(options, card);
        tile->setObjectName(name);
        connect(tile, &TapTile::tapped, this, std::move(action));
        card->addRow(tile);
        return tile;
    };
    const auto toggle = [&](SettingsCard* card, const QString& name, const QString& title,
                            const QString& subtitle, std::function<void(bool)> action) {
        // Created as off whatever the setting says; refresh() sets the real state.
        auto* tile = new SwitchTile(title, subtitle, false, card);
        tile->setObjectName(name);
        connect(tile, &SwitchTile::changed, this, std::move(action));
        card->addRow(tile);
        return tile;
    };
    const QPointer<PrivacySettingsPage> self(this);
    // Takes an update that is already running, since the caller's service call created the task.
    // Success shows nothing, and a failure shows the outcome's message.
    const auto changeSwitch = [self](QCoro::Task<PrivacyChangeOutcome> change) {
        fireAndForget(runPrivacyChange(self.data(), std::move(change), {}));
    };

    // Privacy.
    list->addWidget(new SettingsSectionTitle(texts.get(u"privacy"), heading, column));
    ui_->privacyCard = new SettingsCard(column);
    tap(ui_->privacyCard, u"lastSeenRow"_s, texts.get(u"online_status"), false,
        [this] { showLastSeenPicker(); });
    tap(ui_->privacyCard, u"phoneRow"_s, texts.get(u"phone_number"), false, [this] { showPhonePicker(); });
    tap(ui_->privacyCard, u"groupsRow"_s, texts.get(u"groups"), false, [this] { showGroupsPicker(); });
    toggle(
        ui_->privacyCard, u"phoneSearchRow"_s,
        pickText(u"Allow phone search"_s, u"允许手机号搜索"_s, u"允許手機號搜尋"_s),
        pickText(u"When off, others cannot find you by phone number"_s,
                 u"关闭后，其他用户无法通过手机号搜索到你"_s, u"關閉後，其他使用者無法透過手機號搜尋到你"_s),
        [privacy, changeSwitch](bool value) { changeSwitch(privacy->updateAllowPhoneSearch(value)); });
    toggle(ui_->privacyCard, u"shortIdSearchRow"_s,
           pickText(u"Allow short ID search"_s, u"允许平台短号搜索"_s, u"允許平台短號搜尋"_s),
           pickText(u"When off, others cannot find you by short ID"_s,
                    u"关闭后，其他用户无法通过平台短号搜索到你"_s,
                    u"關閉後，其他使用者無法透過平台短號搜尋到你"_s),
           [privacy, changeSwitch](bool value) { changeSwitch(privacy->updateAllowShortIdSearch(value)); });
    list->addWidget(ui_->privacyCard);
    list->addWidget(new SettingsSectionNote(texts.get(u"privacy_hint"), column));
    list->addSpacing(24);

    // Security.
    list->addWidget(new SettingsSectionTitle(texts.get(u"security"), heading, column));
    ui_->securityCard = new SettingsCard(column);
    // Unlike the plain switches, this one sends nothing by itself: the helper opens a dialog
    // first, and the request follows only when the user confirms there.
    toggle(ui_->securityCard, u"twoStepRow"_s, texts.get(u"two_step_verification"),
           texts.get(u"add_extra_protection"),
           [this](bool value) { ui_->twoStep->handleTwoStepChange(value); });
    toggle(ui_->securityCard, u"deviceLockRow"_s, pickText(u"Device Lock"_s, u"设备锁"_s, u"裝置鎖"_s),
           pickText(u"When enabled, new device sign-ins require SMS verification"_s,
                    u"开启后，新设备登录需要短信验证手机号"_s, u"開啟後，新裝置登入需要簡訊驗證手機號"_s),
           [privacy, changeSwitch](bool value) { changeSwitch(privacy->updateDeviceLock(value)); });
    // This condition is read only while building, which is why checkBiometrics() has to call
    // rebuild() after setting the flag.
    if (ui_->biometricsAvailable) {
        toggle(ui_->securityCard, u"biometricRow"_s, texts.get(u"biometric_unlock"),
               texts.get(u"use_biometric_to_unlock"),
               [this](bool value) { fireAndForget(ui_->appLock->handleBiometricChange(value)); });
    }
    tap(ui_->securityCard, u"appLockRow"_s, texts.get(u"app_lock_password"), false,
        [this] { fireAndForget(ui_->appLock->showSetPasscodeDialog()); });
    tap(ui_->securityCard, u"autoLockRow"_s, texts.get(u"auto_lock"), false,
        [this] { showAutoLockPicker(); });
    tap(ui_->securityCard, u"passwordResetRow"_s,
        pickText(u"Reset Login Password by SMS"_s, u"短信修改登录密码"_s, u"簡訊修改登入密碼"_s), false,
        [this] { ui_->account->showChangePasswordByCodeDialog(); });
    list->addWidget(ui_->securityCard);
    list->addSpacing(24);

    // Sessions.
    list->addWidget(new SettingsSectionTitle(texts.get(u"active_sessions"), heading, column));
    auto* sessions = new SettingsCard(column);
    tap(sessions, u"sessionsRow"_s, texts.get(u"active_sessions"), false, [this] {
        pushPageRoute(m_container.read(appRouterProvider), u"devices"_s,
                      [this]() -> QWidget* { return new DevicesPage(m_container, false); });
    });
    tap(sessions, u"terminateOthersRow"_s, texts.get(u"terminate_all_other_devices"), true,
        [this] { ui_->account->showTerminateConfirm(); });
    list->addWidget(sessions);
    list->addSpacing(24);

    // Account.
    list->addWidget(new SettingsSectionTitle(texts.get(u"account"), heading, column));
    auto* account = new SettingsCard(column);
    tap(account, u"autoDeleteRow"_s, texts.get(u"auto_delete_account"), false,
        [this] { showAutoDeletePicker(); });
    list->addWidget(account);
    list->addWidget(new SettingsSectionNote(texts.get(u"auto_delete_hint"), column));
    auto* blocked = new SettingsCard(column);
    tap(blocked, u"blockedUsersRow"_s, texts.get(u"blocked_users"), false, [this] {
        const QPointer<PrivacySettingsPage> page(this);
        // Waits until the blocked-users page is closed and then counts again, because the list may
        // have changed there. The container is passed separately, as this page may be destroyed
        // during the wait; the check before loadData() covers that case.
        fireAndForget(
            [](QPointer<PrivacySettingsPage> page, ProviderContainer* container) -> QCoro::Task<void> {
                co_await pushPageForResult(
                    container->read(appRouterProvider), u"blockedUsers"_s,
                    [container](PageCloser) -> QWidget* { return new BlockedUsersPage(*container); });
                if (page)
                    page->loadData();
            }(page, &m_container));
    });
    list->addWidget(blocked);
    auto* deletion = new SettingsCard(column);
    tap(deletion, u"deleteAccountRow"_s, texts.get(u"delete_my_account"), true,
        [this] { ui_->account->showDeleteAccountConfirm(); });
    list->addWidget(deletion);
    // Takes up the spare height, so that the cards stay together at the top of a tall window.
    list->addStretch(1);
    scroll->setWidget(column);

    SettingsScreenFrame::Options options;
    options.inDesktopPanel = m_desktopPanel;
    options.title = texts.get(u"privacy");
    ui_->frame = new SettingsScreenFrame(options, scroll, this);
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this,
            [this]() { m_container.read(appRouterProvider).pop(); });
    // The outer layout is kept across rebuilds. Qt removed the old frame from it when that frame
    // was deleted, so it holds one frame at a time.
    layout()->addWidget(ui_->frame);
    refresh();
}

// Copies the watched state into the existing rows and creates no widgets, so it is cheap enough to
// run on each notification. Rows that do not exist are skipped by the null checks in the two
// lambdas below. A new row needs an entry here as well as in rebuild(), or it keeps the value it
// was created with.
void PrivacySettingsPage::refresh() {
    if (!ui_->frame)
        return;
    const AppLocalizations texts(ui_->language->get().state());
    const PrivacySettings& s = ui_->privacy->get().state();
    const auto setValue = [this](const QString& name, const QString& value) {
        if (TapTile* tile = tapRow(name))
            tile->setValue(value);
    };
    const auto setSwitch = [this](const QString& name, bool value) {
        if (SwitchTile* tile = switchRow(name))
            tile->setValue(value);
    };
    setValue(u"lastSeenRow"_s, _privacyVisibilityLabel(s.lastSeenVisibility));
    setValue(u"phoneRow"_s, _privacyVisibilityLabel(s.phoneVisibility));
    setValue(u"groupsRow"_s, _privacyVisibilityLabel(s.groupInvitePermission));
    setSwitch(u"phoneSearchRow"_s, s.allowPhoneSearch);
    setSwitch(u"shortIdSearchRow"_s, s.allowShortIdSearch);
    setSwitch(u"twoStepRow"_s, s.twoStepEnabled);
    setSwitch(u"deviceLockRow"_s, s.deviceLockEnabled);
    setSwitch(u"biometricRow"_s, s.biometricEnabled);
    setValue(u"appLockRow"_s, texts.get(s.appLockEnabled ? u"set" : u"not_set"));
    setValue(u"autoLockRow"_s, _autoLockLabel(s.autoLockTime));
    setValue(u"passwordResetRow"_s, pickText(u"Change it with an SMS verification code"_s,
                                             u"通过短信验证码修改"_s, u"透過簡訊驗證碼修改"_s));
    const AsyncValue<int>& count = ui_->devices->get().state();
    // Dots are shown during a first load and during a reload, even if an older count is still
    // held. When loading has ended without a value, the text is made for a count of 1.
    setValue(u"sessionsRow"_s, count.isLoading() || count.isReloading
                                   ? u"..."_s
                                   : settings_rules::deviceCountText(ui_->language->get().state(),
                                                                     count.hasValue() ? *count.value : 1));
    setValue(u"autoDeleteRow"_s, _autoDeleteLabel(s.autoDeleteAccount));
    setValue(u"blockedUsersRow"_s, ui_->blockedLoading ? u"..."_s : QString::number(ui_->blockedCount));
}

// Opens the sheet shared by the three visibility rows. The operation is copied into each option,
// since it runs only when the user picks one, after this function has returned.
void PrivacySettingsPage::showPrivacyPicker(const QString& rowTitle, const QString& current,
                                            std::function<void(QString)> operation, const QString& heading) {
    GlobalHaptics::selection();
    // Without a heading the title is put together from the row's own title: "phone number" gives
    // "Who can see your phone number". A non-empty heading replaces the whole sentence.
    const QString title = !heading.isEmpty()
                              ? heading
                              : pickText(u"Who can see your "_s + rowTitle, u"谁可以看到你的"_s + rowTitle,
                                         u"誰可以看到你的"_s + rowTitle);
    // The check mark needs an exact match with a code from privacyVisibilityOrder(), so the stored
    // value is normalized before the comparison.
    const QString normalized = _normalizePrivacyVisibility(current);
    QList<SelectionOption> options;
    for (const QString& code : privacyVisibilityOrder()) {
        options.append({_privacyVisibilityLabel(code), {}, code == normalized, [operation, code] {
                            GlobalHaptics::selection();
                            operation(code);
                        }});
    }
    SelectionSheet::show(this, title, std::move(options));
}

// Nothing is sent until an option is picked. The lambdas hold the page as a QPointer because both
// the choice and the answer come later. The success callback uses it unchecked, as
// runPrivacyChange() has tested the same page just before.
void PrivacySettingsPage::showLastSeenPicker() {
    const AppLocalizations texts(ui_->language->get().state());
    const QString rowTitle = texts.get(u"online_status");
    PrivacySettingsService* privacy = &ui_->privacy->get();
    const QPointer<PrivacySettingsPage> self(this);
    showPrivacyPicker(rowTitle, privacy->state().lastSeenVisibility, [self, privacy, rowTitle](QString code) {
        fireAndForget(
            runPrivacyChange(self.data(), privacy->updateLastSeenVisibility(code), [self, rowTitle] {
                PlainSnackBar::Options options;
                options.duration = 1s;
                PlainSnackBar::show(
                    self,
                    pickText(u"Updated "_s + rowTitle + u" settings"_s, u"已更新"_s + rowTitle + u"设置"_s,
                             u"已更新"_s + rowTitle + u"設定"_s),
                    options);
            }));
    });
}

// Follows the same path as showLastSeenPicker(), with the phone visibility as both the value shown
// and the value updated.
void PrivacySettingsPage::showPhonePicker() {
    const AppLocalizations texts(ui_->language->get().state());
    const QString rowTitle = texts.get(u"phone_number");
    PrivacySettingsService* privacy = &ui_->privacy->get();
    const QPointer<PrivacySettingsPage> self(this);
    showPrivacyPicker(rowTitle, privacy->state().phoneVisibility, [self, privacy, rowTitle](QString code) {
        fireAndForget(runPrivacyChange(self.data(), privacy->updatePhoneVisibility(code), [self, rowTitle] {
            PlainSnackBar::Options options;
            options.duration = 1s;
            PlainSnackBar::show(
                self,
                pickText(u"Updated "_s + rowTitle + u" settings"_s, u"已更新"_s + rowTitle + u"设置"_s,
                         u"已更新"_s + rowTitle + u"設定"_s),
                options);
        }));
    });
}

// Passes its own heading, because this setting decides who may add the user to a group and the
// default "Who can see your ..." would not fit. The row title is still used in the success
// message.
void PrivacySettingsPage::showGroupsPicker() {
    const AppLocalizations texts(ui_->language->get().state());
    const QString rowTitle = texts.get(u"groups");
    PrivacySettingsService* privacy = &ui_->privacy->get();
    const QPointer<PrivacySettingsPage> self(this);
    showPrivacyPicker(
        rowTitle, privacy->state().groupInvitePermission,
        [self, privacy, rowTitle](QString code) {
            fireAndForget(
                runPrivacyChange(self.data(), privacy->updateGroupInvitePermission(code), [self, rowTitle] {
                    PlainSnackBar::Options options;
                    options.duration = 1s;
                    PlainSnackBar::show(
                        self,
                        pickText(u"Updated "_s + rowTitle + u" settings"_s,
                                 u"已更新"_s + rowTitle + u"设置"_s, u"已更新"_s + rowTitle + u"設定"_s),
                        options);
                }));
        },
        texts.get(u"who_can_add_to_group"));
}

// The update is started without runPrivacyChange(), so no message is shown from here, whether it
// succeeds or fails. For the same reason the options need no pointer to the page.
void PrivacySettingsPage::showAutoLockPicker() {
    GlobalHaptics::selection();
    PrivacySettingsService* privacy = &ui_->privacy->get();
    const QString current = _normalizeAutoLockValue(privacy->state().autoLockTime);
    QList<SelectionOption> options;
    for (const QString& code : autoLockOrder()) {
        options.append({_autoLockLabel(code), {}, code == current, [privacy, code] {
                            GlobalHaptics::selection();
                            fireAndForget(privacy->updateAutoLockTime(code));
                        }});
    }
    SelectionSheet::show(this, pickText(u"Auto-Lock Time"_s, u"自动锁定时间"_s, u"自動鎖定時間"_s),
                         std::move(options));
}

// Works like the visibility pickers but builds its own options, because its codes, labels and
// success message differ from theirs.
void PrivacySettingsPage::showAutoDeletePicker() {
    GlobalHaptics::selection();
    PrivacySettingsService* privacy = &ui_->privacy->get();
    const QString current = _normalizeAutoDeleteValue(privacy->state().autoDeleteAccount);
    const QPointer<PrivacySettingsPage> self(this);
    QList<SelectionOption> options;
    for (const QString& code : autoDeleteOrder()) {
        // The success message names the chosen period, so the code is captured along with the
        // page. A label of "6 months" would give "Your account will be auto-deleted after 6 months
        // of inactivity".
        options.append({_autoDeleteLabel(code), {}, code == current, [self, privacy, code] {
                            GlobalHaptics::selection();
                            fireAndForget(runPrivacyChange(
                                self.data(), privacy->updateAutoDeleteAccount(code), [self, code] {
                                    const QString label = _autoDeleteLabel(code);
                                    PlainSnackBar::Options fixed;
                                    fixed.behavior = PlainSnackBar::Behavior::fixed;
                                    PlainSnackBar::show(
                                        self,
                                        pickText(u"Your account will be auto-deleted after "_s + label +
                                                     u" of inactivity"_s,
                                                 u"账号将在 "_s + label + u" 不活跃后自动注销"_s,
                                                 u"帳號將在 "_s + label + u" 不活躍後自動註銷"_s),
                                        fixed);
                                }));
                        }});
    }
    SelectionSheet::show(
        this, pickText(u"Auto-Delete Account Time"_s, u"账号自动注销时间"_s, u"帳號自動註銷時間"_s),
        std::move(options));
}

}  // namespace zuvaro::app

#include "moc_privacy_settings_page.cpp"
