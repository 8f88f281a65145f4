/*
 * Shows a configured website inside the app, a notice when there is none to show, and a card that
 * opens the site in the system browser when the embedded view fails. CustomPortalPage follows the
 * language and the system settings, and its rebuild() picks one of three bodies: spinner, notice
 * or site. The site body wraps PortalWebView, which starts its web view on the first show and
 * records progress and failures in m_state; apply() turns that state into visible widgets. Its
 * coroutines hold a QPointer to the widget and check it after a wait before they touch a member,
 * because the widget can be deleted meanwhile.
 */
#include "app/features/portal/pages/custom_portal_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/views/web_view_controller.h"
#include "app/shared/views/web_view_slot.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

#include <QCborMap>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Why the fallback card shows; its text is chosen by the language in force when it is shown.
enum class PortalFailure { noAddress, noWebView, pageFailed };

// Also called again by PortalWebView::retranslate, which is why the kind of failure is kept and
// not just its text.
QString failureText(PortalFailure failure) {
    switch (failure) {
        case PortalFailure::noAddress:
            return pickText(u"No website URL is configured"_s, u"未配置可打开的网址"_s,
                            u"未設定可開啟的網址"_s);
        case PortalFailure::noWebView:
            return pickText(u"The web view could not be started on this computer"_s,
                            u"当前电脑无法启动网页视图"_s, u"目前電腦無法啟動網頁檢視"_s);
        case PortalFailure::pageFailed:
            break;
    }
    return pickText(u"Page failed to load. Open the website directly instead."_s,
                    u"页面加载失败，可直接打开网站"_s, u"頁面載入失敗，可直接開啟網站"_s);
}

// Opens `address` in the system browser; an address that does not parse is ignored and the
// outcome is not reported. The launcher itself opens only http and https.
void openInBrowser(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid() || address.isEmpty()) {
        return;
    }
    // The text is a parameter by value and not a capture: the coroutine's frame then owns it,
    // while captures would die with the lambda when openInBrowser returns.
    auto launch = [](QString text) -> QCoro::Task<void> {
        const QCborMap arguments{{u"url"_s, text}};
        co_await engine::MethodChannel(u"url_launcher"_s).invokeMethod(u"launch"_s, arguments);
    };
    fireAndForget(launch(url.toString(QUrl::FullyEncoded)));
}

// The open-in-new-window mark.
void paintOpenInNew(QPainter& painter, const QRectF& box, const QColor& color) {
    // Paired with restore() at the end, so the caller's pen and render hints come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Points are given as fractions of the shorter side, counted from the top left corner. In an
    // 18 px box p(0.15, 0.85) lies at 2.7 and 15.3.
    const qreal s = qMin(box.width(), box.height());
    const QPointF o = box.topLeft();
    const auto p = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
    // The frame is left open at its upper right, where the arrow drawn below leaves it.
    QPainterPath frame;
    frame.moveTo(p(0.45, 0.15));
    frame.lineTo(p(0.15, 0.15));
    frame.lineTo(p(0.15, 0.85));
    frame.lineTo(p(0.85, 0.85));
    frame.lineTo(p(0.85, 0.55));
    painter.drawPath(frame);
    painter.drawLine(p(0.6, 0.15), p(0.85, 0.15));
    painter.drawLine(p(0.85, 0.15), p(0.85, 0.4));
    painter.drawLine(p(0.85, 0.15), p(0.45, 0.55));
    painter.restore();
}

QIcon openInNewIcon(int size, const QColor& color) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it must be cleared before the strokes are drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintOpenInNew(painter, QRectF(0, 0, size, size), color);
    return QIcon(pixmap);
}

QString openInBrowserText() {
    return pickText(u"Open in system browser"_s, u"在系统浏览器打开"_s, u"在系統瀏覽器開啟"_s);
}

// Used both as the page's loading body and inside PortalWebView before the site is ready. The
// parent owns it.
QWidget* spinner(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(u"PortalSpinner"_s);
    auto* column = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(120);
    column->addStretch(1);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// The notice without a portal: a globe outline, the title and the message, centred.
class PortalUnavailable : public QWidget {
public:
    PortalUnavailable(const QString& title, const QString& message, QWidget* parent) : QWidget(parent) {
        setObjectName(u"PortalUnavailable"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(0);
        column->addStretch(1);
        auto* globe = new QWidget(this);
        globe->setFixedSize(42, 42);
        globe->setObjectName(u"PortalGlobe"_s);
        // The globe is a plain widget with no paint code of its own; eventFilter below draws it.
        globe->installEventFilter(this);
        column->addWidget(globe, 0, Qt::AlignHCenter);
        column->addSpacing(14);
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(u"PortalUnavailableTitle"_s);
        QFont font = titleLabel->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        titleLabel->setFont(font);
        titleLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(titleLabel);
        column->addSpacing(8);
        auto* messageLabel = new QLabel(message, this);
        messageLabel->setObjectName(u"PortalUnavailableMessage"_s);
        QFont small = messageLabel->font();
        small.setPixelSize(13);
        messageLabel->setFont(small);
        messageLabel->setWordWrap(true);
        messageLabel->setAlignment(Qt::AlignCenter);
        QPalette palette = messageLabel->palette();
        palette.setColor(QPalette::WindowText, AppColors::textSecondaryFor(this));
        messageLabel->setPalette(palette);
        column->addWidget(messageLabel);
        column->addStretch(1);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The filter is installed on the globe alone, so the cast needs no check. Installing
            // it on another widget would paint a globe there too.
            auto* globe = static_cast<QWidget*>(watched);
            QPainter painter(globe);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(AppColors::textSecondaryFor(this), 2));
            const QRectF r = QRectF(globe->rect()).adjusted(4, 4, -4, -4);
            painter.drawEllipse(r);
            // The meridian: of the 42 px widget a circle 34 px wide remains, and 10.2 px off each
            // side leaves an ellipse 13.6 px wide.
            painter.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
            painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            // The event ends here, so the widget's own paint handler does not run.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
};

// The card that offers the site in the system browser.
class PortalExternalFallback : public QWidget {
public:
    // The texts are fixed at construction. A new language therefore needs a new card, which
    // PortalWebView::retranslate brings about.
    PortalExternalFallback(const QString& title, const QString& address, bool desktop, const QString& message,
                           QWidget* parent)
        : QWidget(parent), m_address(address) {
        setObjectName(u"PortalExternalFallback"_s);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, desktop ? 12 : 20, 16, 16);
        auto* card = new QFrame(this);
        card->setObjectName(u"PortalFallbackCard"_s);
        card->setMaximumWidth(420);
        card->setFrameShape(QFrame::StyledPanel);
        // The selector names the card itself, so the labels inside it do not get a border of their
        // own.
        card->setStyleSheet(u"#PortalFallbackCard { border: 1px solid %1; border-radius: 12px; }"_s.arg(
            AppColors::dividerFor(this).name(QColor::HexArgb)));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(0);
        auto* titleLabel = new QLabel(card);
        titleLabel->setObjectName(u"PortalFallbackTitle"_s);
        QFont font = titleLabel->font();
        font.setPixelSize(16);
        font.setWeight(QFont::DemiBold);
        titleLabel->setFont(font);
        const QString shown =
            title.isEmpty() ? pickText(u"Open Website"_s, u"打开网站"_s, u"開啟網站"_s) : title;
        // 388 is the maximum card width of 420 less the two side margins of 16. Change them
        // together; the tooltip keeps the full title.
        titleLabel->setText(QFontMetrics(font).elidedText(shown, Qt::ElideRight, 388));
        titleLabel->setToolTip(shown);
        column->addWidget(titleLabel);
        // A blank message adds neither a label nor its spacing.
        if (!message.trimmed().isEmpty()) {
            column->addSpacing(8);
            auto* messageLabel = new QLabel(message, card);
            messageLabel->setObjectName(u"PortalFallbackMessage"_s);
            QFont small = messageLabel->font();
            small.setPixelSize(13);
            messageLabel->setFont(small);
            messageLabel->setWordWrap(true);
            column->addWidget(messageLabel);
        }
        column->addSpacing(14);
        m_button = new QPushButton(pickText(u"Open Directly"_s, u"直接打开"_s, u"直接開啟"_s), card);
        m_button->setObjectName(u"PortalOpenDirectly"_s);
        m_button->setMinimumHeight(46);
        m_button->setIcon(openInNewIcon(18, AppColors::onPrimaryFor(this)));
        const QColor primary = AppColors::primaryFor(this);
        m_button->setStyleSheet(
            u"QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }"_s.arg(
                primary.name(), AppColors::onPrimaryFor(this).name()));
        connect(m_button, &QPushButton::clicked, this, [this] { _openPortal(); });
        column->addWidget(m_button);
        outer->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
        outer->addStretch(1);
    }

    // Trims, puts "https://" in front unless the address has an http or https scheme, and
    // opens it when it parses.
    void _openPortal() const {
        // Works from the address as it was given, since the constructor stores it untouched.
        // Public because CustomPortalContent::openDirectly triggers it as well as the button.
        QString address = m_address.trimmed();
        if (!address.startsWith(u"http://"_s) && !address.startsWith(u"https://"_s)) {
            address = u"https://"_s + address;
        }
        openInBrowser(address);
    }

private:
    QString m_address;
    QPushButton* m_button = nullptr;
};

// The embedded site: the web view (or a spinner before it is ready), the 2 px loading bar
// along the top and the open-in-browser button at the lower right; or the fallback card.
class PortalWebView : public QWidget {
public:
    // The constructor repeats the height 2 and the side 42 as plain numbers, so a change here has
    // to be made there too.
    static constexpr int kBarHeight = 2;
    static constexpr int kButtonSide = 42;
    static constexpr int kButtonMargin = 12;

    // Builds the widgets and the controller only. The web view itself is created in _initialize(),
    // which the first show starts.
    PortalWebView(const QString& title, const QString& address, bool desktop, QWidget* parent)
        : QWidget(parent), m_title(title), m_address(address), m_desktop(desktop) {
        setObjectName(u"PortalWebView"_s);
        m_controller = new WebViewController(this);
        // Holds everything but the card, so that one hide() or show() switches between the site
        // and the card.
        m_layers = new QWidget(this);
        m_layers->setObjectName(u"PortalLayers"_s);
        m_slot = new WebViewSlot(m_controller, m_layers);
        m_slot->setObjectName(u"PortalWebSlot"_s);
        m_spinner = spinner(m_layers);
        m_bar = new QProgressBar(m_layers);
        m_bar->setObjectName(u"PortalLoadingBar"_s);
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(2);
        m_open = new QToolButton(m_layers);
        m_open->setObjectName(u"PortalOpenInBrowser"_s);
        m_open->setMinimumSize(42, 42);
        m_open->setIcon(openInNewIcon(18, AppColors::primaryFor(this)));
        m_open->setIconSize(QSize(18, 18));
        m_open->setToolTip(openInBrowserText());
        m_open->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: 12px; }"_s.arg(
            AppColors::primaryWithOpacity(this, 0.16).name(QColor::HexArgb)));
        connect(m_open, &QToolButton::clicked, this, [this] { _openExternally(); });
        // Must come last: apply() and place() use the child widgets without checking for null.
        apply();
    }

    ~PortalWebView() override {
        // The controller disposes its view as it goes.
        disconnect(m_loadingConnection);
        disconnect(m_errorConnection);
    }

    // A new interface language: the texts change; the web view and what it shows stay.
    void retranslate() {
        m_open->setToolTip(openInBrowserText());
        // The text is worded anew from the stored kind, before the card below is rebuilt from it.
        if (m_failure) {
            m_state.errorText = failureText(*m_failure);
        }
        if (m_fallback) {
            // errorText is still set, so apply() builds the card again at once, now with texts in
            // the new language.
            delete m_fallback;
            m_fallback = nullptr;
            apply();
        }
    }

    const PortalViewState& state() const { return m_state; }
    WebViewController* controller() const { return m_controller; }
    const QString& address() const { return m_address; }
    bool showsFallback() const { return m_fallback != nullptr; }
    QString fallbackMessage() const { return m_fallback ? m_state.errorText.value_or(QString()) : QString(); }
    bool viewShown() const { return m_slot->isViewShown(); }
    PortalExternalFallback* fallback() const { return m_fallback; }

    // A rebuild with a new address: loaded in the same view once ready, else initialised.
    void setAddress(const QString& title, const QString& address) {
        m_title = title;
        if (CustomPortalPage::normalizeUrl(address) == CustomPortalPage::normalizeUrl(m_address)) {
            m_address = address;
            return;
        }
        m_address = address;
        // A ready view only gets the new address. Otherwise _initialize() runs; when a run is
        // already under way it returns at once, and that run uses m_address as it stands when its
        // load begins.
        if (m_state.ready) {
            fireAndForget(loadQuietly(address));
        } else {
            fireAndForget(_initialize());
        }
    }

    QCoro::Task<void> _initialize() {
        // Only one run at a time. Each way out below clears the flag again while the widget still
        // exists; a path that forgot to would block every later attempt.
        if (m_state.initializing) {
            co_return;
        }
        m_state.initializing = true;
        ++m_state.initializeRuns;
        // The widget may be deleted during any of the waits below. Once `self` is null not even
        // m_state may be touched.
        const QPointer<PortalWebView> self(this);
        // The web view exists and its signals are connected, so a further run only loads the
        // address again.
        if (m_state.initialized) {
            co_await _loadUrl(m_address, true);
            if (self) {
                m_state.initializing = false;
            }
            co_return;
        }
        const QString version = co_await WebViewController::runtimeVersion();
        if (!self) {
            co_return;
        }
        // An empty version is taken as no usable web view. `initialized` stays false, so a later
        // run goes through all the steps again.
        if (version.trimmed().isEmpty()) {
            setFailure(PortalFailure::noWebView);
            m_state.initializing = false;
            co_return;
        }
        // Needs the slot's place in the window, because the web view is placed by window
        // coordinates and not by a layout.
        const bool created = co_await m_controller->create(QString(), slotBounds());
        if (!self) {
            co_return;
        }
        if (!created) {
            fail();
            m_state.initializing = false;
            co_return;
        }
        // Set once the view exists and before anything is loaded, so a failed load does not make a
        // later run create a second view.
        m_state.initialized = true;
        m_controller->setBackgroundColor(Qt::white);
        disconnect(m_loadingConnection);
        disconnect(m_errorConnection);
        // These handlers only change the state and let apply() show it. The bar follows `loading`,
        // which can go on and off many times as the user moves through the site.
        m_loadingConnection = connect(m_controller, &WebViewController::loadStarted, this, [this] {
            m_state.loading = true;
            apply();
        });
        connect(m_controller, &WebViewController::loadFinished, this, [this] {
            m_state.loading = false;
            apply();
        });
        m_errorConnection = connect(m_controller, &WebViewController::loadError, this,
                                    [this](int code, const QString& description) {
                                        debugPrint(u"[Portal] Load error %1: "_s.arg(code) + description);
                                        fail();
                                    });
        const bool loaded = co_await _loadUrl(m_address, true);
        if (!self) {
            co_return;
        }
        // A load error may have arrived during the wait and set its text already. Only a refusal
        // that left no text gets the general failure.
        if (!loaded && !m_state.errorText) {
            fail();
        }
        m_state.initializing = false;
    }

    // Opens the configured address, not the page the user has since reached inside the view.
    void _openExternally() const { openInBrowser(CustomPortalPage::normalizeUrl(m_address)); }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Starting here and not in the constructor means that building the page alone starts no
        // web view. Hiding and showing the page again does not start it a second time.
        if (!m_shownOnce) {
            m_shownOnce = true;
            fireAndForget(_initialize());
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    // A move without a resize still shifts the slot within the window, and the native view has to
    // be told.
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        place();
    }

private:
    // Loads `address` after normalising it; false when the view refused it or it was empty.
    QCoro::Task<bool> _loadUrl(QString address, bool markReady) {
        // The address is taken by value because the coroutine can outlive the string its caller
        // passed.
        const QPointer<PortalWebView> self(this);
        const QString url = CustomPortalPage::normalizeUrl(address);
        if (url.isEmpty()) {
            setFailure(PortalFailure::noAddress);
            // True although nothing was loaded: the failure is already shown, so neither
            // _initialize() nor loadQuietly() reports another.
            co_return true;
        }
        // All of this comes before the wait. It takes down an old card and shows the loading bar,
        // and an error that arrives during the load is not wiped out afterwards.
        m_state.loading = true;
        m_state.errorText.reset();
        m_failure.reset();
        ++m_state.loads;
        apply();
        const bool accepted = co_await m_controller->loadUrl(url);
        if (!self) {
            co_return false;
        }
        // Accepted means that the view took the address, not that the page is there; the bar runs
        // on until loadFinished. A reload passes false for markReady because the view is ready by
        // then.
        if (accepted && markReady) {
            m_state.ready = true;
            apply();
        }
        co_return accepted;
    }

    // A reload after an address change: a failure only reaches the diagnostic sink.
    QCoro::Task<void> loadQuietly(QString address) {
        const bool accepted = co_await _loadUrl(std::move(address), false);
        if (!accepted) {
            debugPrint(u"[Portal] The new address was not loaded"_s);
        }
    }

    void fail() { setFailure(PortalFailure::pageFailed); }

    // Kind and text are set together here and cleared together in _loadUrl(), so one is present
    // exactly when the other is. apply() comes last because it reads the text.
    void setFailure(PortalFailure failure) {
        m_failure = failure;
        m_state.errorText = failureText(failure);
        m_state.loading = false;
        apply();
    }

    QRect slotBounds() const { return m_slot->boundsInWindow(); }

    // The children are placed by hand, without a layout. Runs after each resize, move and change
    // of state.
    void place() {
        const QRect area = rect();
        if (m_fallback) {
            m_fallback->setGeometry(area);
        }
        m_layers->setGeometry(area);
        m_spinner->setGeometry(m_layers->rect());
        m_bar->setGeometry(0, 0, area.width(), kBarHeight);
        // The size hint may be larger than 42 px with some styles; the larger of the two is used
        // in each direction.
        const QSize button = m_open->sizeHint().expandedTo(QSize(kButtonSide, kButtonSide));
        m_open->setGeometry(area.width() - kButtonMargin - button.width(),
                            area.height() - kButtonMargin - button.height(), button.width(), button.height());
        // The web view is a native child drawn above every widget of the window, so nothing can
        // lie over it: it keeps clear of the loading strip and of the button's corner row.
        const int bottom = kButtonMargin + button.height() + kButtonMargin;
        // With an area 600 px high and a button of 42, `bottom` is 66: the slot starts at 2, is
        // 532 high and ends 12 px above the button. qMax keeps the height from going negative in a
        // very low window.
        m_slot->setGeometry(0, kBarHeight, area.width(), qMax(0, area.height() - kBarHeight - bottom));
        m_open->raise();
        // After the geometry is set, so that the native view takes over the new bounds.
        m_slot->syncBounds();
    }

    // The one place that chooses between card and site. Change m_state first, then call this.
    void apply() {
        if (m_state.errorText) {
            // A card that is already there is kept, not built again.
            if (!m_fallback) {
                m_fallback =
                    new PortalExternalFallback(m_title, m_address, m_desktop, *m_state.errorText, this);
                m_fallback->setGeometry(rect());
            }
            m_fallback->show();
            m_fallback->raise();
            m_layers->hide();
            // Hiding the layers is not enough, since the native view is drawn above the window's
            // widgets and would cover the card.
            m_slot->setActive(false);
            return;
        }
        if (m_fallback) {
            delete m_fallback;
            m_fallback = nullptr;
        }
        m_layers->show();
        // `ready` is not taken back once set, so the spinner shows only before the first accepted
        // address; later loads show the bar alone.
        m_spinner->setVisible(!m_state.ready);
        m_bar->setVisible(m_state.loading);
        m_slot->setActive(m_state.ready);
        place();
    }

    QString m_title;
    QString m_address;
    bool m_desktop;
    PortalViewState m_state;
    WebViewController* m_controller = nullptr;
    QWidget* m_layers = nullptr;
    WebViewSlot* m_slot = nullptr;
    QWidget* m_spinner = nullptr;
    QProgressBar* m_bar = nullptr;
    QToolButton* m_open = nullptr;
    // Null whenever no card is up; showsFallback() relies on that.
    PortalExternalFallback* m_fallback = nullptr;
    QMetaObject::Connection m_loadingConnection;
    QMetaObject::Connection m_errorConnection;
    // The reason behind m_state.errorText, kept so that the text can be worded again in another
    // language.
    std::optional<PortalFailure> m_failure;
    bool m_shownOnce = false;
};

}  // namespace

QString CustomPortalPage::normalizeUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u"http://"_s) || trimmed.startsWith(u"https://"_s)) {
        return trimmed;
    }
    return u"https://"_s + trimmed;
}

CustomPortalPage::CustomPortalPage(ProviderContainer& container, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_embedded(embedded)
    , m_language(container.watch(languageProvider)) {
    setObjectName(u"CustomPortalPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(u"PortalTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setContentsMargins(16, 12, 16, 12);
    QFont font = m_title->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    layout->addWidget(m_title);
    // Holds one body at a time, so rebuild() can swap it without touching the title.
    m_bodyHost = new QWidget(this);
    m_bodyHost->setObjectName(u"PortalBody"_s);
    auto* bodyLayout = new QVBoxLayout(m_bodyHost);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bodyHost, 1);

    connect(&m_language.get(), &NotifierBase::stateChanged, this, [this] {
        // Only the texts change: the site's view keeps its web view and what the user opened
        // in it; the notice and the spinner hold nothing and are made anew.
        const QPointer<CustomPortalContent> site = content();
        // rebuild() keeps a spinner or notice that is already of the right kind, so it has to be
        // removed first to get new texts.
        if (!site) {
            delete m_current;
            m_current = nullptr;
        }
        rebuild();
        // rebuild() may have replaced or deleted the site, and the QPointer is null in the second
        // case. Only a site that survived needs its texts changed; a new one was built in the new
        // language.
        if (site && site == content()) {
            site->retranslate();
        }
    });
    // Follows each replacement of the settings: an invalidation disposes the notifier.
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        // The signal comes for every provider of the container, not just for the settings.
        if (provider != &systemSettingsProvider) {
            return;
        }
        // Queued, so the settings are read again only after the container is through with the
        // invalidation. With `this` as context the call is dropped if the page is deleted before
        // it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                attachSettings();
                rebuild();
            },
            Qt::QueuedConnection);
    });
    // Before rebuild(), which takes its state from m_settings.
    attachSettings();
    rebuild();
}

CustomPortalPage::~CustomPortalPage() = default;

void CustomPortalPage::attachSettings() {
    // Drops the link to the previous notifier, so that calling this again does not leave rebuild()
    // connected twice.
    disconnect(m_settingsConnection);
    m_settings = &m_container.read(systemSettingsProvider);
    m_settingsConnection =
        connect(m_settings.data(), &NotifierBase::stateChanged, this, &CustomPortalPage::rebuild);
}

QString CustomPortalPage::title() const {
    return m_title->text();
}

// Safe to call repeatedly: it compares the wanted body with the current one and replaces the
// widget only when the kind differs or there is none.
void CustomPortalPage::rebuild() {
    const AppLanguage language = m_language->state();
    const AppLocalizations texts(language);
    const SystemSettingsState state = m_settings ? m_settings->state() : SystemSettingsState{};
    QString title;
    if (state.settings) {
        title = state.settings->portalTitle(language);
    }
    // The heading falls back to the translated tab name. The site gets the title as it is,
    // possibly empty, and its card then uses a text of its own.
    m_title->setText(title.isEmpty() ? texts.get(u"tab_portal") : title);

    Body body = Body::loading;
    // Settings that are present win over an error, so a failure with settings still at hand does
    // not take the site away.
    if (state.settings) {
        body = state.settings->hasCustomPortal() ? Body::content : Body::unavailable;
    } else if (state.error) {
        body = Body::unavailable;
    }
    // The living site gets the new values instead of being replaced, which keeps its web view and
    // the user's place in it.
    if (body == Body::content && m_body == Body::content && m_current) {
        static_cast<CustomPortalContent*>(m_current.data())->setPortal(title, state.settings->portalUrl());
        return;
    }
    // The spinner and the notice depend on nothing but the language, so the same kind can stay.
    if (body == m_body && m_current && body != Body::content) {
        return;
    }
    delete m_current;
    m_current = nullptr;
    // Set along with m_current, because content() decides by m_body whether the cast is allowed.
    m_body = body;
    switch (body) {
        case Body::loading:
            m_current = spinner(m_bodyHost);
            break;
        case Body::unavailable:
            m_current = new PortalUnavailable(texts.get(u"portal_unavailable"),
                                              texts.get(u"portal_disabled_hint"), m_bodyHost);
            break;
        case Body::content:
            m_current = new CustomPortalContent(title, state.settings->portalUrl(), m_embedded, m_bodyHost);
            break;
    }
    m_bodyHost->layout()->addWidget(m_current);
    m_current->show();
}

CustomPortalContent* CustomPortalPage::content() const {
    // The current widget may be a spinner or a notice, and casting those would be wrong. Null can
    // also come back for the site kind when there is no widget.
    if (m_body != Body::content) {
        return nullptr;
    }
    return static_cast<CustomPortalContent*>(m_current.data());
}

CustomPortalContent::CustomPortalContent(const QString& title, const QString& address, bool desktop,
                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"CustomPortalContent"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The methods below cast m_view back to PortalWebView and rely on it being the object made
    // here.
    m_view = new PortalWebView(title, address, desktop, this);
    layout->addWidget(m_view);
}

CustomPortalContent::~CustomPortalContent() = default;

// Loads again only when the normalised address differs; a new title alone leaves the view as it
// is.
void CustomPortalContent::setPortal(const QString& title, const QString& address) {
    static_cast<PortalWebView*>(m_view)->setAddress(title, address);
}

void CustomPortalContent::retranslate() {
    static_cast<PortalWebView*>(m_view)->retranslate();
}

QString CustomPortalContent::address() const {
    return static_cast<PortalWebView*>(m_view)->address();
}

// A copy of the state at this moment; it does not follow later changes.
PortalViewState CustomPortalContent::viewState() const {
    return static_cast<PortalWebView*>(m_view)->state();
}

bool CustomPortalContent::showsFallback() const {
    return static_cast<PortalWebView*>(m_view)->showsFallback();
}

QString CustomPortalContent::fallbackMessage() const {
    return static_cast<PortalWebView*>(m_view)->fallbackMessage();
}

bool CustomPortalContent::webViewShown() const {
    return static_cast<PortalWebView*>(m_view)->viewShown();
}

// The controller stays owned by the inner view and goes with it, so callers must not delete it or
// keep it longer.
WebViewController* CustomPortalContent::webView() const {
    return static_cast<PortalWebView*>(m_view)->controller();
}

// Does not wait for the outcome. During a run it does nothing, and once the view exists it loads
// the address again.
void CustomPortalContent::initialize() {
    fireAndForget(static_cast<PortalWebView*>(m_view)->_initialize());
}

void CustomPortalContent::openExternally() const {
    static_cast<PortalWebView*>(m_view)->_openExternally();
}

void CustomPortalContent::openDirectly() const {
    // Without a card on show there is nothing to open, and the call has no effect.
    if (PortalExternalFallback* card = static_cast<PortalWebView*>(m_view)->fallback()) {
        card->_openPortal();
    }
}

}  // namespace zuvaro::app

#include "moc_custom_portal_page.cpp"
