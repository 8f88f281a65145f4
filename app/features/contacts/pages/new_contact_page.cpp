/*
 * Builds and runs a search screen: a keyword field, a segment with gender, photo and radius
 * filters, and a stack of bodies of which one shows at a time. User input changes plain members
 * such as m_nearby, m_gender, m_results or m_error, and refresh() then copies those members into
 * the widgets and lets body() choose the stacked page. Typed text goes through onEdited(), which
 * drops the old results and calls search() after a pause, while Return and the clear button call
 * search() directly. rebuildResults() turns m_results into list rows whose tiles lead back to
 * openResult() and addContact(). The constructor must finish the widgets before the first
 * refresh(), and the first show event starts the initial query.
 */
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
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/escape_closes.h"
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

// The order is a contract with ui_.chips, which is filled from this array: chip i stands for
// kChipValues[i]. The first three are gender values and the last two photo values, and refresh()
// tells them apart by i < 3, so an insertion here must move that limit too. The values also form
// the text keys, such as "chip_male".
const QString kChipValues[] = {u"all"_s, u"male"_s, u"female"_s, u"true"_s, u"false"_s};

QPixmap glyphPixmap(ContactSearchGlyph glyph, int size, const QColor& color) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, so it must be cleared before the glyph is painted on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintContactSearchGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    return pixmap;
}

// A segment or chip: filled while selected, outlined otherwise (the theme's button styles).
void markSelected(QAbstractButton* button, bool selected) {
    // An invalid QVariant removes the dynamic property, so a selected button carries no
    // "buttonStyle" at all. A new button has none either, which means that selecting it for the
    // first time returns early below.
    const QVariant style = selected ? QVariant() : QVariant(u"outlined"_s);
    if (button->property("buttonStyle") == style) {
        return;
    }
    button->setProperty("buttonStyle", style);
    // The style looks at the property when it polishes a widget, so a changed value shows only
    // after this unpolish and polish pair. The early return above spares that work on the many
    // refresh() calls that change nothing for this button.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// A glyph in the on-primary colour on a selected button and in the primary colour otherwise.
QIcon segmentIcon(ContactSearchGlyph glyph, const QWidget* context) {
    QIcon icon;
    // On and Off follow the button's checked state, so setChecked() alone switches the tint and
    // the icon need not be replaced.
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
    // The stretches of 1 here and 2 at the end share the spare height one to two, which puts the
    // content above the middle: with 300 spare pixels, 100 go above it and 200 below.
    column->addStretch(1);
    column->addWidget(new ContactSearchGlyphView(glyph, iconSize, iconColor, body), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    for (QLabel* label : labels) {
        // The labels arrive without a parent. From here the body owns them and deletes them with
        // itself.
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
}  // namespace

// Creates the widgets from top to bottom, connects them, then fills in texts and state. The slots
// end in refresh(), which touches nearly all of ui_, so nothing may set off a connected signal
// before the bodies at the end exist.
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
    setAccessibleNameTexts(ui_.back, u"Back"_s, u"返回"_s, u"返回"_s);
    connect(ui_.back, &QToolButton::clicked, this, [this] {
        if (m_embedded) {
            closePanel();
        } else {
            m_container.read(appRouterProvider).pop();
        }
    });
    // Pushed over the window, Escape goes back as the arrow does; the shell closes its panel itself.
    if (!m_embedded) {
        closeOnEscape(this, [this] { m_container.read(appRouterProvider).pop(); });
    }
    bar->addWidget(ui_.back);
    ui_.title = new QLabel(this);
    ui_.title->setObjectName(u"NewContactTitle"_s);
    ui_.title->setAlignment(Qt::AlignCenter);
    QFont titleFont = ui_.title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    ui_.title->setFont(titleFont);
    bar->addWidget(ui_.title, 1);
    // An empty space as wide as the back button balances it on the right, so the title is centred
    // on the bar and not merely on the room left over.
    bar->addSpacing(ui_.back->sizeHint().width());
    layout->addLayout(bar);

    // The field: a search mark in front, the clear button behind while there is text.
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 4, 16, 8);
    ui_.field = new QLineEdit(this);
    ui_.field->setObjectName(u"SearchUsersField"_s);
    QAction* lens = ui_.field->addAction(
        QIcon(glyphPixmap(ContactSearchGlyph::search, 18, AppColors::textSecondaryFor(this))),
        QLineEdit::LeadingPosition);
    markFieldIcon(ui_.field, lens, u"Search"_s, u"搜索"_s, u"搜尋"_s);
    setAccessibleNameTexts(ui_.field, u"Search Users"_s, u"搜索用户"_s, u"搜尋用戶"_s);
    ui_.field->setMinimumHeight(40);
    fieldRow->addWidget(ui_.field, 1);
    ui_.clear = new QToolButton(ui_.field);
    ui_.clear->setObjectName(u"SearchUsersClear"_s);
    ui_.clear->setAutoRaise(true);
    ui_.clear->setCursor(Qt::ArrowCursor);
    ui_.clear->setIcon(QIcon(glyphPixmap(ContactSearchGlyph::clear, 16, AppColors::textSecondaryFor(this))));
    setAccessibleNameTexts(ui_.clear, u"Clear"_s, u"清除"_s, u"清除"_s);
    // An explicit hide() is needed: otherwise the button would appear together with the field, its
    // parent, even with no text in it.
    ui_.clear->hide();
    // Keeps the right 28 pixels free of text, because the clear button lies on top of the field
    // there.
    ui_.field->setTextMargins(0, 0, 28, 0);
    connect(ui_.clear, &QToolButton::clicked, this, [this] {
        // clear() emits textChanged. The flag keeps that signal from reaching onEdited(), so the
        // empty text goes to search() at once instead of after the debounce.
        m_settingText = true;
        ui_.field->clear();
        m_settingText = false;
        ui_.clear->hide();
        search(QString());
    });
    // textChanged also fires for text set by code. The clear button has to follow both kinds of
    // change, but only an edit by the user may drop the results and start the debounce, hence the
    // flag.
    connect(ui_.field, &QLineEdit::textChanged, this, [this](const QString& text) {
        ui_.clear->setVisible(!text.isEmpty());
        placeClearButton();
        if (!m_settingText) {
            onEdited(text);
        }
    });
    // Return searches right away, without waiting for the debounce.
    connect(ui_.field, &QLineEdit::returnPressed, this, [this] { search(ui_.field->text()); });
    layout->addLayout(fieldRow);

    // The two segments.
    auto* segments = new QHBoxLayout;
    segments->setContentsMargins(16, 0, 16, 8);
    segments->setSpacing(0);
    // A button group is exclusive by default: checking one segment unchecks the other, and a click
    // on the checked one leaves it checked.
    auto* segmentGroup = new QButtonGroup(this);
    const auto makeSegment = [&](const QString& name, ContactSearchGlyph glyph) {
        auto* segment = new QPushButton(this);
        segment->setObjectName(name);
        // The two read alike: tabs of the page, the shown one selected.
        setAccessibleTab(segment);
        segment->setCheckable(true);
        segment->setIcon(segmentIcon(glyph, this));
        segmentGroup->addButton(segment);
        segments->addWidget(segment, 1);
        return segment;
    };
    ui_.searchSegment = makeSegment(u"SearchSegment"_s, ContactSearchGlyph::search);
    ui_.nearbySegment = makeSegment(u"NearbySegment"_s, ContactSearchGlyph::nearby);
    ui_.searchSegment->setChecked(true);
    // Uses clicked and not toggled: setChecked() does not emit clicked, so refresh() can set the
    // segments without coming back here.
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
        // The chips are in no group, so a click first flips the chip's own checked state. The slot
        // then ends in refresh(), which sets it again from m_gender and m_photo; a tap on the
        // chosen gender therefore leaves it chosen.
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
    // Set before the connection below. The change to the starting radius would otherwise run
    // setRadius() and refresh() while the later widgets in ui_ are still null.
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
    connect(ui_.findNearby, &QPushButton::clicked, this, &NewContactPage::searchNearby);
    nearby->addWidget(ui_.findNearby);
    layout->addWidget(ui_.nearbyPanel);

    // The bodies.
    ui_.bodies = new QStackedWidget(this);
    ui_.bodies->setObjectName(u"NewContactBody"_s);
    const QColor secondary = AppColors::textSecondaryFor(this);
    // The reference to the pointer makes the loop store the new labels in the array. They stay
    // empty until retranslate() and have no parent until messageBody() takes them.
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
    setAccessibleNameTexts(ui_.list, u"Search Results"_s, u"搜索结果"_s, u"搜尋結果"_s);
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
            // Without the flag this text would count as an edit and start a debounced search,
            // besides the one that showEvent() queues for the same query. A query of blanks only
            // leaves the field empty.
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

// Does its work on the first show only. When the page is hidden and shown again, the focus and the
// results are left as they are.
void NewContactPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // After the first frame: the focus, and the initial query searched at once.
    const QPointer<NewContactPage> self(this);
    // The queued call runs once control is back in the event loop. With `this` as its context, Qt
    // drops the call if the page is destroyed before that.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            self->ui_.field->setFocus(Qt::OtherFocusReason);
            const QString query = self->m_initialQuery.value_or(QString()).trimmed();
            if (!query.isEmpty()) {
                self->search(query);
            }
        },
        Qt::QueuedConnection);
}

// The button is a plain child of the field and in no layout, so it is placed by hand in the
// field's coordinates, 6 pixels from the right edge and centred in height. In a field 300 wide, a
// button 20 wide starts at x = 274. It has to run again whenever the field's size changes.
void NewContactPage::placeClearButton() {
    const QSize size = ui_.clear->sizeHint();
    ui_.clear->setGeometry(ui_.field->width() - size.width() - 6, (ui_.field->height() - size.height()) / 2,
                           size.width(), size.height());
}

void NewContactPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout has sized the field by now.
    placeClearButton();
}

void NewContactPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The results are the same, so the row keys are too; the new revision is what tells these
        // rows from the ones the list was given before the theme change.
        ++m_resultsRevision;
        rebuildResults();
    }
}

// Sets the texts that depend on the language, from the shared AppLocalizations and from this
// page's own text(). The radius and the error text are not among them; refresh() writes those.
void NewContactPage::retranslate() {
    const AppLanguage lang = language();
    const AppLocalizations texts(lang);
    ui_.title->setText(texts.get(u"search"));
    ui_.field->setPlaceholderText(texts.get(u"search_user_group_channel"));
    ui_.field->setAccessibleName(ui_.field->placeholderText());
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

// Derives the body from the state, and the order of the tests is the rule. An empty field in
// keyword mode without results gives the introduction, even over loading or an error; then loading
// comes before an error, and an error before results. Nearby mode never gives the introduction.
// Nearby results outlive a switch back to keyword mode: with an empty field and three results the
// first test fails, and with no load or error the list still shows.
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

// Finds the chip by its position in kChipValues; a value not in there gives nullptr.
QAbstractButton* NewContactPage::chip(const QString& value) const {
    for (qsizetype i = 0; i < ui_.chips.size(); ++i) {
        if (kChipValues[i] == value) {
            return ui_.chips.at(i);
        }
    }
    return nullptr;
}

// Copies the members into the widgets and changes no member itself, so it may be called at any
// time after construction and any number of times. Whoever changes the state has to finish doing
// so before calling it, because body() is worked out from the state here.
void NewContactPage::refresh() {
    // The order of the two calls does not matter. An exclusive group ignores unchecking its
    // checked button, so when nearby mode begins this line has no effect and the next one, by
    // checking the other segment, clears this one.
    ui_.searchSegment->setChecked(!m_nearby);
    ui_.nearbySegment->setChecked(m_nearby);
    markSelected(ui_.searchSegment, !m_nearby);
    markSelected(ui_.nearbySegment, m_nearby);
    ui_.nearbyPanel->setVisible(m_nearby);
    for (qsizetype i = 0; i < ui_.chips.size(); ++i) {
        const QString& value = kChipValues[i];
        // No photo chip stands for "all", so with m_photo at "all" both photo chips are
        // unselected. Exactly one gender chip is selected as long as m_gender holds one of the
        // first three values.
        const bool selected = i < 3 ? m_gender == value : m_photo == value;
        ui_.chips.at(i)->setChecked(selected);
        markSelected(ui_.chips.at(i), selected);
    }
    const QString radius = QString::number(m_radius) + u"km"_s;
    ui_.radiusLabel->setText(radius);
    ui_.radiusValue->setText(radius);
    if (ui_.slider->value() != m_radius) {
        // The values differ when the radius was set by code and not by the slider. Unblocked,
        // setValue() would emit valueChanged and enter setRadius() and refresh() a second time
        // from within this one.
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

// Gives the list a full new set of rows for m_results. A row holds a function that builds its
// tile, not the tile itself, so call this after each change to m_results.
void NewContactPage::rebuildResults() {
    QList<LazyListView::Row> rows;
    const AppLanguage lang = language();
    const quint64 revision = m_resultsRevision;
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        // A copy, not a reference: the row's function and the tile's slots keep it, and m_results
        // may have been cleared by the time they run.
        const SearchResult result = m_results.at(i);
        // The index keeps keys distinct even when the same type and id come twice. arg() applies
        // only to the literal before the type and id are appended, so a percent sign in an id is
        // left alone.
        rows.append({u"result_%1_"_s.arg(i) + result.type + u'_' + result.id, revision, 76,
                     [this, result, lang](QWidget* parent) -> QWidget* {
                         auto* tile = new SearchResultTile(result, lang, parent);
                         connect(tile, &SearchResultTile::openRequested, this,
                                 [this, result] { openResult(result); });
                         connect(tile, &SearchResultTile::addRequested, this,
                                 [this, result] { addContact(result); });
                         return tile;
                     },
                     false});
    }
    ui_.list->setRows(std::move(rows));
}

// Switches the view only: results, error and a running search stay as they are.
void NewContactPage::setNearbyMode(bool nearby) {
    m_nearby = nearby;
    refresh();
}

// Stores the filter and redraws, but starts no search.
void NewContactPage::selectGender(const QString& gender) {
    m_gender = gender;
    refresh();
}

// A second tap on the chosen photo chip takes the filter off: from "true", tapping "true" gives
// "all", while tapping "false" gives "false".
void NewContactPage::togglePhoto(const QString& photo) {
    m_photo = m_photo == photo ? u"all"_s : photo;
    refresh();
}

// Limits the radius to the slider's range, so 0 becomes 1 and 500 becomes 200. A slider move ends
// here after one pass, since refresh() finds the slider already at the new value.
void NewContactPage::setRadius(int km) {
    m_radius = qBound(kMinRadius, km, kMaxRadius);
    refresh();
}

// Resets the page for a text the user has just changed, then searches for it if it stays unchanged
// for kDebounce. Typing also leaves nearby mode, so the next body belongs to the keyword search.
void NewContactPage::onEdited(const QString& text) {
    // A search begun for the former text carries the old number, which no longer equals the
    // page's; its loading state is dropped below for the same reason.
    ++m_generation;
    m_results.clear();
    ++m_resultsRevision;
    m_error.reset();
    m_loading = false;
    m_nearby = false;
    rebuildResults();
    refresh();
    m_shownKeyword.reset();
    // Each edit takes a new ticket, so only the last of a quick series searches. With "a" typed at
    // 0 ms and "ab" at 300 ms, the timer at 500 ms holds an old ticket and does nothing, and the
    // one at 800 ms searches for "ab".
    const quint64 ticket = ++m_debounceTicket;
    ClockTimer::singleShot(kDebounce, this, [this, text, ticket] {
        // The text is compared as well because a change made under m_settingText does not pass
        // through here and takes no ticket in this method. If the clear button empties the field
        // during the wait, the field no longer equals the captured text.
        if (ticket == m_debounceTicket && ui_.field->text() == text) {
            search(text);
        }
    });
}

}  // namespace zuvaro::app

#include "moc_new_contact_page.cpp"
