#include "app/features/contacts/pages/new_contact_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/chat_location.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/contacts/widgets/search_result_tile.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"

#include <QButtonGroup>
#include <QCborMap>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QString kChipValues[] = {u"all"_s, u"male"_s, u"female"_s, u"true"_s, u"false"_s};

struct ScreenText {
    const char16_t* key;
    const char16_t* en;
    const char16_t* zhCN;
    const char16_t* zhTW;
};

constexpr ScreenText kScreenTexts[] = {
    {u"segment_search", u"Search", u"搜索", u"搜尋"},
    {u"segment_nearby", u"Nearby", u"附近的人", u"附近的人"},
    {u"chip_all", u"All", u"全部", u"全部"},
    {u"chip_male", u"Male", u"男生", u"男生"},
    {u"chip_female", u"Female", u"女生", u"女生"},
    {u"chip_true", u"Photo", u"有照片", u"有照片"},
    {u"chip_false", u"No photo", u"没照片", u"沒照片"},
    {u"find_nearby", u"Find nearby people", u"查找附近的人", u"查找附近的人"},
    {u"no_user_found", u"No user found", u"未找到用户", u"未找到使用者"},
    {u"try_another", u"Try another keyword", u"尝试其他关键词", u"嘗試其他關鍵字"},
    {u"search_failed", u"Search failed. Please try again.", u"搜索失败，请重试", u"搜尋失敗，請重試"},
    {u"location_off", u"Please enable location services first.", u"请先开启定位服务", u"請先開啟定位服務"},
    {u"location_permission", u"Allow location permission to search nearby people.",
     u"请允许位置权限后再搜索附近的人", u"請允許位置權限後再搜尋附近的人"},
    {u"nearby_failed", u"Failed to search nearby people. Please try again.", u"搜索附近的人失败，请重试",
     u"搜尋附近的人失敗，請重試"},
    {u"open_chat_failed", u"Failed to open chat. Please try again.", u"打开聊天失败，请重试",
     u"打開聊天失敗，請重試"},
    {u"add_failed", u"Failed to add contact. Please try again.", u"添加失败，请重试", u"添加失敗，請重試"},
};

ServerMessageFallbacks fallbacksFor(QStringView key) {
    for (const ScreenText& text : kScreenTexts) {
        if (key == text.key) {
            return {QString::fromUtf16(text.en), QString::fromUtf16(text.zhCN),
                    QString::fromUtf16(text.zhTW)};
        }
    }
    return {};
}

QString addedText(AppLanguage language, const QString& name) {
    return pickText(language, u"Added "_s + name + u" to contacts"_s, u"已将 "_s + name + u" 添加到通讯录"_s,
                    u"已將 "_s + name + u" 加入通訊錄"_s);
}

QString alreadyContactText(AppLanguage language, const QString& name) {
    return pickText(language, name + u" is already in your contacts"_s, name + u" 已在联系人中"_s,
                    name + u" 已在聯絡人中"_s);
}

QPixmap glyphPixmap(ContactSearchGlyph glyph, int size, const QColor& color) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintContactSearchGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    return pixmap;
}

// A segment or chip: filled while selected, outlined otherwise (the theme's button styles).
void markSelected(QAbstractButton* button, bool selected) {
    const QVariant style = selected ? QVariant() : QVariant(u"outlined"_s);
    if (button->property("buttonStyle") == style) {
        return;
    }
    button->setProperty("buttonStyle", style);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// A glyph in the on-primary colour on a selected button and in the primary colour otherwise.
QIcon segmentIcon(ContactSearchGlyph glyph, const QWidget* context) {
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph, 16, AppColors::onPrimaryFor(context)), QIcon::Normal, QIcon::On);
    icon.addPixmap(glyphPixmap(glyph, 16, AppColors::primaryFor(context)), QIcon::Normal, QIcon::Off);
    return icon;
}

// A body of an icon and one or more centred texts.
QWidget* messageBody(QWidget* parent, const QString& name, ContactSearchGlyph glyph, int iconSize,
                     const QColor& iconColor, QList<QLabel*> labels) {
    auto* body = new QWidget(parent);
    body->setObjectName(name);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(new ContactSearchGlyphView(glyph, iconSize, iconColor, body), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    for (QLabel* label : labels) {
        label->setParent(body);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addStretch(2);
    return body;
}

// One position request of the nearby search: the channel's answer and the time-out race to
// settle it; the first one stands.
struct PositionRace {
    Completion done;
    NearbyPositionOutcome outcome;

    void settle(NearbyPositionOutcome value) {
        if (done.isDone()) {
            return;
        }
        outcome = std::move(value);
        done.complete();
    }
};

QCoro::Task<void> askPosition(std::shared_ptr<PositionRace> race, QString failed) {
    const QCborMap arguments{{u"highAccuracy"_s, true}};
    const engine::MethodResult result =
        co_await engine::MethodChannel(u"geolocation"_s).invokeMethod(u"getCurrentPosition"_s, arguments);
    const QCborMap position = result.value().toMap();
    const QCborValue latitude = position.value(u"latitude"_s);
    const QCborValue longitude = position.value(u"longitude"_s);
    if (!result.isSuccess() || !(latitude.isDouble() || latitude.isInteger()) ||
        !(longitude.isDouble() || longitude.isInteger())) {
        race->settle({std::nullopt, failed});
        co_return;
    }
    race->settle({NearbyPosition{latitude.toDouble(), longitude.toDouble()}, {}});
}

QCoro::Task<engine::MethodResult> invokeLocation(QString method) {
    co_return co_await engine::MethodChannel(u"geolocation"_s).invokeMethod(method);
}

}  // namespace

QString NewContactPage::text(AppLanguage language, QStringView key) {
    for (const ScreenText& entry : kScreenTexts) {
        if (key == entry.key) {
            return pickText(language, QString::fromUtf16(entry.en), QString::fromUtf16(entry.zhCN),
                            QString::fromUtf16(entry.zhTW));
        }
    }
    return AppLocalizations(language).get(key);
}

QString NewContactPage::cleanKeyword(const QString& text) {
    QString keyword = text.trimmed();
    if (keyword.startsWith(u'@')) {
        keyword.remove(0, 1);
    }
    return keyword;
}

bool NewContactPage::isAlreadyContactMessage(const QString& message) {
    if (message.contains(u"已经是联系人"_s) || message.contains(u"已是联系人"_s)) {
        return true;
    }
    const QString lower = message.toLower();
    return lower.contains(u"already"_s) && lower.contains(u"contact"_s);
}

NewContactPage::NewContactPage(ProviderContainer& container, bool embedded,
                               const std::optional<QString>& initialQuery, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_embedded(embedded)
    , m_initialQuery(initialQuery)
    , m_language(container.watch(languageProvider)) {
    setObjectName(u"NewContactPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Title bar: centred, with the back control on the left.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    ui_.back = new QToolButton(this);
    ui_.back->setObjectName(u"BackButton"_s);
    ui_.back->setAutoRaise(true);
    ui_.back->setIcon(QIcon(glyphPixmap(ContactSearchGlyph::back, 20, AppColors::textPrimaryFor(this))));
    connect(ui_.back, &QToolButton::clicked, this, [this] {
        if (m_embedded) {
            closePanel();
        } else {
            m_container.read(appRouterProvider).pop();
        }
    });
    bar->addWidget(ui_.back);
    ui_.title = new QLabel(this);
    ui_.title->setObjectName(u"NewContactTitle"_s);
    ui_.title->setAlignment(Qt::AlignCenter);
    QFont titleFont = ui_.title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    ui_.title->setFont(titleFont);
    bar->addWidget(ui_.title, 1);
    bar->addSpacing(ui_.back->sizeHint().width());
    layout->addLayout(bar);

    // The field: a search mark in front, the clear button behind while there is text.
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 4, 16, 8);
    ui_.field = new QLineEdit(this);
    ui_.field->setObjectName(u"SearchUsersField"_s);
    ui_.field->addAction(
        QIcon(glyphPixmap(ContactSearchGlyph::search, 18, AppColors::textSecondaryFor(this))),
        QLineEdit::LeadingPosition);
    ui_.field->setMinimumHeight(40);
    fieldRow->addWidget(ui_.field, 1);
    ui_.clear = new QToolButton(ui_.field);
    ui_.clear->setObjectName(u"SearchUsersClear"_s);
    ui_.clear->setAutoRaise(true);
    ui_.clear->setCursor(Qt::ArrowCursor);
    ui_.clear->setIcon(QIcon(glyphPixmap(ContactSearchGlyph::clear, 16, AppColors::textSecondaryFor(this))));
    ui_.clear->hide();
    ui_.field->setTextMargins(0, 0, 28, 0);
    connect(ui_.clear, &QToolButton::clicked, this, [this] {
        m_settingText = true;
        ui_.field->clear();
        m_settingText = false;
        ui_.clear->hide();
        _search(QString());
    });
    connect(ui_.field, &QLineEdit::textChanged, this, [this](const QString& text) {
        ui_.clear->setVisible(!text.isEmpty());
        ui_.clear->move(ui_.field->width() - ui_.clear->sizeHint().width() - 6,
                        (ui_.field->height() - ui_.clear->sizeHint().height()) / 2);
        if (!m_settingText) {
            onEdited(text);
        }
    });
    connect(ui_.field, &QLineEdit::returnPressed, this, [this] { _search(ui_.field->text()); });
    layout->addLayout(fieldRow);

    // The two segments.
    auto* segments = new QHBoxLayout;
    segments->setContentsMargins(16, 0, 16, 8);
    segments->setSpacing(0);
    auto* segmentGroup = new QButtonGroup(this);
    const auto makeSegment = [&](const QString& name, ContactSearchGlyph glyph) {
        auto* segment = new QPushButton(this);
        segment->setObjectName(name);
        segment->setCheckable(true);
        segment->setIcon(segmentIcon(glyph, this));
        segmentGroup->addButton(segment);
        segments->addWidget(segment, 1);
        return segment;
    };
    ui_.searchSegment = makeSegment(u"SearchSegment"_s, ContactSearchGlyph::search);
    ui_.nearbySegment = makeSegment(u"NearbySegment"_s, ContactSearchGlyph::nearby);
    ui_.searchSegment->setChecked(true);
    connect(ui_.searchSegment, &QAbstractButton::clicked, this, [this] { setNearbyMode(false); });
    connect(ui_.nearbySegment, &QAbstractButton::clicked, this, [this] { setNearbyMode(true); });
    layout->addLayout(segments);

    // Nearby: the chips, the radius and the search button.
    ui_.nearbyPanel = new QWidget(this);
    ui_.nearbyPanel->setObjectName(u"NearbyPanel"_s);
    auto* nearby = new QVBoxLayout(ui_.nearbyPanel);
    nearby->setContentsMargins(16, 0, 16, 8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString& value : kChipValues) {
        auto* chip = new QPushButton(ui_.nearbyPanel);
        chip->setObjectName(u"Chip_"_s + value);
        chip->setCheckable(true);
        const bool gender = value == u"all" || value == u"male" || value == u"female";
        connect(chip, &QAbstractButton::clicked, this, [this, value, gender] {
            if (gender) {
                selectGender(value);
            } else {
                togglePhoto(value);
            }
        });
        chips->addWidget(chip);
        ui_.chips.append(chip);
    }
    chips->addStretch(1);
    nearby->addLayout(chips);
    auto* radius = new QHBoxLayout;
    ui_.radiusLabel = new QLabel(ui_.nearbyPanel);
    ui_.radiusLabel->setObjectName(u"RadiusLabel"_s);
    radius->addWidget(ui_.radiusLabel);
    ui_.slider = new QSlider(Qt::Horizontal, ui_.nearbyPanel);
    ui_.slider->setObjectName(u"RadiusSlider"_s);
    ui_.slider->setRange(kMinRadius, kMaxRadius);  // 199 whole-kilometre steps
    ui_.slider->setSingleStep(1);
    ui_.slider->setPageStep(1);
    ui_.slider->setValue(m_radius);
    connect(ui_.slider, &QSlider::valueChanged, this, [this](int value) { setRadius(value); });
    radius->addWidget(ui_.slider, 1);
    ui_.radiusValue = new QLabel(ui_.nearbyPanel);
    ui_.radiusValue->setObjectName(u"RadiusValue"_s);
    radius->addWidget(ui_.radiusValue);
    nearby->addLayout(radius);
    ui_.findNearby = new QPushButton(ui_.nearbyPanel);
    ui_.findNearby->setObjectName(u"FindNearbyButton"_s);
    ui_.findNearby->setIcon(
        QIcon(glyphPixmap(ContactSearchGlyph::location, 18, AppColors::onPrimaryFor(this))));
    ui_.findNearby->setMinimumHeight(40);
    connect(ui_.findNearby, &QPushButton::clicked, this, &NewContactPage::_searchNearby);
    nearby->addWidget(ui_.findNearby);
    layout->addWidget(ui_.nearbyPanel);

    // The bodies.
    ui_.bodies = new QStackedWidget(this);
    ui_.bodies->setObjectName(u"NewContactBody"_s);
    const QColor secondary = AppColors::textSecondaryFor(this);
    for (QLabel*& label : ui_.introTexts) {
        label = new QLabel;
    }
    ui_.introTexts[0]->setObjectName(u"IntroTitle"_s);
    QFont introFont = ui_.introTexts[0]->font();
    introFont.setPixelSize(16);
    introFont.setWeight(QFont::DemiBold);
    ui_.introTexts[0]->setFont(introFont);
    ui_.introTexts[1]->setObjectName(u"IntroHint"_s);
    ui_.introTexts[2]->setObjectName(u"IntroGroups"_s);
    ui_.introduction = messageBody(ui_.bodies, u"Introduction"_s, ContactSearchGlyph::personSearch, 80,
                                   secondary, {ui_.introTexts[0], ui_.introTexts[1], ui_.introTexts[2]});
    ui_.bodies->addWidget(ui_.introduction);

    ui_.progress = new QWidget(ui_.bodies);
    ui_.progress->setObjectName(u"SearchProgress"_s);
    auto* progressColumn = new QVBoxLayout(ui_.progress);
    auto* indicator = new QProgressBar(ui_.progress);
    indicator->setRange(0, 0);  // busy
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(160);
    progressColumn->addStretch(1);
    progressColumn->addWidget(indicator, 0, Qt::AlignHCenter);
    progressColumn->addStretch(2);
    ui_.bodies->addWidget(ui_.progress);

    ui_.errorLabel = new QLabel;
    ui_.errorLabel->setObjectName(u"SearchErrorText"_s);
    ui_.errorView = messageBody(ui_.bodies, u"SearchError"_s, ContactSearchGlyph::error, 56,
                                QColor(0xE5, 0x39, 0x35), {ui_.errorLabel});
    ui_.bodies->addWidget(ui_.errorView);

    ui_.list = new LazyListView(250, ui_.bodies);
    ui_.list->setObjectName(u"SearchResultList"_s);
    ui_.bodies->addWidget(ui_.list);

    ui_.emptyTitle = new QLabel;
    ui_.emptyTitle->setObjectName(u"EmptyTitle"_s);
    ui_.emptyHint = new QLabel;
    ui_.emptyHint->setObjectName(u"EmptyHint"_s);
    ui_.emptyView = messageBody(ui_.bodies, u"SearchEmpty"_s, ContactSearchGlyph::searchOff, 64, secondary,
                                {ui_.emptyTitle, ui_.emptyHint});
    ui_.bodies->addWidget(ui_.emptyView);
    layout->addWidget(ui_.bodies, 1);

    connect(&m_language.get(), &NotifierBase::stateChanged, this, [this] {
        retranslate();
        rebuildResults();
    });

    // Opening: the trimmed initial query goes into the field.
    if (m_initialQuery) {
        const QString query = m_initialQuery->trimmed();
        if (!query.isEmpty()) {
            m_settingText = true;
            ui_.field->setText(query);
            m_settingText = false;
        }
    }
    retranslate();
    refresh();
}

NewContactPage::~NewContactPage() = default;

AppLanguage NewContactPage::language() const {
    return m_language->state();
}

void NewContactPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // After the first frame: the focus, and the initial query searched at once.
    const QPointer<NewContactPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            self->ui_.field->setFocus(Qt::OtherFocusReason);
            const QString query = self->m_initialQuery.value_or(QString()).trimmed();
            if (!query.isEmpty()) {
                self->_search(query);
            }
        },
        Qt::QueuedConnection);
}

void NewContactPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        ++m_resultsRevision;
        rebuildResults();
    }
}

void NewContactPage::retranslate() {
    const AppLanguage lang = language();
    const AppLocalizations texts(lang);
    ui_.title->setText(texts.get(u"search"));
    ui_.field->setPlaceholderText(texts.get(u"search_user_group_channel"));
    ui_.introTexts[0]->setText(texts.get(u"search_user_to_chat"));
    ui_.introTexts[1]->setText(texts.get(u"no_need_add_friend"));
    ui_.introTexts[2]->setText(texts.get(u"also_search_public_groups"));
    ui_.searchSegment->setText(text(lang, u"segment_search"));
    ui_.nearbySegment->setText(text(lang, u"segment_nearby"));
    for (qsizetype i = 0; i < ui_.chips.size(); ++i) {
        ui_.chips.at(i)->setText(text(lang, QString(u"chip_"_s + kChipValues[i])));
    }
    ui_.findNearby->setText(text(lang, u"find_nearby"));
    ui_.emptyTitle->setText(text(lang, u"no_user_found"));
    ui_.emptyHint->setText(text(lang, u"try_another"));
}

NewContactPage::Body NewContactPage::body() const {
    if (!m_nearby && ui_.field->text().isEmpty() && m_results.isEmpty()) {
        return Body::introduction;
    }
    if (m_loading) {
        return Body::loading;
    }
    if (m_error) {
        return Body::error;
    }
    return m_results.isEmpty() ? Body::empty : Body::results;
}

QWidget* NewContactPage::bodyWidget() const {
    return ui_.bodies->currentWidget();
}

QAbstractButton* NewContactPage::chip(const QString& value) const {
    for (qsizetype i = 0; i < ui_.chips.size(); ++i) {
        if (kChipValues[i] == value) {
            return ui_.chips.at(i);
        }
    }
    return nullptr;
}

void NewContactPage::refresh() {
    ui_.searchSegment->setChecked(!m_nearby);
    ui_.nearbySegment->setChecked(m_nearby);
    markSelected(ui_.searchSegment, !m_nearby);
    markSelected(ui_.nearbySegment, m_nearby);
    ui_.nearbyPanel->setVisible(m_nearby);
    for (qsizetype i = 0; i < ui_.chips.size(); ++i) {
        const QString& value = kChipValues[i];
        const bool selected = i < 3 ? m_gender == value : m_photo == value;
        ui_.chips.at(i)->setChecked(selected);
        markSelected(ui_.chips.at(i), selected);
    }
    const QString radius = QString::number(m_radius) + u"km"_s;
    ui_.radiusLabel->setText(radius);
    ui_.radiusValue->setText(radius);
    if (ui_.slider->value() != m_radius) {
        const QSignalBlocker blocker(ui_.slider);
        ui_.slider->setValue(m_radius);
    }
    ui_.findNearby->setEnabled(!m_loading);
    if (m_error) {
        ui_.errorLabel->setText(*m_error);
    }
    switch (body()) {
        case Body::introduction:
            ui_.bodies->setCurrentWidget(ui_.introduction);
            break;
        case Body::loading:
            ui_.bodies->setCurrentWidget(ui_.progress);
            break;
        case Body::error:
            ui_.bodies->setCurrentWidget(ui_.errorView);
            break;
        case Body::results:
            ui_.bodies->setCurrentWidget(ui_.list);
            break;
        case Body::empty:
            ui_.bodies->setCurrentWidget(ui_.emptyView);
            break;
    }
}

void NewContactPage::rebuildResults() {
    QList<LazyListView::Row> rows;
    const AppLanguage lang = language();
    const quint64 revision = m_resultsRevision;
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        const SearchResult result = m_results.at(i);
        rows.append({u"result_%1_"_s.arg(i) + result.type + u'_' + result.id, revision, 76,
                     [this, result, lang](QWidget* parent) -> QWidget* {
                         auto* tile = new SearchResultTile(result, lang, parent);
                         connect(tile, &SearchResultTile::openRequested, this,
                                 [this, result] { _openResult(result); });
                         connect(tile, &SearchResultTile::addRequested, this,
                                 [this, result] { _addContact(result); });
                         return tile;
                     },
                     false});
    }
    ui_.list->setRows(std::move(rows));
}

void NewContactPage::setNearbyMode(bool nearby) {
    m_nearby = nearby;
    refresh();
}

void NewContactPage::selectGender(const QString& gender) {
    m_gender = gender;
    refresh();
}

void NewContactPage::togglePhoto(const QString& photo) {
    m_photo = m_photo == photo ? u"all"_s : photo;
    refresh();
}

void NewContactPage::setRadius(int km) {
    m_radius = qBound(kMinRadius, km, kMaxRadius);
    refresh();
}

void NewContactPage::onEdited(const QString& text) {
    ++m_generation;
    m_results.clear();
    ++m_resultsRevision;
    m_error.reset();
    m_loading = false;
    m_nearby = false;
    rebuildResults();
    refresh();
    ClockTimer::singleShot(kDebounce, this, [this, text] {
        if (ui_.field->text() == text) {
            _search(text);
        }
    });
}

void NewContactPage::_search(const QString& text) {
    const quint64 generation = ++m_generation;
    const QString keyword = cleanKeyword(text);
    if (keyword.isEmpty()) {
        m_results.clear();
        ++m_resultsRevision;
        m_error.reset();
        m_loading = false;
        rebuildResults();
        refresh();
        return;
    }
    m_loading = true;
    m_error.reset();
    m_nearby = false;
    refresh();
    fireAndForget(searchTask(keyword, generation));
}

QCoro::Task<void> NewContactPage::searchTask(QString keyword, quint64 generation) {
    const QPointer<NewContactPage> self(this);
    api::ApiClient& api = m_container.read(apiClientProvider);
    QUrlQuery query;
    query.addQueryItem(u"keyword"_s, keyword);
    query.addQueryItem(u"type"_s, u"all"_s);
    const api::ApiResponse<QJsonValue> response = co_await api.get(u"/user/search-all"_s, query);
    if (!self || generation != m_generation) {
        co_return;
    }
    const AppLanguage lang = language();
    if (!response.isSuccess() || !response.data()) {
        m_error = localizeServerMessage(response.message(), fallbacksFor(u"search_failed"));
    } else {
        QString error;
        const std::optional<QList<SearchResult>> results =
            SearchResult::listFromData(*response.data(), &error);
        if (results) {
            m_results = *results;
        } else {
            warningPrint(u"[NewContact] Search answer unreadable: "_s + error);
            m_results.clear();
            m_error = text(lang, u"search_failed");
        }
        ++m_resultsRevision;
        rebuildResults();
    }
    m_loading = false;
    refresh();
}

void NewContactPage::_searchNearby() {
    m_nearby = true;
    m_loading = true;
    m_error.reset();
    refresh();
    fireAndForget(nearbyTask());
}

QCoro::Task<NearbyPositionOutcome> NewContactPage::_getCurrentPosition() {
    const QPointer<NewContactPage> self(this);
    const AppLanguage lang = language();
    const QString failed = text(lang, u"nearby_failed");
    const engine::MethodResult enabled = co_await invokeLocation(u"isLocationServiceEnabled"_s);
    if (!self) {
        co_return NearbyPositionOutcome{};
    }
    if (!enabled.isSuccess()) {
        co_return NearbyPositionOutcome{std::nullopt, failed};
    }
    if (!enabled.value().toBool()) {
        co_return NearbyPositionOutcome{std::nullopt, text(lang, u"location_off")};
    }
    engine::MethodResult permission = co_await invokeLocation(u"checkPermission"_s);
    if (!self) {
        co_return NearbyPositionOutcome{};
    }
    if (permission.isSuccess() && permission.value().toString() == u"denied") {
        permission = co_await invokeLocation(u"requestPermission"_s);
        if (!self) {
            co_return NearbyPositionOutcome{};
        }
    }
    if (!permission.isSuccess()) {
        co_return NearbyPositionOutcome{std::nullopt, failed};
    }
    const QString answer = permission.value().toString();
    if (answer == u"denied" || answer == u"deniedForever") {
        co_return NearbyPositionOutcome{std::nullopt, text(lang, u"location_permission")};
    }
    // The position, or the nearby failure once it has not come in time.
    auto race = std::make_shared<PositionRace>();
    ClockTimer::singleShot(kPositionTimeout, this, [race, failed] {
        debugPrint(u"[NewContact] No position in time"_s);
        race->settle({std::nullopt, failed});
    });
    fireAndForget(askPosition(race, failed));
    if (!race->done.isDone()) {
        Completion::Awaiter done = race->done.wait();
        co_await done;
    }
    co_return race->outcome;
}

QCoro::Task<void> NewContactPage::nearbyTask() {
    const QPointer<NewContactPage> self(this);
    const NearbyPositionOutcome outcome = co_await _getCurrentPosition();
    if (!self) {
        co_return;
    }
    if (!outcome.position) {
        m_error = outcome.error;
        m_loading = false;
        refresh();
        co_return;
    }
    api::ApiClient& api = m_container.read(apiClientProvider);
    const NearbyPosition position = *outcome.position;
    const QJsonObject body{{u"latitude"_s, position.latitude},
                           {u"longitude"_s, position.longitude},
                           {u"nearby_visible"_s, true}};
    co_await api.put(u"/user/nearby-location"_s, body);
    if (!self) {
        co_return;
    }
    QUrlQuery query;
    query.addQueryItem(u"latitude"_s, QString::number(position.latitude, 'g', 17));
    query.addQueryItem(u"longitude"_s, QString::number(position.longitude, 'g', 17));
    query.addQueryItem(u"radius_km"_s, QString::number(m_radius));
    if (m_gender != u"all") {
        query.addQueryItem(u"gender"_s, m_gender);
    }
    if (m_photo != u"all") {
        query.addQueryItem(u"has_avatar"_s, m_photo);
    }
    const api::ApiResponse<QJsonValue> response = co_await api.get(u"/user/nearby"_s, query);
    if (!self) {
        co_return;
    }
    if (!response.isSuccess() || !response.data()) {
        m_error = localizeServerMessage(response.message(), fallbacksFor(u"nearby_failed"));
    } else {
        QString error;
        const std::optional<QList<SearchResult>> results =
            SearchResult::listFromData(*response.data(), &error);
        if (results) {
            m_results = *results;
        } else {
            warningPrint(u"[NewContact] Nearby answer unreadable: "_s + error);
            m_results.clear();
            m_error = text(language(), u"nearby_failed");
        }
        ++m_resultsRevision;
        rebuildResults();
    }
    m_loading = false;
    refresh();
}

void NewContactPage::_openResult(const SearchResult& result) {
    debugPrint(u"[NewContact] Opening result: "_s + result.name + u", type: "_s + result.type);
    if (result.isUser()) {
        _startChat(result);
        return;
    }
    pushChat(result.id, result, result.isGroup() ? u"group" : u"channel");
}

void NewContactPage::pushChat(const QString& chatId, const SearchResult& result, QStringView type) {
    // A full page over the shell, from the desktop panel too.
    m_container.read(appRouterProvider).push(buildChatLocation(chatId, result.name, type, result.avatar));
}

void NewContactPage::_startChat(const SearchResult& result) {
    fireAndForget(startChatTask(result));
}

QCoro::Task<void> NewContactPage::startChatTask(SearchResult result) {
    const QPointer<NewContactPage> self(this);
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QJsonObject body{{u"type"_s, 1}, {u"member_ids"_s, QJsonArray{result.id}}};
    api::ApiRequestOptions options;
    options.repeatAfterTimeout = false;
    const api::ApiResponse<QJsonValue> response =
        co_await api.post<QJsonValue>(u"/chat/create"_s, body, {}, options);
    if (!self) {
        co_return;
    }
    const QJsonValue uuid = response.data() ? response.data()->toObject().value(u"uuid") : QJsonValue();
    if (response.isSuccess() && uuid.isString()) {
        fireAndForget(m_container.read(chatListProvider).refresh());
        pushChat(uuid.toString(), result, u"private");
        co_return;
    }
    showBar(localizeServerMessage(response.message(), fallbacksFor(u"open_chat_failed")), false);
}

void NewContactPage::_addContact(const SearchResult& result) {
    fireAndForget(addContactTask(result));
}

QCoro::Task<void> NewContactPage::addContactTask(SearchResult result) {
    const QPointer<NewContactPage> self(this);
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QJsonObject body{{u"user_id"_s, result.id}};
    api::ApiRequestOptions options;
    options.repeatAfterTimeout = false;
    const api::ApiResponse<QJsonValue> response =
        co_await api.post<QJsonValue>(u"/contact/add"_s, body, {}, options);
    if (!self) {
        co_return;
    }
    const AppLanguage lang = language();
    if (response.isSuccess()) {
        fireAndForget(m_container.read(contactListProvider).loadFromServer());
        showBar(addedText(lang, result.name), true);
        co_return;
    }
    if (isAlreadyContactMessage(response.message())) {
        fireAndForget(m_container.read(contactListProvider).loadFromServer());
        showBar(alreadyContactText(lang, result.name), true);
        co_return;
    }
    showBar(localizeServerMessage(response.message(), fallbacksFor(u"add_failed")), false);
}

void NewContactPage::showBar(const QString& text, bool success) {
    PlainSnackBar::Options options;
    options.background = success ? PlainSnackBar::successBackground() : PlainSnackBar::failureBackground();
    PlainSnackBar::show(this, text, options);
}

void NewContactPage::closePanel() {
    m_container.read(desktopProfileProvider).set(noDesktopPanel());
}

}  // namespace zuvaro::app
