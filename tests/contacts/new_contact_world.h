#pragma once

// A signed-in client of the service double for the add-contact screen's tests, on the virtual
// clock: three users (ann signed in, bob and cat to find), the router at "/home", and a script
// of the "geolocation" channel.

#include "app/features/contacts/pages/new_contact_page.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuvaro::app {
class PlainSnackBar;
class SearchResultTile;
}  // namespace zuvaro::app

// The geolocation channel as a test plays it.
struct LocationScript {
    bool enabled = true;
    QString permission = QStringLiteral("granted");
    QString requested = QStringLiteral("granted");
    bool answerPosition = true;
    double latitude = 31.2304;
    double longitude = 121.4737;
    QStringList calls;
};

// The base of the screen's test classes: their init() starts the world, cleanup() ends it.
class NewContactTestBase : public QObject {
public:
    static constexpr qint64 kAnn = 52001;
    static constexpr qint64 kBob = 52002;
    static constexpr qint64 kCat = 52003;

protected:
    bool startWorld();
    void stopWorld();

    std::unique_ptr<zuvaro::app::NewContactPage> makePage(bool embedded = false,
                                                          const std::optional<QString>& query = std::nullopt);
    bool settle(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(30));
    QList<zuvaro::testing::RecordedRequest> requests(const QString& path,
                                                     const QByteArray& method = {}) const;
    // Plays the geolocation channel by m_location.
    void installLocation();
    void type(zuvaro::app::NewContactPage& page, const QString& text);
    zuvaro::app::SearchResultTile* tile(zuvaro::app::NewContactPage& page, const QString& id);
    zuvaro::app::PlainSnackBar* bar(zuvaro::app::NewContactPage& page);

    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    LocationScript m_location;
};
