#pragma once

#include <QStringList>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace zuvaro::modules {

// The local scheme of the media pages: secure and local, so capture works in its pages.
inline constexpr const char* kMediaScheme = "zuvaro-media";

// What one media page reports, on the UI thread. Every text comes from the page as it is; the
// receiver scrubs it before it goes anywhere.
struct MediaPageEvents {
    // A message the page posted over its channel (JSON text).
    std::function<void(const QString& message)> message;
    // A console line of the page: level 0 info, 1 warning, 2 error.
    std::function<void(int level, const QString& text, int line, const QString& source)> console;
    // The page finished loading its document (false: it did not load).
    std::function<void(bool ok)> loadFinished;
    // The page's renderer ended; the page no longer runs.
    std::function<void(int status, int exitCode)> rendererEnded;
};

// The files the media scheme serves and how the media pages' network is closed.
struct MediaPageSetup {
    // The folder the scheme's files are read from (data/assets/rtc).
    std::function<QString()> assetDirectory;
    // Loopback only: refuse every request that is not to 127.0.0.1 or the media scheme.
    bool loopbackOnly = false;
};

// One hidden page of a media session. Deleting it closes the page and every view page it
// opened.
class MediaPage {
public:
    virtual ~MediaPage() = default;
    // Hands `message` (JSON text) to the page's bridge.
    virtual void post(const QString& message) = 0;
    // A widget showing the next page that this page opens with window.open, a child of `parent`;
    // views are matched to opened pages in the order they were asked for.
    virtual QWidget* createViewWidget(QWidget* parent) = 0;
    // The renderer process of the page (0 while none runs).
    virtual qint64 rendererPid() const = 0;
};

// The media pages on Qt WebEngine: the module "rtc_page" (engine/module_loader.h), loaded by the
// media layer when its first session starts. It registers the media scheme when it loads, before
// it makes any web-engine object.
class RtcPageModule {
public:
    virtual ~RtcPageModule() = default;

    // Fixes the served files and the network rule; the first call wins (the profile is made
    // once). Extra file names (tests' own scripts) join the served list.
    virtual void setUp(MediaPageSetup setup, const QStringList& extraFiles) = 0;
    // A new page loading "zuvaro-media://rtc/media_page.html?<query>", reporting to `events` for
    // as long as it lives.
    virtual MediaPage* createPage(const QString& query, MediaPageEvents events) = 0;
    // Chromium's version ("102.0.5005.177").
    virtual QString chromiumVersion() const = 0;
};

}  // namespace zuvaro::modules

#define ZUVARO_RTC_PAGE_MODULE_IID "org.zuvaro.RtcPageModule/1"
Q_DECLARE_INTERFACE(zuvaro::modules::RtcPageModule, ZUVARO_RTC_PAGE_MODULE_IID)
