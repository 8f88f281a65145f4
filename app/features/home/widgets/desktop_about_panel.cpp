#include "app/features/home/widgets/desktop_about_panel.h"

#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/providers/desktop_about_provider.h"
#include "app/features/home/widgets/desktop_panel_bar.h"
#include "app/features/home/widgets/home_icons.h"
#include "app/features/home/widgets/notifier_watch.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Sets no colour, because that depends on the theme: applyColors() fills it in later and again
// after each theme change.
QLabel* label(QWidget* parent, const QString& name, int pixelSize, QFont::Weight weight) {
    auto* text = new QLabel(parent);
    text->setObjectName(name);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    text->setFont(font);
    return text;
}

// Changes a copy of the label's own palette, so the other roles stay as they were. WindowText is
// the role a QLabel draws plain text with.
void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

AboutBody::AboutBody(QWidget* parent)
    : QWidget(parent)
    , m_tile(new QLabel(this))
    , m_name(label(this, u"about_name"_s, 24, QFont::Bold))
    , m_version(label(this, u"about_version"_s, 14, QFont::Normal))
    , m_copyright(label(this, u"about_copyright"_s, 12, QFont::Normal)) {
    // applyColors() comes last in this constructor because it writes to all four labels, and the
    // tile's style rule matches the object name set here.
    setObjectName(u"AboutBody"_s);
    m_tile->setObjectName(u"about_tile"_s);
    m_tile->setFixedSize(100, 100);
    m_tile->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addWidget(m_tile, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_name);
    column->addSpacing(8);
    column->addWidget(m_version);
    column->addSpacing(32);
    column->addWidget(m_copyright);
    applyColors();
}

// The flag is kept just for isDark(). The colours come from the theme lookup in applyColors(), so
// passing another `dark` does not by itself recolour the body.
void AboutBody::setContent(bool dark, const QString& name, const QString& version, const QString& copyright) {
    m_dark = dark;
    m_name->setText(name);
    m_version->setText(version);
    m_copyright->setText(copyright);
    applyColors();
}

QString AboutBody::name() const {
    return m_name->text();
}

QString AboutBody::version() const {
    return m_version->text();
}

QString AboutBody::copyright() const {
    return m_copyright->text();
}

// applyColors() changes the palettes and style sheet of the child labels, not of this widget, so
// it does not bring the event back here.
void AboutBody::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColors();
    }
}

void AboutBody::applyColors() {
    const QColor primary = AppColors::primaryFor(this);
    // HexArgb writes the colour as #AARRGGBB and so keeps the 10% alpha; the default form of
    // name() drops it and would give a solid tile.
    m_tile->setStyleSheet(u"QLabel#about_tile { background: %1; border-radius: 24px; }"_s.arg(
        AppColors::withOpacity(primary, 0.10).name(QColor::HexArgb)));
    // The pixmap has the colour drawn into it, so a palette change needs a new one. The pixel
    // ratio is passed because 48 px on a screen with ratio 2 covers 96 device pixels.
    m_tile->setPixmap(homeIconPixmap(HomeIcon::info, primary, 48, devicePixelRatioF()));
    setTextColor(m_name, AppColors::textPrimaryFor(this));
    setTextColor(m_version, AppColors::textSecondaryFor(this));
    setTextColor(m_copyright, AppColors::textTertiaryFor(this));
}

// The bar starts with an empty title; the rebuild() at the end of the constructor sets the first
// one.
DesktopDynamicAboutPanel::DesktopDynamicAboutPanel(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_bar(new DesktopPanelBar(container, QString(), this))
    , m_body(new AboutBody(this)) {
    setObjectName(u"DesktopDynamicAboutPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addStretch(1);
    column->addWidget(m_body);
    column->addStretch(1);
    const auto changed = [this] { rebuild(); };
    m_info = std::make_unique<NotifierWatch<DesktopAboutInfoNotifier>>(
        container, desktopDynamicAboutInfoProvider, this, changed);
    m_settings = std::make_unique<NotifierWatch<SystemSettingsNotifier>>(container, systemSettingsProvider,
                                                                         this, changed);
    // With `this` as the context object, Qt drops the connection when the panel is destroyed, so
    // the lambda cannot run on a dead panel.
    connect(&container.read(languageProvider), &NotifierBase::stateChanged, this, changed);
    rebuild();
}

// Defined here because the header only forward-declares NotifierWatch, and unique_ptr needs the
// complete type to delete it.
DesktopDynamicAboutPanel::~DesktopDynamicAboutPanel() = default;

// The body recolours itself, but the brightness it reports through isDark() is renewed only by a
// rebuild.
void DesktopDynamicAboutPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        rebuild();
    }
}

void DesktopDynamicAboutPanel::rebuild() {
    // A call that comes while the constructor is still making the watches finds one of them null.
    // It can be dropped, since the constructor ends with a rebuild() of its own.
    if (!m_info || !m_settings) {
        return;
    }
    const AppLanguage language = m_container.read(languageProvider).state();
    m_bar->setTitle(pickText(language, u"About"_s, u"关于"_s, u"關於"_s));

    const std::optional<SystemSettings>& loaded = m_settings->get().state().settings;
    // Used while the about info is loading or has failed: the name from the loaded settings, or
    // the built-in default as long as none are loaded.
    const QString fallbackName = loaded ? loaded->displayName() : defaultAppDisplayName();
    const DesktopAboutInfoState& info = m_info->get().state();
    QString name = fallbackName;
    QString version;
    switch (info.phase) {
        case DesktopAboutInfoState::Phase::loading:
            version = pickText(language, u"Loading..."_s, u"加载中..."_s, u"載入中..."_s);
            break;
        case DesktopAboutInfoState::Phase::error:
            version = u"v--"_s;
            break;
        // Relies on info.settings being present in this phase; the other two phases do not touch
        // it.
        case DesktopAboutInfoState::Phase::result: {
            name = info.settings->displayName();
            const QString serverVersion = info.settings->systemVersion().trimmed();
            // A server version of " 2.1 " is trimmed and shown as "v2.1". One that is empty or
            // only blanks gives way to the package version, so "1.4" there shows as "v1.4".
            version = u"v"_s + (serverVersion.isEmpty() ? info.packageVersion : serverVersion);
            break;
        }
    }
    const QString copyright =
        pickText(language, u"© Zuvaro. All rights reserved."_s, u"© Zuvaro 版权所有，保留所有权利。"_s,
                 u"© Zuvaro 版權所有，保留所有權利。"_s);
    m_body->setContent(AppColors::brightnessOf(this) == Brightness::dark, name, version, copyright);
}

}  // namespace zuvaro::app

#include "moc_desktop_about_panel.cpp"
