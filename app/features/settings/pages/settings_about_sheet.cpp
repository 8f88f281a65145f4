/*
 * Builds the About sheet and opens it in a modal bottom sheet. The constructor watches the
 * about-info provider, and each change runs rebuild(), which throws the whole body away and makes
 * one of three forms: loading, error or data. The name and version pointers refer to labels inside
 * that body, so they are reset together with it. The two agreement links ask for the sheet to
 * close through closeRequested, which show() connects to the modal, and then open their page.
 */
#include "app/features/settings/pages/settings_about_sheet.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/pages/agreement_page.h"
#include "app/features/home/providers/desktop_about_provider.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/utils/package_info.h"
#include "app/features/settings/utils/settings_rules.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/state/provider_container.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kLogoSize = 80;

// The logo, 80 by 80 with rounded corners.
class AboutLogo : public QWidget {
public:
    explicit AboutLogo(QWidget* parent) : QWidget(parent) {
        setObjectName(u"aboutLogo"_s);
        setFixedSize(kLogoSize, kLogoSize);
        // Loaded once here, so painting does not read the file again; a failed load leaves m_logo
        // null, which paintEvent() handles.
        m_logo.load(MediaSourcePolicy::assetFilePath(u"assets/logo.png"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 18, 18);
        // The clip is set before either branch, so the fallback colour gets the same rounded
        // corners as the picture.
        painter.setClipPath(clip);
        if (m_logo.isNull()) {
            painter.fillRect(rect(), AppColors::primaryFor(this));
            return;
        }
        painter.drawPixmap(rect(), m_logo);
    }

private:
    QPixmap m_logo;
};

// An icon above a small label; Rate and Share have no action.
class AboutAction : public QAbstractButton {
public:
    // The label is also stored as the button's text, from which paintEvent() draws it;
    // QAbstractButton paints nothing by itself.
    AboutAction(SettingsGlyph icon, const QString& label, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon) {
        setText(label);
        setFixedSize(72, 56);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // In the fixed width of 72 the icon runs from 24 to 48, which centres it. It ends at y =
        // 28, and the label's box takes 32 to 52 of the 56 pixels of height.
        paintSettingsGlyph(painter, m_icon, QRectF(width() / 2.0 - 12, 4, 24, 24),
                           AppColors::primaryFor(this));
        QFont font = this->font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(AppColors::textSecondaryFor(this));
        painter.drawText(QRect(0, 32, width(), 20), Qt::AlignCenter, text());
    }

private:
    SettingsGlyph m_icon;
};

// Wrapping is on so that long text breaks into lines instead of forcing the sheet wider. The label
// belongs to `parent` and goes away with it.
QLabel* centredLabel(const QString& text, int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    return label;
}

}  // namespace

struct SettingsAboutSheet::Ui {
    std::unique_ptr<NotifierWatch<DesktopAboutInfoNotifier>> info;
    // Parent of everything rebuild() makes; deleting it frees the whole form.
    QWidget* body = nullptr;
    // Null while loading, as the loading form has no name or version label.
    QLabel* name = nullptr;
    QLabel* version = nullptr;
};

SettingsAboutSheet::SettingsAboutSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), ui_(std::make_unique<Ui>()) {
    setObjectName(u"settingsAboutSheet"_s);
    // Without this the Window colour set below would not be painted behind the sheet.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The colour is looked up from the parent when there is one, as the sheet itself is only being
    // constructed.
    palette.setColor(QPalette::Window, AppColors::surfaceFor(parent ? parent : this));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 28);
    // Must exist before the first rebuild(), which reads the state through it; the layout above
    // must exist too, since the body is added to it.
    ui_->info = std::make_unique<NotifierWatch<DesktopAboutInfoNotifier>>(container, aboutInfoProvider, this,
                                                                          [this]() { rebuild(); });
    rebuild();
}

SettingsAboutSheet::~SettingsAboutSheet() = default;

// Gives an empty string while loading, when there is no label to read.
QString SettingsAboutSheet::nameText() const {
    return ui_->name ? ui_->name->text() : QString();
}

QString SettingsAboutSheet::versionText() const {
    return ui_->version ? ui_->version->text() : QString();
}

// Starts from nothing on each change instead of updating labels, so no widget of an earlier form
// can remain.
void SettingsAboutSheet::rebuild() {
    // Deleting a null pointer is allowed, which covers the first call. Qt also takes a deleted
    // widget out of its layout, so bodies do not pile up there.
    delete ui_->body;
    // The labels died with the body; left as they were, nameText() and versionText() would read
    // freed memory in the loading form.
    ui_->name = nullptr;
    ui_->version = nullptr;
    ui_->body = new QWidget(this);
    auto* column = new QVBoxLayout(ui_->body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    layout()->addWidget(ui_->body);
    const DesktopAboutInfoState& info = ui_->info->get().state();
    const AppLanguage language = AppLocalizations::currentLanguage();
    // Tested first, so a state that is loading shows the ring even if it also holds an error or
    // older settings.
    if (info.isLoading()) {
        m_form = Form::loading;
        auto* row = new QHBoxLayout;
        auto* ring = new ProgressRing(16, AppColors::primaryFor(this), ui_->body);
        ring->setObjectName(u"aboutLoadingRing"_s);
        // Equal stretches on both sides keep the ring and its text together in the middle.
        row->addStretch(1);
        row->addWidget(ring);
        row->addWidget(new QLabel(pickText(u"Loading..."_s, u"加载中..."_s, u"載入中..."_s), ui_->body));
        row->addStretch(1);
        column->addLayout(row);
        return;
    }
    column->addWidget(new AboutLogo(ui_->body), 0, Qt::AlignHCenter);
    // Missing settings count as an error too, and this check is what allows the code below to
    // dereference info.settings.
    if (info.hasError() || !info.settings) {
        m_form = Form::error;
        ui_->name = centredLabel(u"Zuvaro"_s, 20, true, ui_->body);
        ui_->version =
            centredLabel(pickText(u"Unknown version"_s, u"版本未知"_s, u"版本未知"_s), 13, false, ui_->body);
        column->addWidget(ui_->name);
        column->addWidget(ui_->version);
        return;
    }
    m_form = Form::data;
    // The package version comes from the state and the system version from the settings;
    // aboutVersionLine() combines both into one line in the current language.
    const PackageInfo package{info.packageVersion, info.buildNumber};
    ui_->name =
        centredLabel(settings_rules::aboutSystemName(info.settings->systemName()), 20, true, ui_->body);
    ui_->name->setObjectName(u"aboutName"_s);
    ui_->version =
        centredLabel(settings_rules::aboutVersionLine(language, info.settings->systemVersion(), package), 13,
                     false, ui_->body);
    ui_->version->setObjectName(u"aboutVersion"_s);
    column->addWidget(ui_->name);
    column->addWidget(ui_->version);
    column->addWidget(centredLabel(
        pickText(u"A clean, fast, and secure instant messaging app"_s,
                 u"一款简洁、快速、安全的即时通讯应用"_s, u"一款簡潔、快速、安全的即時通訊應用"_s),
        14, false, ui_->body));
    auto* actions = new QHBoxLayout;
    auto* rate = new AboutAction(SettingsGlyph::star, pickText(u"Rate"_s, u"评分"_s, u"評分"_s), ui_->body);
    rate->setObjectName(u"aboutRate"_s);
    auto* share =
        new AboutAction(SettingsGlyph::share, pickText(u"Share"_s, u"分享"_s, u"分享"_s), ui_->body);
    share->setObjectName(u"aboutShare"_s);
    // Three equal stretches put the same gap before, between and after the two actions.
    actions->addStretch(1);
    actions->addWidget(rate);
    actions->addStretch(1);
    actions->addWidget(share);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* links = new QHBoxLayout;
    // Turned into a name such as "#rrggbb" for the style sheet. It is looked up again on each
    // rebuild, not when the theme alone changes.
    const QString linkColor = AppColors::linkFor(this).name();
    // Captures by reference, which is fine because it is called only within this method. The click
    // handler inside runs much later and therefore captures by value.
    const auto link = [&](const QString& objectName, const QString& text, AgreementType type) {
        auto* button = new QPushButton(text, ui_->body);
        button->setObjectName(objectName);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            u"QPushButton { color: %1; border: none; background: transparent; }"_s.arg(linkColor));
        ProviderContainer* container = &m_container;
        // The close request goes out before the agreement page opens. open() then works from the
        // copied container pointer and type, without reading a member of the sheet that has just
        // asked to be closed.
        connect(button, &QPushButton::clicked, this, [this, container, type]() {
            Q_EMIT closeRequested();
            AgreementPage::open(*container, type);
        });
        return button;
    };
    links->addStretch(1);
    links->addWidget(link(u"aboutUserAgreement"_s,
                          pickText(u"User Agreement"_s, u"用户协议"_s, u"使用者協議"_s),
                          AgreementType::userAgreement));
    links->addWidget(new QLabel(u"|"_s, ui_->body));
    links->addWidget(link(u"aboutPrivacyPolicy"_s,
                          pickText(u"Privacy Policy"_s, u"隐私政策"_s, u"隱私政策"_s),
                          AgreementType::privacyPolicy));
    links->addStretch(1);
    column->addLayout(links);
}

// The sheet is created with the host as parent, which is where its surface colour comes from. The
// close signal is connected before open(), so a request made as soon as the sheet appears is not
// lost.
ModalBottomSheet* SettingsAboutSheet::show(ProviderContainer& container, QWidget* host) {
    auto* sheet = new SettingsAboutSheet(container, host);
    auto* modal = new ModalBottomSheet(host, sheet);
    const QPointer<ModalBottomSheet> guard(modal);
    // The modal is also the connection's context, so Qt drops the connection when the modal is
    // destroyed; the guard covers the pointer inside the lambda.
    connect(sheet, &SettingsAboutSheet::closeRequested, modal, [guard]() {
        if (guard) {
            guard->dismiss();
        }
    });
    modal->open();
    return modal;
}

}  // namespace zuvaro::app

#include "moc_settings_about_sheet.cpp"
