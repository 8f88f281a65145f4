/*
 * Builds the notification settings page as one column of cards made from the sound service's
 * current state and the current language. Nothing is edited in place: a switch, the tone sheet or
 * the reset dialog hands a complete settings value to the service's `saveSettings`, and the
 * watches on the service and on the language call `rebuild()`, which replaces the whole column.
 * The tone sheet and the reset dialog are opened on the window rather than inside the page, so
 * they are tracked through guarded pointers and their callbacks allow for the other side having
 * gone.
 */
#include "app/features/settings/pages/notification_settings_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/widgets/device_glyphs.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The play square: a tap previews and is not a selection.
class TonePlaySquare : public DeviceGlyphView {
public:
    // The glyph view must receive the mouse itself here. With the transparent attribute on, Qt
    // would deliver the click to the tile underneath, and a tap meant as a preview would select
    // the tone.
    TonePlaySquare(const QColor& color, QWidget* parent)
        : DeviceGlyphView(DeviceGlyph::play, color, 36, parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onTap;

protected:
    // Fires only for a left release still inside the square, so dragging off before letting go
    // cancels the tap. The event is never ignored, so it stops here and the tile's own release
    // handler does not also run.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    // Accepting keeps the press from travelling up to the tile and its ancestors.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

// The tile is a fixed picture of one option: `selected` is read at construction, and a tap emits a
// signal without moving the check mark. The owner decides what a selection does.
SoundOptionTile::SoundOptionTile(SoundOption option, bool selected, bool dark, QWidget* parent)
    : QWidget(parent), m_option(option), m_selected(selected) {
    setObjectName(u"soundOptionTile"_s);
    setCursor(Qt::PointingHandCursor);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(20, 10, 20, 10);
    line->setSpacing(14);
    // Silence has nothing to play, so it gets a plain muted glyph and no tap handler. Such a tile
    // can emit `selectRequested` but not `previewRequested`.
    if (option == SoundOption::none) {
        auto* square =
            new DeviceGlyphView(DeviceGlyph::volumeOff, AppColors::textTertiaryFor(brightness), 36, this);
        square->setFill(AppColors::withOpacity(AppColors::textTertiaryFor(brightness), 0.1), 10);
        m_square = square;
    } else {
        auto* square = new TonePlaySquare(AppColors::linkFor(brightness), this);
        square->setFill(AppColors::emphasisSoftFor(brightness), 10);
        square->setGlyphScale(0.5);
        // Capturing the tile is sound because the square is its child and cannot outlive it.
        square->onTap = [this] { Q_EMIT previewRequested(); };
        m_square = square;
    }
    m_square->setObjectName(u"soundOptionSquare"_s);
    line->addWidget(m_square);
    auto* label = settingsColorLabel(localizedLabel(option), 16, AppColors::textPrimaryFor(brightness), this);
    label->setObjectName(u"soundOptionLabel"_s);
    // The stretch of 1 gives the label all the spare width, which pushes the check mark, when
    // there is one, to the right edge.
    line->addWidget(label, 1);
    if (selected) {
        auto* check =
            new DeviceGlyphView(DeviceGlyph::checkCircle, AppColors::primaryFor(brightness), 24, this);
        check->setObjectName(u"soundOptionCheck"_s);
        check->setGlyphScale(0.9);
        line->addWidget(check);
    }
    // The 36 px square plus the 10 px margins above and below: 36 + 10 + 10 = 56.
    setMinimumHeight(56);
}

// Selects on a left release anywhere in the tile, except on the play square, which consumes its
// own clicks. Releasing outside the tile does nothing.
void SoundOptionTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT selectRequested();
}

// The watches live here so that their callbacks, which capture the page, go away with it. The
// sheet and the dialog can be deleted independently of the page, hence `QPointer`, which turns
// null when that happens.
struct NotificationSettingsPage::Ui {
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    std::unique_ptr<NotifierWatch<NotificationSoundService>> sound;
    SettingsScreenFrame* frame = nullptr;
    QScrollArea* scroll = nullptr;
    QPointer<ModalBottomSheet> sheet;
    QPointer<RootDialog> resetDialog;
};

// Order matters: `rebuild()` uses the frame, the scroll area and both watches, so all four have to
// exist before anything can call it.
NotificationSettingsPage::NotificationSettingsPage(ProviderContainer& container, bool inDesktopPanel,
                                                   QWidget* parent)
    : QWidget(parent), m_container(container), m_desktopPanel(inDesktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"NotificationSettingsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->scroll = settingsScrollArea(u"notificationSettingsList"_s);
    SettingsScreenFrame::Options options;
    options.inDesktopPanel = inDesktopPanel;
    ui_->frame = new SettingsScreenFrame(options, ui_->scroll, this);
    // Goes back only if the container already holds a router; otherwise the back arrow has no
    // effect.
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, [this] {
        if (m_container.exists(appRouterProvider))
            m_container.read(appRouterProvider).pop();
    });
    layout->addWidget(ui_->frame);
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { rebuild(); });
    ui_->sound = std::make_unique<NotifierWatch<NotificationSoundService>>(
        container, notificationSoundServiceProvider, this, [this] { rebuild(); });
    // The first fill, made explicitly so the page has content without waiting for a change.
    rebuild();
}

// The sheet is hosted by the window and would stay up after the page, with rows whose connections
// ended with it. The reset dialog needs no such step, as its callback checks for the page first.
NotificationSettingsPage::~NotificationSettingsPage() {
    if (ui_->sheet)
        ui_->sheet->dismiss();
}

// A sheet that is dismissed but not yet deleted counts as closed, so the picker can be opened
// again at once.
ModalBottomSheet* NotificationSettingsPage::soundSheet() const {
    return ui_->sheet && !ui_->sheet->isDismissed() ? ui_->sheet.data() : nullptr;
}

// Null before the first opening and again after closing, since the dialog deletes itself on close.
RootDialog* NotificationSettingsPage::resetDialog() const {
    return ui_->resetDialog.data();
}

// Expects the complete settings, not a difference. It changes no widget: the new state comes back
// through the sound watch.
void NotificationSettingsPage::_updateSettings(const NotificationSoundSettings& settings) {
    // The coroutine lambda captures nothing on purpose. The lambda object is a temporary that dies
    // at the end of this statement, and captures would die with it, while parameters are copied
    // into the coroutine frame and last across the await.
    fireAndForget(
        [](NotificationSoundService* service, NotificationSoundSettings settings) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QString>> save = service->saveSettings(std::move(settings));
            co_await std::move(save);
        }(&ui_->sound->get(), settings));
}

// Replaces the column from the current state and language. Only the frame title and the scroll
// area's content are touched, so an open tone sheet keeps the texts and the check mark it was
// opened with.
void NotificationSettingsPage::rebuild() {
    const AppLocalizations texts(ui_->language->get().state());
    const NotificationSoundSettings settings = ui_->sound->get().state();
    ui_->frame->setTitle(texts.get(u"notifications_and_sounds"));
    // Retires the old column and keeps the position it reports, which is handed to
    // `placeSettingsColumn` at the end. The two calls bracket the build and belong together.
    const int position = retireSettingsColumn(ui_->scroll);
    auto* column = new QWidget;
    column->setObjectName(u"notificationSettingsColumn"_s);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(0);
    const SettingsSectionTitle::Options titleOptions{true, SettingsSectionTitle::Tone::secondary, true};
    const auto gap = [&](int height) { rows->addSpacing(height); };
    const auto title = [&](const QString& key) {
        auto* label = new SettingsSectionTitle(texts.get(key), titleOptions, column);
        label->setContentsMargins(4, 0, 4, 8);
        rows->addWidget(label);
    };
    // Adds one switch to a card. `name` is the widget's object name, `key` the text to look up,
    // and `change` writes the new value into a single field of the delta. An empty subtitle key
    // skips the lookup and gives a row without a subtitle.
    const auto switchRow = [&](SettingsCard* card, const QString& name, const QString& key,
                               const QString& subtitleKey, bool value, auto change) {
        auto* tile = new SwitchTile(texts.get(key),
                                    subtitleKey.isEmpty() ? QString() : texts.get(subtitleKey), value, card);
        tile->setObjectName(name);
        // Captures by value, because the handler outlives this call while the helper lambdas and
        // their references do not. `settings` is the state as of this rebuild. Turning off
        // `momentSound`, for example, makes a delta holding only `momentSound = false`, and
        // `copyWith` takes the other fields from that copy.
        connect(tile, &SwitchTile::changed, this, [this, settings, change](bool on) {
            NotificationSoundSettingsChange delta;
            change(delta, on);
            _updateSettings(settings.copyWith(delta));
        });
        card->addRow(tile);
    };

    gap(16);
    title(u"message_notifications"_s);
    {
        auto* card = new SettingsCard(column);
        switchRow(card, u"privateMessagesSwitch"_s, u"private_messages"_s, {}, settings.messageNotification,
                  [](NotificationSoundSettingsChange& d, bool on) { d.messageNotification = on; });
        switchRow(card, u"groupMessagesSwitch"_s, u"group_messages"_s, {}, settings.groupNotification,
                  [](NotificationSoundSettingsChange& d, bool on) { d.groupNotification = on; });
        switchRow(card, u"channelMessagesSwitch"_s, u"channel_messages"_s, {}, settings.channelNotification,
                  [](NotificationSoundSettingsChange& d, bool on) { d.channelNotification = on; });
        switchRow(card, u"momentNotificationsSwitch"_s, u"moment_notifications"_s,
                  u"likes_comments_replies"_s, settings.momentNotification,
                  [](NotificationSoundSettingsChange& d, bool on) { d.momentNotification = on; });
        rows->addWidget(card);
    }
    gap(24);
    title(u"notification_content"_s);
    {
        auto* card = new SettingsCard(column);
        switchRow(card, u"showPreviewSwitch"_s, u"show_message_preview"_s, u"show_message_in_notification"_s,
                  settings.showPreview,
                  [](NotificationSoundSettingsChange& d, bool on) { d.showPreview = on; });
        rows->addWidget(card);
    }
    gap(24);
    title(u"sound_and_vibration"_s);
    {
        auto* card = new SettingsCard(column);
        switchRow(card, u"notificationSoundSwitch"_s, u"notification_sound"_s, {}, settings.soundEnabled,
                  [](NotificationSoundSettingsChange& d, bool on) { d.soundEnabled = on; });
        TapTile::Options toneOptions;
        toneOptions.title = texts.get(u"alert_tone");
        // A plain text copy of the chosen tone; it follows a new choice because the row is made
        // again by the next rebuild.
        toneOptions.value = localizedLabel(settings.selectedSound);
        toneOptions.chevron = TapTile::Chevron::withValue;
        auto* tone = new TapTile(toneOptions, card);
        tone->setObjectName(u"alertToneRow"_s);
        connect(tone, &TapTile::tapped, this, &NotificationSettingsPage::showSoundPicker);
        card->addRow(tone);
        switchRow(card, u"momentSoundSwitch"_s, u"moment_sound"_s, u"likes_comments_play_sound"_s,
                  settings.momentSound,
                  [](NotificationSoundSettingsChange& d, bool on) { d.momentSound = on; });
        switchRow(card, u"vibrationSwitch"_s, u"vibration"_s, {}, settings.vibrateEnabled,
                  [](NotificationSoundSettingsChange& d, bool on) { d.vibrateEnabled = on; });
        rows->addWidget(card);
    }
    gap(24);
    title(u"in_app_notifications"_s);
    {
        auto* card = new SettingsCard(column);
        switchRow(card, u"inAppSoundSwitch"_s, u"in_app_sound"_s, {}, settings.inAppSound,
                  [](NotificationSoundSettingsChange& d, bool on) { d.inAppSound = on; });
        switchRow(card, u"inAppVibrationSwitch"_s, u"in_app_vibration"_s, {}, settings.inAppVibrate,
                  [](NotificationSoundSettingsChange& d, bool on) { d.inAppVibrate = on; });
        rows->addWidget(card);
    }
    gap(24);
    {
        auto* card = new SettingsCard(column);
        TapTile::Options resetOptions;
        resetOptions.title = texts.get(u"reset_all_notification_settings");
        resetOptions.titleColor = TapTile::destructiveColor();
        resetOptions.chevron = TapTile::Chevron::withValue;
        auto* reset = new TapTile(resetOptions, card);
        reset->setObjectName(u"resetNotificationsRow"_s);
        connect(reset, &TapTile::tapped, this, &NotificationSettingsPage::showResetConfirm);
        card->addRow(reset);
        rows->addWidget(card);
    }
    gap(48);
    // Takes up leftover height in a tall window, so the cards stay at the top instead of spreading
    // apart.
    rows->addStretch();
    placeSettingsColumn(ui_->scroll, column, position);
}

// Shows the tone picker for the state at this moment. The play square previews and leaves the
// sheet open; tapping the rest of a row saves the tone and closes it.
void NotificationSettingsPage::showSoundPicker() {
    Haptics::selectionClick();
    // A second tap while the sheet is up still gives the haptic click but opens nothing more.
    if (soundSheet())
        return;
    const AppLocalizations texts(ui_->language->get().state());
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const SoundOption selected = ui_->sound->get().state().selectedSound;
    auto* surface = new SettingsSheetSurface;
    surface->setObjectName(u"alertToneSheet"_s);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 10, 0, 24);
    column->setSpacing(4);
    auto* handle = new QWidget(surface);
    handle->setObjectName(u"alertToneHandle"_s);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    // A radius of 2 on a height of 4 rounds the ends completely. `HexArgb` keeps the divider
    // colour's alpha, which the shorter colour name would drop.
    handle->setStyleSheet(
        u"background: %1; border-radius: 2px;"_s.arg(AppColors::dividerFor(this).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* heading = settingsColorLabel(texts.get(u"select_alert_tone"), 18, AppColors::textPrimaryFor(this),
                                       surface, true);
    heading->setObjectName(u"alertToneTitle"_s);
    heading->setContentsMargins(20, 0, 20, 0);
    column->addWidget(heading);
    auto* hint =
        settingsColorLabel(texts.get(u"tap_to_preview"), 13, AppColors::textSecondaryFor(this), surface);
    hint->setObjectName(u"alertToneHint"_s);
    hint->setContentsMargins(20, 0, 20, 8);
    column->addWidget(hint);
    // Created before the rows because each row's select handler takes a guarded pointer to it.
    auto* sheet = new ModalBottomSheet(window(), surface);
    ui_->sheet = sheet;
    for (const SoundOption option : {SoundOption::coin, SoundOption::crisp, SoundOption::none}) {
        auto* tile = new SoundOptionTile(option, option == selected, dark, surface);
        connect(tile, &SoundOptionTile::previewRequested, this, [this, option] {
            Haptics::selectionClick();
            if (option != SoundOption::none)
                fireAndForget(ui_->sound->get().previewSound(option));
        });
        connect(tile, &SoundOptionTile::selectRequested, this,
                [this, option, guard = QPointer<ModalBottomSheet>(sheet)] {
                    Haptics::selectionClick();
                    // Starts from the state at the time of the tap, not from when the sheet
                    // opened, so a setting changed in between is kept and only the tone differs.
                    _updateSettings(ui_->sound->get().state().copyWith({.selectedSound = option}));
                    if (guard)
                        guard->dismiss();
                });
        column->addWidget(tile);
    }
    sheet->open();
}

// Asks before resetting. Cancel has an empty action; confirming saves a default-constructed
// settings value through the same `saveSettings` call as any single switch.
void NotificationSettingsPage::showResetConfirm() {
    Haptics::mediumImpact();
    const AppLocalizations texts(ui_->language->get().state());
    // The dialog is opened on the window and may outlive the page. If the page has gone when reset
    // is pressed, nothing is written.
    const QPointer<NotificationSettingsPage> self(this);
    auto* dialog = new RootDialog(
        texts.get(u"reset_all_notification_settings"), texts.get(u"confirm_reset_notifications"),
        {{u"cancel"_s, texts.get(u"cancel"), {}},
         {u"reset"_s, texts.get(u"reset"),
          [self] {
              // Written through its own copy of the service: the page may be gone.
              if (!self)
                  return;
              NotificationSoundService* service = &self->ui_->sound->get();
              NotificationSoundSettings defaults;
              // Service, settings and page are passed as parameters for the same lifetime reason
              // as in `_updateSettings`. The page goes in as a `QPointer` because it can be
              // destroyed while the save is awaited.
              fireAndForget([](NotificationSoundService* service, NotificationSoundSettings settings,
                               QPointer<NotificationSettingsPage> page) -> QCoro::Task<void> {
                  QCoro::Task<std::optional<QString>> save = service->saveSettings(std::move(settings));
                  co_await std::move(save);
                  if (!page)
                      co_return;
                  PlainSnackBar::Options options;
                  options.cornerRadius = 10;
                  // Looks the text up again, since the `texts` object of the enclosing function no
                  // longer exists when this runs.
                  PlainSnackBar::show(page, AppLocalizations::current().get(u"reset_to_default"), options);
              }(service, defaults, self));
          },
          true, true}},
        true, window());
    dialog->setObjectName(u"resetNotificationsDialog"_s);
    // Closing frees the dialog, which also clears the tracked pointer without further code.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (QPushButton* cancel = dialog->button(u"cancel"_s))
        cancel->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondaryFor(this).name(QColor::HexArgb)));
    ui_->resetDialog = dialog;
    dialog->show();
}

}  // namespace zuvaro::app

#include "moc_notification_settings_page.cpp"
