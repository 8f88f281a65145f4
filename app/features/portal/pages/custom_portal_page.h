#pragma once

#include "framework/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;

namespace zuvaro::app {

class LanguageNotifier;
class SystemSettingsNotifier;
class WebViewController;

// What the embedded portal view shows now (the view's own state), for the shell and tests.
struct PortalViewState {
    bool initialized = false;
    bool initializing = false;
    bool ready = false;
    bool loading = true;
    std::optional<QString> errorText;
    int initializeRuns = 0;  // how often `_initialize` got past its busy check
    int loads = 0;           // addresses handed to the view

    friend bool operator==(const PortalViewState&, const PortalViewState&) = default;
};

// The site of a configured portal: always the embedded form (the web view with its loading
// bar and open-in-browser button, or the fallback card), with its title, address and desktop
// flag. A rebuild with a new address loads it in the same view once that is ready, else starts
// the view's initialisation again.
class CustomPortalContent : public QWidget {
    Q_OBJECT

public:
    CustomPortalContent(const QString& title, const QString& address, bool desktop,
                        QWidget* parent = nullptr);
    ~CustomPortalContent() override;

    void setPortal(const QString& title, const QString& address);
    // Chooses its texts again by the language in force; the web view stays as it is.
    void retranslate();
    QString address() const;

    PortalViewState viewState() const;
    bool showsFallback() const;
    // The fallback card's message; empty without the card.
    QString fallbackMessage() const;
    bool webViewShown() const;
    WebViewController* webView() const;

    // What the view's first showing does.
    void initialize();
    // The open-in-browser button, and the fallback card's "Open Directly".
    void openExternally() const;
    void openDirectly() const;

private:
    QWidget* m_view;
};

// The portal: the one website the service's administrators configure, in a web view under a
// flat, centred title bar. While the settings load it shows a spinner; without a portal (or
// without the settings) a notice; with one, the site, or a card that opens it in the system
// browser when the web view is missing or the page fails. `embedded` is the shell's tab form.
class CustomPortalPage : public QWidget {
    Q_OBJECT

public:
    enum class Body { loading, unavailable, content };
    Q_ENUM(Body)

    CustomPortalPage(ProviderContainer& container, bool embedded, QWidget* parent = nullptr);
    ~CustomPortalPage() override;

    bool embedded() const { return m_embedded; }
    Body body() const { return m_body; }
    QString title() const;

    // The site's view while the settings configure a portal, else null.
    CustomPortalContent* content() const;

    // Trimmed; empty stays empty; "http://" and "https://" (case-sensitive) stay; anything
    // else gets "https://" in front.
    static QString normalizeUrl(const QString& address);

private:
    void attachSettings();
    void rebuild();

    ProviderContainer& m_container;
    bool m_embedded;
    Subscription<LanguageNotifier> m_language;
    QPointer<SystemSettingsNotifier> m_settings;
    QMetaObject::Connection m_settingsConnection;
    Body m_body = Body::loading;
    QLabel* m_title = nullptr;
    QWidget* m_bodyHost = nullptr;
    QPointer<QWidget> m_current;
};

}  // namespace zuvaro::app
