/*
 * Builds the screen where a user picks a profile background and a name colour, previews both, and
 * saves them as one string in the user's profile. The choice lives in m_selection as two table
 * indexes: it is parsed from the signed-in user when the page is made, changed by swatch taps, and
 * turned back into text for the save request. build() makes the widgets once, and render() then
 * pushes the current user, selection and saving flag into them, so build() has to come first. A
 * successful save reads the user again and pops the page; a failed one leaves it open with a
 * message. The drawing is done by small local widgets whose sizes depend on each other.
 */
#include "app/features/settings/pages/personalization_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/utils/profile_header_rules.h"
#include "app/features/settings/widgets/settings_glyphs.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Writes the form that read() parses: background 3 with name colour 5 gives "bg:3,name:5". There
// are no spaces, because read() does not trim the parts and would not recognise " name:5".
QString PersonalizationChoice::toValue() const {
    return u"bg:%1,name:%2"_s.arg(background).arg(nameColor);
}

// Starts from 0 and 0 and overwrites what it finds, so a missing part keeps its default and an
// unknown part is ignored. For example "bg:9,name:x" parses to 9 and 0, and the clamp below then
// makes it 7 and 0.
PersonalizationChoice PersonalizationChoice::read(const std::optional<QString>& value) {
    PersonalizationChoice choice;
    if (!value || value->isEmpty())
        return choice;
    // An empty rest, as in "bg:", and a number too large for int also fail toInt and become 0.
    const auto number = [](QStringView rest) {
        bool ok = false;
        const int parsed = rest.toInt(&ok);
        return ok ? parsed : 0;
    };
    // The offsets 3 and 5 are the lengths of "bg:" and "name:"; a changed prefix needs its offset
    // changed with it.
    for (const QString& part : value->split(u',')) {
        if (part.startsWith(u"bg:"))
            choice.background = number(QStringView(part).mid(3));
        else if (part.startsWith(u"name:"))
            choice.nameColor = number(QStringView(part).mid(5));
    }
    // The value comes from the profile and may hold any number. Clamping here lets the rest of the
    // page index the colour tables with no further check; -2 becomes 0 and 40 becomes the last
    // entry.
    choice.background = std::clamp(choice.background, 0, kProfileBackgroundCount - 1);
    choice.nameColor = std::clamp(choice.nameColor, 0, ColoredNameWidget::kNameColorCount - 1);
    return choice;
}

// The table is built on the first call and the same one is returned by reference from then on, so
// callers may keep references into it.
const std::array<std::array<QColor, 2>, kProfileBackgroundCount>& profileBackgroundPresets() {
    // Index 0 is this screen's own blue; the others are the profile header's presets.
    static const std::array<std::array<QColor, 2>, kProfileBackgroundCount> presets = [] {
        std::array<std::array<QColor, 2>, kProfileBackgroundCount> table;
        table[0] = {QColor::fromRgba(0xFF5B9EE1), QColor::fromRgba(0xFF2575BC)};
        const QList<QList<QColor>>& header = profile_header::presetGradients();
        // Starts at 1 so that entry 0 set above is kept; the header's own entry 0 is not used. The
        // header list must hold at least kProfileBackgroundCount entries of two colours each,
        // because at() does not tolerate an index out of range.
        for (int i = 1; i < kProfileBackgroundCount; ++i)
            table[i] = {header.at(i).at(0), header.at(i).at(1)};
        return table;
    }();
    return presets;
}

namespace {

// Looks the key up in the localizations current at the time of the call, so a text already put in
// a widget has to be set again after a language change.
QString localized(QStringView key) {
    return AppLocalizations::current().get(key);
}

// A name in a single colour, or white tinted by a left-to-right gradient.
void fillWithNameColor(QPainter& painter, const QPainterPath& path, const NameColor& color) {
    // The gradient runs across the bounds of the text itself, not of the widget, so a short name
    // also shows both end colours. The white pass underneath keeps the card from showing through
    // where a gradient colour is translucent.
    if (color.isGradient()) {
        const QRectF bounds = path.boundingRect();
        QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
        gradient.setColorAt(0, color.start);
        gradient.setColorAt(1, *color.end);
        painter.fillPath(path, Qt::white);
        painter.fillPath(path, gradient);
    } else {
        painter.fillPath(path, color.start);
    }
}

// The preview name: 20, bold.
class PreviewName : public QWidget {
public:
    // The shadow is an effect on the whole widget, so paintEvent() draws just the glyphs. The
    // fixed height of 30 is the same 30 that PreviewCard reserves for the name in its layout.
    explicit PreviewName(QWidget* parent) : QWidget(parent) {
        setObjectName(u"personalizationPreviewName"_s);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, qRound(0.26 * 255)));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(4);
        setGraphicsEffect(shadow);
        setFixedHeight(30);
    }
    void set(const QString& name, const NameColor& color) {
        m_name = name;
        m_color = color;
        update();
    }
    NameColor color() const { return m_color; }
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = this->font();
        font.setPixelSize(20);
        font.setBold(true);
        // Eliding to 8 less than the width leaves at least about 4 free on each side of the
        // centred text, and a long name ends in an ellipsis instead of being cut off.
        const QString text = QFontMetrics(font).elidedText(m_name, Qt::ElideRight, width() - 8);
        QPainterPath path;
        const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
        // addText() takes the baseline, not the top. 0.72 of the ascent approximates the height of
        // a capital, so the capitals end up centred: with an ascent of 20 that is 14.4, and the
        // baseline lies at (30 + 14.4) / 2 = 22.2, leaving 7.8 above and below.
        path.addText(QPointF((width() - advance) / 2, (height() + QFontMetricsF(font).ascent() * 0.72) / 2),
                     font, text);
        fillWithNameColor(painter, path, m_color);
    }

private:
    QString m_name;
    NameColor m_color;
};

// The preview card: the selected gradient, the pattern at 20 %, the avatar and the name.
class PreviewCard : public QWidget {
public:
    explicit PreviewCard(QWidget* parent) : QWidget(parent) {
        setObjectName(u"personalizationPreview"_s);
        setFixedHeight(200);
        avatar = new AvatarWidget(QString(), std::nullopt, std::nullopt, 74, std::nullopt, true, this);
        avatar->setObjectName(u"personalizationAvatar"_s);
        // Hidden at first, so the initial that paintEvent() draws in the same place shows until
        // the avatar widget reports a loaded image.
        avatar->hide();
        name = new PreviewName(this);
        QObject::connect(avatar, &AvatarWidget::displayChanged, this, [this](AvatarWidget::Display display) {
            // The default avatar stands while the picture loads, when it fails and without one.
            avatar->setVisible(display == AvatarWidget::Display::image);
            update();
        });
    }
    void set(const std::array<QColor, 2>& background, const QString& initial) {
        m_background = background;
        m_initial = initial;
        update();
    }
    QString initial() const { return m_initial; }

    AvatarWidget* avatar;
    PreviewName* name;

protected:
    void resizeEvent(QResizeEvent*) override {
        // Centres a column of circle (80), gap (12) and name (30). At the card height of 200 the
        // circle starts at (200 - 122) / 2 = 39, the avatar 3 lower at 42, and the name at 131.
        // paintEvent() repeats this formula for the circle it draws, so the two must change
        // together.
        const int circleTop = (height() - 80 - 12 - 30) / 2;
        avatar->move((width() - 74) / 2, circleTop + 3);
        name->setGeometry(8, circleTop + 80 + 12, width() - 16, 30);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(card, 16, 16);
        // Gives the gradient and the pattern their rounded corners. The clip is lifted again
        // before the circle and its shadow are drawn.
        painter.setClipPath(clip);
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, m_background[0]);
        gradient.setColorAt(1, m_background[1]);
        painter.fillRect(card, gradient);
        paintBackgroundPattern(painter, card, Qt::white, 0.2);
        painter.setClipping(false);
        const int circleTop = (height() - 80 - 12 - 30) / 2;
        const QRectF ring((width() - 80) / 2.0, circleTop, 80, 80);
        painter.setPen(Qt::NoPen);
        // A soft shadow made of four nearly transparent discs, each reaching i beyond the circle
        // and moved down by 2. They overlap, so the darkness builds up from one layer at the outer
        // edge to four next to the circle.
        for (int i = 4; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 10));
            painter.drawEllipse(ring.adjusted(-i, -i + 2, i, i + 2));
        }
        painter.setBrush(Qt::white);
        painter.drawEllipse(ring);
        // Insetting the 80 circle by 3 leaves a white rim and an inner disc of 74, the size of the
        // avatar widget that covers it once a picture is shown.
        const QRectF inner = ring.adjusted(3, 3, -3, -3);
        painter.setBrush(m_background[0]);
        painter.drawEllipse(inner);
        QFont font = painter.font();
        font.setPixelSize(qRound(74 * 0.45));  // 33.3 on the whole pixel
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(inner, Qt::AlignCenter, m_initial);
    }

private:
    std::array<QColor, 2> m_background;
    QString m_initial;
};

// One circle of 44: a gradient or a colour; the selected one ringed and checked.
class Swatch : public QWidget {
public:
    // Two equal colours give a plain circle, which is how single name colours are shown. The tap
    // callback may be empty.
    Swatch(std::array<QColor, 2> colors, bool dark, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_colors(colors), m_dark(dark), m_onTap(std::move(onTap)) {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
    }
    // The dynamic property mirrors the flag for code outside this file, which gets the swatches as
    // plain QWidget pointers and cannot see this class.
    void setSelected(bool selected) {
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the swatch does nothing, so a press can be taken back by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset makes room for the selection ring: half of the 2.5 pen, 1.25, falls outside
        // the circle and would be cut off at the widget's edge without it.
        const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        gradient.setColorAt(0, m_colors[0]);
        gradient.setColorAt(1, m_colors[1]);
        // The ring contrasts with the page, white on dark and near black on light, while the check
        // drawn on the swatch is white in both.
        painter.setPen(m_selected ? QPen(m_dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1C1C1E), 2.5)
                                  : Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        if (m_selected)
            paintSettingsGlyph(painter, SettingsGlyph::check, circle.adjusted(12, 12, -12, -12), Qt::white);
    }

private:
    std::array<QColor, 2> m_colors;
    bool m_dark;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

// Circles in a wrapping row, 12 apart.
class SwatchRow : public QWidget {
public:
    // The number of rows depends on the width, so the size policy has to announce
    // height-for-width; otherwise the layout would not ask heightForWidth() and wrapped rows could
    // be cut off.
    explicit SwatchRow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Does not reparent the swatch, which must already have been created as a child of this row.
    // The order of the calls becomes the index order that render() relies on.
    void add(Swatch* swatch) {
        m_swatches.append(swatch);
        place(width());
    }
    QList<QWidget*> swatches() const {
        QList<QWidget*> list;
        for (Swatch* swatch : m_swatches)
            list.append(swatch);
        return list;
    }
    bool hasHeightForWidth() const override { return true; }
    // The last row has no gap below it, hence the - 12. Sixteen swatches at a width of 300 go 5 to
    // a row, which makes 4 rows and a height of 4 * 56 - 12 = 212.
    int heightForWidth(int width) const override { return rowsFor(width) * (44 + 12) - 12; }
    QSize sizeHint() const override { return {8 * 56, heightForWidth(8 * 56)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width()); }

private:
    // The last circle in a row needs no gap after it, so 12 is added before dividing: a width of
    // 300 gives 312 / 56 = 5. The minimum of 1 keeps a very narrow or still unsized row from
    // causing a division by zero in rowsFor() and place().
    int perRow(int width) const { return qMax(1, (width + 12) / (44 + 12)); }
    int rowsFor(int width) const {
        // Rounds up, so a partly filled row counts as a whole one. An empty row still counts as
        // one, which keeps the height at 44 rather than negative.
        return m_swatches.isEmpty() ? 1 : int((m_swatches.size() + perRow(width) - 1) / perRow(width));
    }
    void place(int width) {
        const int columns = perRow(width);
        // With 5 columns, swatch 7 goes to column 2 of row 1, at (112, 56).
        for (int i = 0; i < m_swatches.size(); ++i)
            m_swatches.at(i)->move((i % columns) * 56, (i / columns) * 56);
    }
    QList<Swatch*> m_swatches;
};

}  // namespace

// The plain pointers are null until build() fills them and belong to the Qt parent tree. The
// watches are owned here, and this struct is destroyed before the QWidget base deletes the child
// widgets that their callbacks touch.
struct PersonalizationPage::Ui {
    std::unique_ptr<NotifierWatch<AuthService>> auth;
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    SettingsScreenFrame* frame = nullptr;
    PreviewCard* preview = nullptr;
    SwatchRow* backgrounds = nullptr;
    SwatchRow* names = nullptr;
    QPushButton* save = nullptr;
    ProgressRing* ring = nullptr;
};

PersonalizationPage::PersonalizationPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_containerAlive(&container), ui_(std::make_unique<Ui>()) {
    setObjectName(u"PersonalizationPage"_s);
    FlagNotifier& nav = container.read(floatingNavHiddenProvider);
    // The earlier value has to be read before it is overwritten, because the destructor puts it
    // back.
    m_navWasHidden = nav.value();
    nav.set(true);
    _loadCurrentSettings();
    build();
    // The watches come after build(), since their callbacks use widgets that it creates.
    ui_->auth = std::make_unique<NotifierWatch<AuthService>>(container, authServiceProvider, this,
                                                             [this] { render(); });
    ui_->language =
        std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this, [this] {
            ui_->frame->setTitle(localized(u"personalization_settings"));
            // The label stays blank during a save, as in render(), because the progress ring
            // stands in its place.
            ui_->save->setText(m_saving ? QString() : localized(u"save"));
        });
    render();
}

PersonalizationPage::~PersonalizationPage() {
    // The container may be gone before the page, which the QPointer shows. The exists() check
    // avoids creating the provider again during teardown. The remembered value is restored rather
    // than plain false, so navigation that was already hidden before this page stays hidden.
    if (m_containerAlive && m_containerAlive->exists(floatingNavHiddenProvider))
        m_containerAlive->read(floatingNavHiddenProvider).set(m_navWasHidden);
}

// Runs once, from the constructor. Later changes of the user go through render() alone, so they
// refresh the name and avatar without discarding a choice that is not saved yet. With no user the
// choice is 0 and 0.
void PersonalizationPage::_loadCurrentSettings() {
    const std::optional<User>& user = m_container.read(authServiceProvider).state().user;
    m_selection = PersonalizationChoice::read(user ? user->nicknameColor : std::nullopt);
}

QColor PersonalizationPage::_currentBgColor() const {
    return profileBackgroundPresets()[m_selection.background][0];
}

QString PersonalizationPage::displayName() const {
    const std::optional<User>& user = m_container.read(authServiceProvider).state().user;
    // The order is nickname, then username, then the literal "user". A null nickname with username
    // "amy" gives "amy"; an empty but not null nickname gives an empty name; a null nickname with
    // an empty username gives "user".
    if (!user)
        return u"user"_s;
    // An empty nickname still counts as the name (and gives "?").
    if (user->nickname.isNull() && !user->username.isEmpty())
        return user->username;
    if (!user->nickname.isNull())
        return user->nickname;
    return u"user"_s;
}

QString PersonalizationPage::previewInitial() const {
    return ui_->preview->initial();
}

QAbstractButton* PersonalizationPage::saveButton() const {
    return ui_->save;
}
QAbstractButton* PersonalizationPage::backButton() const {
    return ui_->frame->backButton();
}
QWidget* PersonalizationPage::preview() const {
    return ui_->preview;
}
QList<QWidget*> PersonalizationPage::backgroundSwatches() const {
    return ui_->backgrounds->swatches();
}
QList<QWidget*> PersonalizationPage::nameColorSwatches() const {
    return ui_->names->swatches();
}

void PersonalizationPage::build() {
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    QScrollArea* scroll = settingsScrollArea(u"personalizationList"_s);
    auto* list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    ui_->preview = new PreviewCard(list);
    column->addWidget(ui_->preview);
    column->addSpacing(12);

    // Adds one titled card with its hint. The row is passed as a reference to the pointer, so the
    // matching field of ui_ is already set when the loop after the call creates swatches with it
    // as their parent.
    const auto group = [&](const QString& title, const QString& hint, SwatchRow*& row) {
        column->addWidget(new SettingsSectionTitle(title, {}, list));
        auto* card = new SettingsCard(list);
        auto* holder = new QWidget(card);
        auto* padding = new QVBoxLayout(holder);
        padding->setContentsMargins(16, 16, 16, 16);
        row = new SwatchRow(holder);
        padding->addWidget(row);
        card->addRow(holder);
        column->addWidget(card);
        column->addWidget(new SettingsSectionNote(hint, list));
        column->addSpacing(12);
    };
    group(localized(u"profile_background"), localized(u"profile_background_hint"), ui_->backgrounds);
    for (int i = 0; i < kProfileBackgroundCount; ++i) {
        // The index is captured by value and equals both the table position and the position in
        // the row, so the swatches must be added in table order.
        auto* swatch = new Swatch(
            profileBackgroundPresets()[i], dark, [this, i] { selectBackground(i); }, ui_->backgrounds);
        swatch->setObjectName(u"personalizationBackground%1"_s.arg(i));
        ui_->backgrounds->add(swatch);
    }
    group(localized(u"nickname_color"), localized(u"nickname_color_hint"), ui_->names);
    const auto& nameColors = ColoredNameWidget::nameColors();
    for (int i = 0; i < ColoredNameWidget::kNameColorCount; ++i) {
        const NameColor& color = nameColors.at(i);
        // A name colour without an end colour uses its start twice, which makes the swatch's
        // gradient a flat colour.
        auto* swatch = new Swatch(
            {color.start, color.end.value_or(color.start)}, dark, [this, i] { selectNameColor(i); },
            ui_->names);
        swatch->setObjectName(u"personalizationName%1"_s.arg(i));
        ui_->names->add(swatch);
    }
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(list);
    bodyColumn->addWidget(scroll, 1);

    // The save bar, 12 above the bottom edge.
    auto* bar = new QWidget(body);
    // The bar is a sibling of the scroll area, not part of the list, so Save stays visible while
    // the swatches scroll.
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 16, 12);
    ui_->save = new QPushButton(localized(u"save"), bar);
    ui_->save->setObjectName(u"personalizationSave"_s);
    ui_->save->setMinimumHeight(48);
    ui_->save->setCursor(Qt::PointingHandCursor);
    ui_->save->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 12px; font-size: 16px; "
        "font-weight: 600; }"_s.arg(AppColors::primaryFor(this).name(),
                                    AppColors::onPrimaryFor(this).name()));
    connect(ui_->save, &QPushButton::clicked, this, &PersonalizationPage::save);
    // A child of the button and in no layout, so render() has to place it by hand.
    ui_->ring = new ProgressRing(20, Qt::white, ui_->save);
    ui_->ring->hide();
    barRow->addWidget(ui_->save);
    bodyColumn->addWidget(bar);

    SettingsScreenFrame::Options options;
    options.title = localized(u"personalization_settings");
    ui_->frame = new SettingsScreenFrame(options, body, this);
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, &PersonalizationPage::close);
    layout->addWidget(ui_->frame);
}

// Sets everything that depends on the user, the selection or the saving flag, and can be repeated
// at will. Code that changes one of these calls it afterwards instead of touching single widgets.
void PersonalizationPage::render() {
    const std::optional<User>& user = m_container.read(authServiceProvider).state().user;
    const QString name = displayName();
    const QString initial = name.isEmpty() ? u"?"_s : AvatarWidget::initialFor(name);
    ui_->preview->set(profileBackgroundPresets()[m_selection.background], initial);
    ui_->preview->avatar->setName(name);
    ui_->preview->avatar->setAvatar(user ? user->avatar : std::nullopt);
    ui_->preview->name->set(name, ColoredNameWidget::nameColors().at(m_selection.nameColor));
    // The casts below hold because SwatchRow accepts nothing but Swatch objects, though it returns
    // them as QWidget pointers.
    const QList<QWidget*> backgrounds = ui_->backgrounds->swatches();
    for (int i = 0; i < backgrounds.size(); ++i)
        static_cast<Swatch*>(backgrounds.at(i))->setSelected(i == m_selection.background);
    const QList<QWidget*> names = ui_->names->swatches();
    for (int i = 0; i < names.size(); ++i)
        static_cast<Swatch*>(names.at(i))->setSelected(i == m_selection.nameColor);
    ui_->save->setEnabled(!m_saving);
    ui_->save->setText(m_saving ? QString() : localized(u"save"));
    ui_->ring->setVisible(m_saving);
    // Centres the ring of 20 using the button's size at this moment: in a button of 300 by 48 it
    // goes to (140, 14).
    ui_->ring->move((ui_->save->width() - 20) / 2, (ui_->save->height() - 20) / 2);
}

// Changes the preview and the selection mark; nothing is sent until save(). An index out of range
// is clamped to the nearest swatch.
void PersonalizationPage::selectBackground(int index) {
    Haptics::selectionClick();
    m_selection.background = std::clamp(index, 0, kProfileBackgroundCount - 1);
    render();
}

void PersonalizationPage::selectNameColor(int index) {
    Haptics::selectionClick();
    m_selection.nameColor = std::clamp(index, 0, ColoredNameWidget::kNameColorCount - 1);
    render();
}

// Returns without waiting for the request; the outcome is reported by saveFinished. A second call
// during a running save does nothing.
void PersonalizationPage::save() {
    if (m_saving)
        return;
    fireAndForget(_save());
}

QCoro::Task<void> PersonalizationPage::_save() {
    if (m_saving)
        co_return;
    // The page can be deleted while the coroutine waits, for instance when the user goes back.
    // After the first co_await the code therefore uses just locals until this pointer has been
    // checked.
    const QPointer<PersonalizationPage> self(this);
    m_saving = true;
    render();
    bool saved = false;
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        // The user is read again even when the screen has gone meanwhile, so the views follow.
        const QPointer<AuthService> auth(&m_container.read(authServiceProvider));
        const QString path = u"/user/me"_s;
        // Built before the wait and kept in the coroutine's frame, so it no longer depends on the
        // page while the request runs.
        const QJsonValue body(QJsonObject{{u"nickname_color"_s, m_selection.toValue()}});
        const api::ApiResponse<QJsonValue> reply = co_await client.put(path, body);
        // Any other code leaves saved false without an exception and ends in the same failure
        // message as a thrown error.
        if (reply.code() == 0) {
            if (auth)
                co_await auth->getCurrentUser();
            saved = true;
        }
    } catch (const std::exception& error) {
        debugPrint(u"[Personalization] Save failed: "_s + QString::fromUtf8(error.what()));
    }
    // With the page gone there is nobody to inform: no signal, no message and no navigation.
    if (!self)
        co_return;
    // Cleared on success and failure alike, and before the signal, so a listener already sees
    // isSaving() as false and the button works again for another try.
    m_saving = false;
    render();
    if (saved) {
        Haptics::mediumImpact();
        // Emitted before close(), because popping the route may end the life of this page; nothing
        // of the page is used after that call.
        Q_EMIT saveFinished(true);
        close();
        co_return;
    }
    PlainSnackBar::Options options;
    options.background = PlainSnackBar::failureBackground();
    PlainSnackBar::show(
        this, pickText(u"Save failed. Please try again."_s, u"保存失败，请重试"_s, u"儲存失敗，請重試"_s),
        options);
    Q_EMIT saveFinished(false);
}

// Shared by the back arrow and a successful save. It does not create a router when none exists
// yet, and does nothing when there is no page to go back to.
void PersonalizationPage::close() {
    if (!m_container.exists(appRouterProvider))
        return;
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop())
        router.pop();
}

}  // namespace zuvaro::app

#include "moc_personalization_page.cpp"
