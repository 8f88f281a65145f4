/*
 * Shows the user agreement or the privacy policy, fetched from the server as Markdown. The
 * constructor builds the views and starts the first load, and the retry button starts another.
 * _loadAgreement leaves its outcome in m_loading, m_error, m_title and m_content, and render
 * chooses the visible view from them. A palette or style change goes through applyStyle, which
 * renders loaded text again because its colour is written into the document.
 */
#include "app/features/auth/pages/agreement_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/page_route.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/auth_navigation.h"
#include "app/features/auth/pages/agreement_markdown.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_icons.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuvaro::app {

namespace {

// Stands in for the title until the server has given one that is not empty.
QString fallbackTitle(AgreementType type) {
    return type == AgreementType::userAgreement
               ? pickText(QStringLiteral("User Agreement"), QStringLiteral("用户协议"),
                          QStringLiteral("使用者協議"))
               : pickText(QStringLiteral("Privacy Policy"), QStringLiteral("隐私政策"),
                          QStringLiteral("隱私政策"));
}

}  // namespace

AgreementPage::AgreementPage(ProviderContainer& container, AgreementType type, QWidget* parent)
    : QWidget(parent)
    , m_client(container.read(apiClientProvider))
    , m_type(type)
    , m_back(new QToolButton(this))
    , m_titleLabel(new QLabel(this))
    , m_stack(new QStackedWidget(this))
    , m_ring(new SpinnerRing(32, 3))
    , m_errorIcon(new QLabel)
    , m_errorText(new QLabel)
    , m_retry(new QPushButton)
    , m_body(new QTextBrowser) {
    // The ring, the error widgets and the text view were made without a parent; the layouts and
    // the stack below take them over, so they are deleted with the page.
    setObjectName(QStringLiteral("AgreementPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("agreement_top_bar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    m_back->setObjectName(QStringLiteral("agreement_back_button"));
    m_back->setFixedSize(40, 40);
    m_back->setIconSize(QSize(22, 22));
    m_back->setCursor(Qt::PointingHandCursor);
    barRow->addWidget(m_back);
    m_titleLabel->setObjectName(QStringLiteral("agreement_title"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    setFontPixelSize(m_titleLabel, 17, 600);
    barRow->addWidget(m_titleLabel, 1);
    // Matches the width of the back button, which keeps the title near the middle of the bar and
    // not of the space beside the button.
    barRow->addSpacing(40);
    column->addWidget(bar);

    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_ring->setObjectName(QStringLiteral("agreement_progress"));

    auto* failure = new QWidget;
    auto* failureLayout = new QVBoxLayout(failure);
    failureLayout->addStretch(1);
    m_errorIcon->setAlignment(Qt::AlignCenter);
    failureLayout->addWidget(m_errorIcon);
    m_errorText->setObjectName(QStringLiteral("agreement_error"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    setFontPixelSize(m_errorText, 15);
    failureLayout->addWidget(m_errorText);
    m_retry->setObjectName(QStringLiteral("agreement_retry_button"));
    m_retry->setCursor(Qt::PointingHandCursor);
    failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    failureLayout->addStretch(1);

    m_body->setObjectName(QStringLiteral("agreement_body"));
    m_body->setReadOnly(true);
    // By default a click on a link would make the browser load its target in place of the
    // agreement.
    m_body->setOpenLinks(false);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->document()->setDocumentMargin(24);

    // The order fixes the indexes that render uses: 0 for loading, 1 for failure, 2 for the text.
    m_stack->addWidget(loading);
    m_stack->addWidget(failure);
    m_stack->addWidget(m_body);
    column->addWidget(m_stack, 1);

    connect(m_back, &QToolButton::clicked, this, &AgreementPage::closeRequested);
    connect(m_retry, &QPushButton::clicked, this, &AgreementPage::reload);
    applyStyle();
    reload();
}

AgreementPage::~AgreementPage() = default;

// An empty title from the server counts as none. A title from an earlier load stays in use during
// a reload, because starting a load does not clear it.
QString AgreementPage::shownTitle() const {
    return m_title.isEmpty() ? fallbackTitle(m_type) : m_title;
}

// A button's signal cannot wait for a coroutine, so the load runs on by itself and reports through
// render and loadFinished.
void AgreementPage::reload() {
    fireAndForget(_loadAgreement());
}

QCoro::Task<void> AgreementPage::_loadAgreement() {
    QPointer<AgreementPage> self(this);
    m_loading = true;
    // Must happen here: the success path below does not clear the error, so an old one would keep
    // the failure view up after a good retry.
    m_error.reset();
    render();
    const QString path = m_type == AgreementType::userAgreement ? QStringLiteral("/app/user-agreement")
                                                                : QStringLiteral("/app/privacy-policy");
    api::ApiClient& client = m_client;
    const api::ApiResponse<QJsonValue> reply = co_await client.get(path);
    if (!self) {
        co_return;  // closed meanwhile: the answer is dropped
    }
    // A JSON null is present in the reply but carries nothing, so it counts as no data; even with
    // code 0 it leads to the failure view.
    const bool hasData = reply.data() && !reply.data()->isNull() && !reply.data()->isUndefined();
    if (reply.code() != 0 || !hasData) {
        m_error = localizeServerMessage(
            reply.message(), ServerMessageFallbacks{QStringLiteral("Load failed"), QStringLiteral("加载失败"),
                                                    QStringLiteral("載入失敗")});
    } else {
        const QJsonValue data = *reply.data();
        const QJsonValue title = data.toObject().value(QStringLiteral("title"));
        const QJsonValue content = data.toObject().value(QStringLiteral("content"));
        // Absent and null members pass and turn into empty strings, while a number or an object
        // does not. With a null title and a string as content, the text is shown under the
        // fallback title.
        const auto readable = [](const QJsonValue& value) {
            return value.isString() || value.isUndefined() || value.isNull();
        };
        // The test for an object is needed on its own: toObject() on an array gives an empty
        // object, whose absent members would pass as readable and show a blank agreement.
        if (!data.isObject() || !readable(title) || !readable(content)) {
            // An answer of the wrong shape counts as a failed request.
            m_error =
                pickText(QStringLiteral("Network error. Please try again later."),
                         QStringLiteral("网络错误，请稍后重试"), QStringLiteral("網路錯誤，請稍後重試"));
        } else {
            m_title = title.toString();
            m_content = content.toString();
        }
    }
    // Has to precede render, which looks at m_loading before anything else and would go on showing
    // the ring.
    m_loading = false;
    render();
    Q_EMIT loadFinished();
}

// Loading outranks an error, and an error outranks the text. The labels are set on each call, so
// they also follow a title that has just arrived.
void AgreementPage::render() {
    m_titleLabel->setText(shownTitle());
    m_retry->setText(pickText(QStringLiteral("Retry"), QStringLiteral("重试"), QStringLiteral("重試")));
    if (m_loading) {
        m_stack->setCurrentIndex(0);
    } else if (m_error) {
        m_errorText->setText(*m_error);
        m_stack->setCurrentIndex(1);
    } else {
        QTextDocument* document = m_body->document();
        // setMarkdown builds the content anew and drops earlier formatting, so the styling has to
        // follow it each time.
        document->setMarkdown(m_content);
        styleAgreementDocument(*document, AppColors::textSecondaryFor(this));
        m_stack->setCurrentIndex(2);
    }
}

void AgreementPage::applyStyle() {
    m_back->setIcon(authIconSet(AuthIcon::back, AppColors::textPrimaryFor(this), 22));
    m_errorIcon->setPixmap(authIconPixmap(AuthIcon::errorOutline, QColor(0x9E, 0x9E, 0x9E), 56));
    setStyleSheetIfChanged(m_errorText,
                           QStringLiteral("color: %1;").arg(cssColor(AppColors::textSecondaryFor(this))));
    // The rule between sections is drawn in the window-text colour of the view's palette.
    QPalette palette = m_body->palette();
    const QColor divider = AppColors::dividerFor(this);
    // Both groups are set so that the rule keeps its colour when the window loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, divider);
    }
    m_body->setPalette(palette);
    setStyleSheetIfChanged(m_body, QStringLiteral("QTextBrowser { background: transparent; padding: 0; }"));
    // Only loaded text carries its colour inside the document and must be rebuilt; the ring and
    // failure views need no new render.
    if (!m_loading && !m_error) {
        render();
    }
    // The background is painted by paintEvent from the theme colour, so it needs a repaint of its
    // own.
    update();
}

void AgreementPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyStyle();
    }
}

void AgreementPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The text view has a transparent background, so this fill is what shows behind the agreement.
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

QString AgreementPage::pageName() {
    return QStringLiteral("agreement");
}

// The container is captured as a pointer by both lambdas, so it must outlive the page.
void AgreementPage::open(ProviderContainer& container, AgreementType type) {
    ProviderContainer* owner = &container;
    pushPageRoute(authRouter(container), pageName(), [owner, type]() -> QWidget* {
        auto* page = new AgreementPage(*owner, type);
        // With the page as context object, the connection ends when the page is destroyed.
        QObject::connect(page, &AgreementPage::closeRequested, page, [owner] {
            router::Router& router = authRouter(*owner);
            // Guards against a repeated close request: once another page is on top, a second click
            // must not pop that one.
            if (router.topName() == pageName()) {
                router.pop();
            }
        });
        return page;
    });
}

}  // namespace zuvaro::app

#include "moc_agreement_page.cpp"
