#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>

#include <QCoroTask>

namespace zuvaro::app {

// The application's handle on one embedded web view of the "webview" plug-in. The view is a
// native child of the window, kept at the rectangle the application gives (window
// coordinates); its loading, progress, title and address come back as signals.
//
// Channel "webview": runtimeVersion, create {id, [url], x, y, width, height}, loadUrl {id, url},
// setBackgroundColor {id, color}, setBounds {id, x, y, width, height}, setVisible {id, visible},
// reload {id}, dispose {id}. Events on "webview/events", each with the view's "id":
// onLoadStarted, onProgress {progress 0..1}, onLoadFinished {ok}, onTitleChanged {title},
// onUrlChanged {url}, onLoadError {code, description}.
class WebViewController : public QObject {
    Q_OBJECT

public:
    static QString channelName();
    static QString eventsChannelName();

    explicit WebViewController(QObject* parent = nullptr);
    // Disposes the view.
    ~WebViewController() override;

    int id() const { return m_id; }
    bool isCreated() const { return m_created; }

    // The version of the web runtime the platform draws views with; empty when it has none.
    static QCoro::Task<QString> runtimeVersion();

    // Creates the view showing `url` (http or https; empty: a blank view) at `bounds`; false
    // when the platform has no web view or refused the address.
    QCoro::Task<bool> create(QString url, QRect bounds);
    // Loads `url` in the created view; false when it was refused (or there is no view).
    QCoro::Task<bool> loadUrl(QString url);
    void setBackgroundColor(const QColor& color);
    void setBounds(const QRect& bounds);
    void setVisible(bool visible);
    void reload();

    // Called with each event the plug-in sends for this view.
    void handleEvent(const QString& method, const QVariantMap& arguments);

Q_SIGNALS:
    void loadStarted();
    void progressChanged(double progress);
    void loadFinished(bool ok);
    void titleChanged(const QString& title);
    void urlChanged(const QString& url);
    void loadError(int code, const QString& description);

private:
    void send(const QString& method, QVariantMap arguments) const;

    int m_id;
    bool m_created = false;
    QRect m_bounds;
    bool m_visible = true;
};

}  // namespace zuvaro::app
