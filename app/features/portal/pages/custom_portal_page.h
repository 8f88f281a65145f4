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

    // The embedded view's state; none while no content is shown.
    std::optional<PortalViewState> viewState() const;
    // The address the embedded view was given, as normalised; empty without content.
    QString contentAddress() const;
    // Whether the fallback card shows (in place of the web view).
    bool showsFallback() const;
    // Whether the web view itself is shown now.
    bool webViewShown() const;
    // Runs the embedded view's initialisation (as its first showing does).
    void initializeView();
    // The controller of the embedded view, while content is shown.
    WebViewController* webView() const;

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
