/*
 * Shows how much storage the app uses, clears its cache, and edits the download, save and network
 * usage settings. What is drawn comes from two watched notifiers, the language and the data
 * storage service, plus the last measurement held by the page; a change in these or in the theme
 * ends in rebuild(), which makes the whole list column anew. Measuring and clearing run as
 * coroutines around background work and check that the page still exists after each wait. Clearing
 * is reached from a row or from the storage sheet, passes a confirm dialog, and measures again
 * before the list is redrawn. Sheets and dialogs hang on the window, so the page tracks them and
 * closes them when it goes.
 */
#include "app/features/settings/pages/data_storage_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/providers/data_storage_provider.h"
#include "app/features/settings/widgets/page_glyphs.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_image_loader.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One colour per category, shared by the bar, the legend and the storage sheet so that they can be
// matched by eye. The values are 0xAARRGGBB, and fromRgba takes the alpha from them, so the
// leading FF makes each opaque.
const QColor kImagesColor = QColor::fromRgba(0xFF2196F3);
const QColor kVideosColor = QColor::fromRgba(0xFF4CAF50);
const QColor kFilesColor = QColor::fromRgba(0xFFFF9800);
const QColor kCacheColor = QColor::fromRgba(0xFF9E9E9E);

// A legend entry: a dot in the colour, the label above the size.
QWidget* storageItem(const QString& name, const QString& label, const QString& size, const QColor& color,
                     bool dark, QWidget* parent) {
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* item = new QWidget(parent);
    // The name is built from the category, as in storageItem_images. The size label below carries
    // the same name in each entry, so it has to be looked up inside its own item.
    item->setObjectName(u"storageItem_"_s + name);
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* dot = new QWidget(item);
    // A side of 8 with the radius of 4 set below makes the square a full circle; change the two
    // together.
    dot->setFixedSize(8, 8);
    dot->setAttribute(Qt::WA_StyledBackground);
    // HexArgb writes the alpha first, the order Qt style sheets read, so the images colour becomes
    // #ff2196f3.
    dot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(color.name(QColor::HexArgb)));
    line->addWidget(dot, 0, Qt::AlignTop | Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(settingsColorLabel(label, 12, AppColors::textSecondaryFor(brightness), item));
    auto* value = settingsColorLabel(size, 13, AppColors::textPrimaryFor(brightness), item, true);
    value->setObjectName(u"storageItemSize"_s);
    texts->addWidget(value);
    line->addLayout(texts, 1);
    return item;
}

// A usage row of the storage sheet: the icon on a tinted square, the label, the size.
QWidget* storageRow(const QString& name, PageGlyph glyph, const QColor& color, const QString& label,
                    const QString& size, bool dark, QWidget* parent) {
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* row = new QWidget(parent);
    row->setObjectName(u"storageRow_"_s + name);
    auto* line = new QHBoxLayout(row);
    // The row brings its own inset of 20 at the sides, because the sheet column it is put in has
    // no side margins.
    line->setContentsMargins(20, 8, 20, 8);
    line->setSpacing(14);
    auto* icon = new PageGlyphView(glyph, color, 40, row);
    // The square behind the icon is the category colour at 12% opacity, so one colour argument
    // sets both.
    icon->setFill(AppColors::withOpacity(color, 0.12), 10);
    icon->setGlyphScale(0.55);
    line->addWidget(icon);
    line->addWidget(settingsColorLabel(label, 16, AppColors::textPrimaryFor(brightness), row), 1);
    auto* value = settingsColorLabel(size, 15, AppColors::textSecondaryFor(brightness), row);
    value->setObjectName(u"storageRowSize"_s);
    line->addWidget(value);
    return row;
}

// The rounded sheet body with its handle and title.
QVBoxLayout* sheetColumn(SettingsSheetSurface* surface, const QString& name, const QString& title) {
    // Callers add their rows to the returned layout, under the heading. The heading's object name
    // is derived from the sheet's: manageStorageSheet gives manageStorageSheetTitle.
    surface->setObjectName(name);
    auto* column = new QVBoxLayout(surface);
    // There is no margin at the sides, so whatever a caller adds must inset itself; the heading
    // and the rows use 20.
    column->setContentsMargins(0, 10, 0, 24);
    column->setSpacing(4);
    column->addWidget(pageSheetHandle(surface), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* heading = settingsColorLabel(title, 18, AppColors::textPrimaryFor(surface), surface, true);
    heading->setObjectName(name + u"Title"_s);
    heading->setContentsMargins(20, 0, 20, 8);
    column->addWidget(heading);
    return column;
}

// The one way this page reports an outcome, so the cleared, failed and reset messages all use the
// fixed behaviour.
void showPlainBar(QWidget* context, const QString& text) {
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(context, text, options);
}

}  // namespace

// ---- the bar ----

QList<StorageUsageBar::Segment> StorageUsageBar::segmentsFor(const StorageInfo& info, bool dark) {
    QList<Segment> segments;
    const auto add = [&segments](const QString& name, const QColor& color, qint64 bytes) {
        // A category without bytes gets no segment at all, so the number of segments varies and
        // callers can't find one by a fixed position.
        if (bytes > 0)
            segments.append({name, color, bytes});
    };
    add(u"images"_s, kImagesColor, info.images);
    add(u"videos"_s, kVideosColor, info.videos);
    add(u"files"_s, kFilesColor, info.files);
    add(u"cache"_s, kCacheColor, info.cache);
    const qint64 used = info.total + info.cache;
    const QColor track = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 15);
    // The unused part weighs four times the used bytes, so the bar shows the mix of categories and
    // not how full the disk is. With images 30, videos 10, files 0, cache 10 and a total of 40,
    // used is 50 and the track weighs 200, leaving the coloured parts a fifth of the width. With
    // nothing used the track weighs 1, which keeps the sum of weights above zero for the division
    // in paintEvent.
    segments.append({u"track"_s, track, used > 0 ? 4 * used : 1});
    return segments;
}

// The segments are worked out once, here. The bar doesn't follow later measurements or theme
// changes; rebuild() makes a new one instead.
StorageUsageBar::StorageUsageBar(const StorageInfo& info, bool dark, QWidget* parent)
    : QWidget(parent), m_segments(segmentsFor(info, dark)) {
    setObjectName(u"storageBar"_s);
    setFixedHeight(10);
}

// Draws the segments side by side as plain rectangles in list order; only the clip rounds the
// ends, so it must be set before the first fill.
void StorageUsageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Half the height as radius gives fully round ends, 5 for the fixed height of 10.
    clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setClipPath(clip);
    double sum = 0;
    for (const Segment& segment : m_segments)
        sum += double(segment.weight);
    double x = 0;
    for (const Segment& segment : m_segments) {
        // Each segment gets its share of the summed weights. In a bar 250 wide, weights 30, 10, 10
        // and 200 give widths of 30, 10, 10 and 200. Widths stay fractional, so rounding doesn't
        // build up along the bar.
        const double w = width() * double(segment.weight) / sum;
        painter.fillRect(QRectF(x, 0, w, height()), segment.color);
        x += w;
    }
}

// ---- the page ----

struct DataStoragePage::Ui {
    // The two watches are both the source of the current state and the trigger for rebuild().
    // Other methods read through them at the moment of use and keep no copy of the settings in the
    // page.
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    std::unique_ptr<NotifierWatch<DataStorageService>> settings;
    SettingsScreenFrame* frame = nullptr;
    QScrollArea* scroll = nullptr;
    // Held weakly, since the sheet and the dialog are opened on the window and can be deleted
    // while the page lives on. Each holds only the one opened last.
    QPointer<ModalBottomSheet> sheet;
    QPointer<RootDialog> dialog;
};

DataStoragePage::DataStoragePage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent)
    : QWidget(parent), m_container(container), m_desktopPanel(inDesktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"DataStoragePage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->scroll = settingsScrollArea(u"dataStorageList"_s);
    SettingsScreenFrame::Options options;
    options.inDesktopPanel = inDesktopPanel;
    ui_->frame = new SettingsScreenFrame(options, ui_->scroll, this);
    // Back pops the app's router, and does nothing in a container where no router exists.
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, [this] {
        if (m_container.exists(appRouterProvider))
            m_container.read(appRouterProvider).pop();
    });
    layout->addWidget(ui_->frame);
    // rebuild() reads both watches as well as the frame and the scroll area, so its first call
    // below has to come after all four are set.
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { rebuild(); });
    ui_->settings = std::make_unique<NotifierWatch<DataStorageService>>(container, dataStorageProvider, this,
                                                                        [this] { rebuild(); });
    // Colours are resolved while the widgets are built, so a theme change needs a full rebuild and
    // not just a repaint.
    new ThemeFollower(this, [this] { rebuild(); });
    rebuild();
    // Posted, so the page shows its calculating state at least once.
    QMetaObject::invokeMethod(
        this, [this] { fireAndForget(_calculateStorage()); }, Qt::QueuedConnection);
}

// An open sheet or dialog belongs to the window and would stay on screen after the page; the weak
// pointers are null if it has already gone.
DataStoragePage::~DataStoragePage() {
    if (ui_->sheet)
        ui_->sheet->dismiss();
    if (ui_->dialog)
        ui_->dialog->close();
}

// A dismissed sheet may still exist as an object for a while, so it is reported as closed by its
// state and not only by its pointer.
ModalBottomSheet* DataStoragePage::openSheet() const {
    return ui_->sheet && !ui_->sheet->isDismissed() ? ui_->sheet.data() : nullptr;
}

RootDialog* DataStoragePage::openDialog() const {
    return ui_->dialog && ui_->dialog->isVisible() ? ui_->dialog.data() : nullptr;
}

// Turns the stored ISO 8601 time into a local year-month-day, with month and day padded to two
// digits: month 3 and day 5 of 2024 give 2024-03-05. A missing and an unreadable value both yield
// nothing, which the usage sheet shows as never reset.
std::optional<QString> DataStoragePage::resetDateText(const std::optional<QString>& stored) {
    if (!stored)
        return std::nullopt;
    const std::optional<Timestamp> parsed = Timestamp::parseIso8601(*stored);
    if (!parsed)
        return std::nullopt;
    const DateTimeFields fields = parsed->toLocalFields();
    return QString::number(fields.year) + u'-' + u"%1"_s.arg(fields.month, 2, 10, QChar(u'0')) + u'-' +
           u"%1"_s.arg(fields.day, 2, 10, QChar(u'0'));
}

// Measures the folders in the background and stores the result. With `show` false it only stores:
// the caller must then rebuild the list and emit storageMeasured itself, as _clearCache does.
QCoro::Task<void> DataStoragePage::_calculateStorage(bool show) {
    const QPointer<DataStoragePage> self(this);
    QFuture<StorageMeasurement> measuring = measureStorageInBackground(StorageFolders::ofThisApp());
    // The page may be destroyed while this waits. Up to the check of `self` below, only locals may
    // be used; the errors are logged before it, so they are kept even when the page has gone.
    const StorageMeasurement measured = co_await measuring;
    if (!measured.failure.isEmpty())
        debugPrint(u"[DataStorage] Calculate error: "_s + measured.failure);
    for (const QString& error : measured.walkErrors)
        debugPrint(u"[DataStorage] Dir size error: "_s + error);
    if (!self)
        co_return;
    // Stored even when the measurement reported a failure, so the page leaves its calculating
    // state either way and shows whatever numbers came back.
    m_storageInfo = measured.info;
    m_calculating = false;
    if (!show)
        co_return;
    rebuild();
    Q_EMIT storageMeasured();
}

// Clears the cache folder and then reports the outcome. If the page survives,
// clearingChanged(true) is always followed by clearingChanged(false) and then cacheCleared, on
// success and on failure alike; if the page goes while waiting, nothing more is emitted.
QCoro::Task<void> DataStoragePage::_clearCache() {
    const QPointer<DataStoragePage> self(this);
    // Set before the rebuild, which reads it to show the clear row as loading.
    m_clearing = true;
    rebuild();
    Q_EMIT clearingChanged(true);
    QFuture<CacheClearOutcome> clearing = clearCacheFolderInBackground(StorageFolders::ofThisApp().cache);
    const CacheClearOutcome outcome = co_await clearing;
    bool ok = outcome.failure.isEmpty();
    // The in-memory images are dropped even if the page has gone in the meantime, because they
    // serve the whole app. After a failure they are kept, and nothing is measured again.
    if (ok) {
        // Pictures already shown are decoded again from their sources at their next use.
        QPixmapCache::clear();
        forgetAllAvatarImages();
        if (self) {
            // The new numbers and the idle row come in one rebuild of the list.
            QCoro::Task<void> measure = _calculateStorage(false);
            // A second wait, in which the page can go as well, hence the new check below. The
            // calculating flag isn't raised for this measurement, so the old numbers stay visible
            // until the rebuild.
            co_await std::move(measure);
        }
    } else {
        debugPrint(u"[DataStorage] Clear error: "_s + outcome.failure);
    }
    if (!self)
        co_return;
    // Lowered before the rebuild, so that the row becomes idle in the same redraw that brings the
    // new sizes.
    m_clearing = false;
    rebuild();
    // Emitted here because the measurement above ran with `show` false and stayed silent;
    // listeners therefore hear of it only once the list shows the new numbers.
    if (ok)
        Q_EMIT storageMeasured();
    // pickText is given the English, the Simplified Chinese and the Traditional Chinese wording,
    // in that order.
    showPlainBar(this, ok ? pickText(u"Cache cleared"_s, u"缓存已清除"_s, u"快取已清除"_s)
                          : pickText(u"Clear failed. Please try again."_s, u"清除失败，请重试"_s,
                                     u"清除失敗，請重試"_s));
    Q_EMIT clearingChanged(false);
    Q_EMIT cacheCleared(ok);
}

QWidget* DataStoragePage::buildStorageTile(bool dark) {
    const AppLocalizations texts(ui_->language->get().state());
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    // Before the first measurement an empty StorageInfo stands in, so the bar and the legend can
    // be built the same way in every state.
    const StorageInfo info = m_storageInfo.value_or(StorageInfo{});
    auto* tile = new QWidget;
    tile->setObjectName(u"storageTile"_s);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(
        settingsColorLabel(texts.get(u"used_storage_space"), 15, AppColors::textPrimaryFor(brightness), tile),
        1);
    // While calculating, a ring takes the place of the used size, so a total that isn't known yet
    // is not shown as a number.
    if (m_calculating) {
        auto* ring = new ProgressRing(16, AppColors::primaryFor(brightness), tile);
        ring->setObjectName(u"storageHeaderRing"_s);
        header->addWidget(ring);
    } else {
        // The cache is added to the total here and in segmentsFor; the two must use the same sum,
        // or the figure and the bar would disagree.
        auto* used = settingsColorLabel(formatSize(info.total + info.cache), 15,
                                        AppColors::linkFor(brightness), tile, true);
        used->setObjectName(u"storageUsed"_s);
        header->addWidget(used);
    }
    column->addLayout(header);
    column->addWidget(new StorageUsageBar(info, dark, tile));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(8);
    legend->addWidget(
        storageItem(u"images"_s, texts.get(u"images"), formatSize(info.images), kImagesColor, dark, tile), 1);
    legend->addWidget(
        storageItem(u"videos"_s, texts.get(u"videos"), formatSize(info.videos), kVideosColor, dark, tile), 1);
    legend->addWidget(
        storageItem(u"files"_s, texts.get(u"files"), formatSize(info.files), kFilesColor, dark, tile), 1);
    legend->addWidget(
        storageItem(u"cache"_s, texts.get(u"cache"), formatSize(info.cache), kCacheColor, dark, tile), 1);
    column->addLayout(legend);
    return tile;
}

// Makes the whole column anew from the current state and swaps it in; the frame and the scroll
// area stay. Widgets inside the column live only until the next call, so don't keep pointers to
// them, and keep anything that must last in the page or the service.
void DataStoragePage::rebuild() {
    const AppLocalizations texts(ui_->language->get().state());
    const DataStorageSettings settings = ui_->settings->get().state();
    const AppLanguage language = ui_->language->get().state();
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    ui_->frame->setTitle(texts.get(u"data_and_storage"));
    // The value returned for the outgoing column is handed to placeSettingsColumn at the end
    // together with the new one, so these two calls belong together as the first and last step of
    // the swap.
    const int position = retireSettingsColumn(ui_->scroll);
    auto* column = new QWidget;
    column->setObjectName(u"dataStorageColumn"_s);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(0);
    const SettingsSectionTitle::Options titleOptions{true, SettingsSectionTitle::Tone::secondary, true};
    const auto title = [&](const QString& key) {
        auto* label = new SettingsSectionTitle(texts.get(key), titleOptions, column);
        label->setContentsMargins(4, 0, 4, 8);
        rows->addWidget(label);
    };
    // `action` is generic so that connect can take a member function of the page as well as a
    // lambda. With the page as receiver, the connection ends when the page does. The chevron set
    // here overrides whatever the caller put in `options`.
    const auto tapRow = [&](SettingsCard* card, const QString& name, TapTile::Options options, auto action) {
        options.chevron = TapTile::Chevron::plainAndIdle;
        auto* tile = new TapTile(options, card);
        tile->setObjectName(name);
        connect(tile, &TapTile::tapped, this, action);
        card->addRow(tile);
        return tile;
    };
    // The setting is named by a pointer to the service's update method, so one handler serves all
    // the switches. It looks the service up through the watch when the switch changes, and passes
    // on only the new value.
    const auto switchRow = [&](SettingsCard* card, const QString& name, const QString& key,
                               const QString& subtitleKey, bool value,
                               void (DataStorageService::*update)(bool)) {
        // An empty subtitle key means no subtitle and is not looked up as a text.
        auto* tile = new SwitchTile(texts.get(key),
                                    subtitleKey.isEmpty() ? QString() : texts.get(subtitleKey), value, card);
        tile->setObjectName(name);
        connect(tile, &SwitchTile::changed, this, [this, update](bool on) {
            Haptics::selectionClick();
            (ui_->settings->get().*update)(on);
        });
        card->addRow(tile);
    };

    rows->addSpacing(16);
    title(u"storage"_s);
    {
        auto* card = new SettingsCard(column);
        card->addRow(buildStorageTile(dark));
        TapTile::Options manage;
        manage.title = texts.get(u"manage_storage_space");
        tapRow(card, u"manageStorageRow"_s, manage, &DataStoragePage::showManageStorageSheet);
        TapTile::Options clear;
        clear.title = texts.get(u"clear_cache");
        // This row shows the cache alone, while the tile above it shows the total and the cache
        // together.
        clear.value = m_calculating ? texts.get(u"calculating")
                                    : formatSize(m_storageInfo.value_or(StorageInfo{}).cache);
        clear.loading = m_clearing;
        tapRow(card, u"clearCacheRow"_s, clear, &DataStoragePage::showClearCacheConfirm);
        rows->addWidget(card);
    }
    rows->addSpacing(24);
    title(u"auto_download_media"_s);
    {
        auto* card = new SettingsCard(column);
        switchRow(card, u"autoPhotoSwitch"_s, u"images"_s, {}, settings.autoDownloadPhoto,
                  &DataStorageService::updateAutoDownloadPhoto);
        switchRow(card, u"autoVideoSwitch"_s, u"videos"_s, {}, settings.autoDownloadVideo,
                  &DataStorageService::updateAutoDownloadVideo);
        switchRow(card, u"autoFileSwitch"_s, u"files"_s, {}, settings.autoDownloadFile,
                  &DataStorageService::updateAutoDownloadFile);
        rows->addWidget(card);
    }
    {
        auto* note = new SettingsSectionNote(texts.get(u"auto_download_hint"), column);
        note->setObjectName(u"autoDownloadHint"_s);
        rows->addWidget(note);
    }
    rows->addSpacing(24);
    title(u"network"_s);
    {
        auto* card = new SettingsCard(column);
        // The network is captured by value, because the tap comes long after this helper and its
        // arguments are gone. showNetworkPicker then reads the mode afresh, so the row's label is
        // for display only.
        const auto modeRow = [&](const QString& name, const QString& key, const QString& mode,
                                 Network network) {
            TapTile::Options options;
            options.title = texts.get(key);
            options.value = downloadModeLabel(language, mode);
            tapRow(card, name, options, [this, network] { showNetworkPicker(network); });
        };
        modeRow(u"wifiModeRow"_s, u"when_using_wifi"_s, settings.wifiDownloadMode, Network::wifi);
        modeRow(u"mobileModeRow"_s, u"when_using_mobile"_s, settings.mobileDownloadMode, Network::mobile);
        modeRow(u"roamingModeRow"_s, u"when_roaming"_s, settings.roamingDownloadMode, Network::roaming);
        rows->addWidget(card);
    }
    rows->addSpacing(24);
    title(u"save_settings"_s);
    {
        auto* card = new SettingsCard(column);
        switchRow(card, u"saveGallerySwitch"_s, u"save_to_gallery"_s, u"auto_save_to_gallery"_s,
                  settings.saveToGallery, &DataStorageService::updateSaveToGallery);
        rows->addWidget(card);
    }
    rows->addSpacing(24);
    title(u"data_usage"_s);
    {
        auto* card = new SettingsCard(column);
        TapTile::Options usage;
        usage.title = texts.get(u"network_usage_stats");
        // Both directions share one line, in the form "sent: size / received: size"; the detail
        // sheet lists them separately with their sum.
        usage.value = texts.get(u"sent") + u": "_s + formatSize(settings.networkUsageSent) + u" / "_s +
                      texts.get(u"received") + u": "_s + formatSize(settings.networkUsageReceived);
        tapRow(card, u"networkUsageRow"_s, usage, &DataStoragePage::showNetworkUsageDetail);
        TapTile::Options reset;
        reset.title = texts.get(u"reset_network_usage");
        reset.titleColor = TapTile::destructiveColor();
        tapRow(card, u"resetUsageRow"_s, reset, &DataStoragePage::showResetDataConfirm);
        rows->addWidget(card);
    }
    rows->addSpacing(48);
    rows->addStretch();
    placeSettingsColumn(ui_->scroll, column, position);
}

// Opens the sheet with the size of each category and a button that leads to the same confirm
// dialog as the clear row. If nothing has been measured yet, the size rows are left out and only
// the button is shown.
void DataStoragePage::showManageStorageSheet() {
    Haptics::selectionClick();
    const AppLocalizations texts(ui_->language->get().state());
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* surface = new SettingsSheetSurface;
    QVBoxLayout* column = sheetColumn(surface, u"manageStorageSheet"_s, texts.get(u"manage_storage_space"));
    // The numbers of the moment the sheet opens.
    if (const std::optional<StorageInfo> info = m_storageInfo) {
        column->addWidget(storageRow(u"images"_s, PageGlyph::image, kImagesColor, texts.get(u"images"),
                                     formatSize(info->images), dark, surface));
        column->addWidget(storageRow(u"videos"_s, PageGlyph::videoCamera, kVideosColor, texts.get(u"videos"),
                                     formatSize(info->videos), dark, surface));
        column->addWidget(storageRow(u"files"_s, PageGlyph::document, kFilesColor, texts.get(u"other_files"),
                                     formatSize(info->files), dark, surface));
        column->addWidget(storageRow(u"cache"_s, PageGlyph::cache, kCacheColor, texts.get(u"cache"),
                                     formatSize(info->cache), dark, surface));
    }
    column->addSpacing(12);
    auto* clearAll = new QPushButton(texts.get(u"clear_all_cache"), surface);
    clearAll->setObjectName(u"clearAllCacheButton"_s);
    clearAll->setCursor(Qt::PointingHandCursor);
    clearAll->setMinimumHeight(48);
    clearAll->setStyleSheet(
        u"QPushButton { background: #E53935; color: white; border: none; border-radius: 12px;"
        " font-size: 16px; font-weight: 600; }"_s);
    auto* buttonLine = new QHBoxLayout;
    buttonLine->setContentsMargins(20, 0, 20, 0);
    buttonLine->addWidget(clearAll);
    column->addLayout(buttonLine);
    // Opened on the window and not on the page, so it isn't confined to the page's area; recording
    // it in `ui_` lets openSheet() and the destructor reach it.
    auto* sheet = new ModalBottomSheet(window(), surface);
    ui_->sheet = sheet;
    // The sheet is dismissed first, so the confirm dialog doesn't open on top of it. The guard
    // covers a sheet that has already been deleted.
    connect(clearAll, &QPushButton::clicked, this, [this, guard = QPointer<ModalBottomSheet>(sheet)] {
        if (guard)
            guard->dismiss();
        showClearCacheConfirm();
    });
    sheet->open();
}

// Asks before clearing; only the dialog's clear action starts _clearCache(). The action holds the
// page weakly, since the dialog is created on the window and not on the page.
void DataStoragePage::showClearCacheConfirm() {
    Haptics::mediumImpact();
    const AppLocalizations texts(ui_->language->get().state());
    const QPointer<DataStoragePage> self(this);
    auto* dialog = new RootDialog(texts.get(u"clear_cache"), texts.get(u"confirm_clear_cache"),
                                  {{u"cancel"_s, texts.get(u"cancel"), {}},
                                   {u"clear"_s, texts.get(u"clear"),
                                    [self] {
                                        if (self)
                                            fireAndForget(self->_clearCache());
                                    },
                                    true, true}},
                                  true, window());
    dialog->setObjectName(u"clearCacheDialog"_s);
    // The dialog deletes itself when closed, which also nulls the weak pointer in `ui_`, so
    // openDialog() then returns null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ui_->dialog = dialog;
    dialog->show();
}

void DataStoragePage::showNetworkUsageDetail() {
    Haptics::selectionClick();
    const AppLocalizations texts(ui_->language->get().state());
    // A copy taken as the sheet opens: usage counted or reset later doesn't change the numbers
    // shown.
    const DataStorageSettings settings = ui_->settings->get().state();
    auto* surface = new SettingsSheetSurface;
    QVBoxLayout* column = sheetColumn(surface, u"networkUsageSheet"_s, texts.get(u"network_usage_stats"));
    // `link` marks the row to stand out: it selects the link colour and is passed on as the
    // label's last flag. Only the total uses it.
    const auto line = [&](const QString& name, const QString& label, const QString& value, bool link) {
        auto* row = new QWidget(surface);
        row->setObjectName(name);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(20, 8, 20, 8);
        layout->addWidget(settingsColorLabel(label, 15, AppColors::textSecondaryFor(surface), row), 1);
        auto* shown = settingsColorLabel(
            value, 15, link ? AppColors::linkFor(surface) : AppColors::textPrimaryFor(surface), row, link);
        shown->setObjectName(u"usageValue"_s);
        layout->addWidget(shown);
        column->addWidget(row);
    };
    line(u"usageSent"_s, texts.get(u"sent_data"), formatSize(settings.networkUsageSent), false);
    line(u"usageReceived"_s, texts.get(u"received_data"), formatSize(settings.networkUsageReceived), false);
    line(u"usageTotal"_s, texts.get(u"total"),
         formatSize(settings.networkUsageSent + settings.networkUsageReceived), true);
    // Inset as the lines are: the divider's own indent and 4 make the lines' 20.
    auto* dividerLine = new QHBoxLayout;
    dividerLine->setContentsMargins(20 - SettingsDivider::kIndent, 4, 20, 4);
    dividerLine->addWidget(new SettingsDivider(surface));
    column->addLayout(dividerLine);
    // The fallback text covers a date that was never stored as well as one that can't be read.
    line(u"usageLastReset"_s, texts.get(u"last_reset"),
         resetDateText(settings.networkUsageLastReset).value_or(texts.get(u"never_reset")), false);
    auto* sheet = new ModalBottomSheet(window(), surface);
    ui_->sheet = sheet;
    sheet->open();
}

// Asks before the usage counters are reset. The sizes measured on disk are not touched; the list
// follows through the settings watch.
void DataStoragePage::showResetDataConfirm() {
    Haptics::mediumImpact();
    const AppLocalizations texts(ui_->language->get().state());
    const QPointer<DataStoragePage> self(this);
    auto* dialog = new RootDialog(texts.get(u"reset_data_stats"), texts.get(u"confirm_reset_stats"),
                                  {{u"cancel"_s, texts.get(u"cancel"), {}},
                                   {u"reset"_s, texts.get(u"reset"),
                                    [self] {
                                        if (!self)
                                            return;
                                        self->ui_->settings->get().resetNetworkUsage();
                                        // The language is read again when the action runs, not
                                        // taken from the `texts` the dialog was built with, so the
                                        // message is in the language then in use.
                                        showPlainBar(self,
                                                     AppLocalizations(self->ui_->language->get().state())
                                                         .get(u"stats_reset"));
                                    },
                                    true, true}},
                                  true, window());
    dialog->setObjectName(u"resetUsageDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ui_->dialog = dialog;
    dialog->show();
}

// Lets the user pick the download mode for one network. The switch settles the three things that
// differ, the title, the current mode and the service method that stores a choice; the rest is
// common to all networks.
void DataStoragePage::showNetworkPicker(Network network) {
    Haptics::selectionClick();
    const AppLanguage language = ui_->language->get().state();
    const AppLocalizations texts(language);
    const DataStorageSettings settings = ui_->settings->get().state();
    QString title;
    QString current;
    // Each case must set this, as the options call through it without a check. A new Network value
    // therefore needs its own case.
    void (DataStorageService::*update)(const QString&) = nullptr;
    switch (network) {
        case Network::wifi:
            title = u"Wi-Fi"_s;
            current = settings.wifiDownloadMode;
            update = &DataStorageService::updateWifiDownloadMode;
            break;
        case Network::mobile:
            title = texts.get(u"mobile_network");
            current = settings.mobileDownloadMode;
            update = &DataStorageService::updateMobileDownloadMode;
            break;
        case Network::roaming:
            title = texts.get(u"roaming");
            current = settings.roamingDownloadMode;
            update = &DataStorageService::updateRoamingDownloadMode;
            break;
    }
    // The stored mode is normalized before it is compared with the codes, so the tick depends on
    // the normalized form and not on how the mode was written when saved.
    const QString normalized = normalizeDownloadMode(current);
    QList<SelectionOption> options;
    for (const QString& code : downloadModeCodes()) {
        SelectionOption option;
        option.title = downloadModeLabel(language, code);
        option.selected = code == normalized;
        const QPointer<DataStoragePage> self(this);
        // The action stores the code and not the translated label, so the saved value doesn't
        // depend on the language. It may outlive the page and does nothing to the settings then.
        option.action = [self, update, code] {
            Haptics::selectionClick();
            if (self)
                (self->ui_->settings->get().*update)(code);
        };
        options.append(option);
    }
    // Kept like the page's other sheets, so that the destructor dismisses the picker as well.
    ui_->sheet = SelectionSheet::show(window(), title, options);
}

}  // namespace zuvaro::app

#include "moc_data_storage_page.cpp"
