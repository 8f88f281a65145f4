// The rail's portal entry over the service double: the icon the settings name is fetched over
// HTTP and shown at 78 % while the entry is inactive; an address that does not load gives way to
// the drawn globe.
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/nav_rail.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/test_class_runner.h"

#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

class DesktopRailPortalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void portalIcon_data();
    void portalIcon();
};

void DesktopRailPortalTest::portalIcon_data() {
    QTest::addColumn<QString>("iconPath");
    QTest::addColumn<int>("answer");  // 200: the seeded picture; otherwise the status served
    QTest::addColumn<bool>("loads");
    QTest::newRow("served picture") << u"uploads/portal/icons/hub.png"_s << 200 << true;
    QTest::newRow("missing picture") << u"uploads/portal/icons/gone.png"_s << 404 << false;
    QTest::newRow("server error") << u"uploads/portal/icons/broken.png"_s << 500 << false;
}

void DesktopRailPortalTest::portalIcon() {
    QFETCH(QString, iconPath);
    QFETCH(int, answer);
    QFETCH(bool, loads);

    ShellWorld world;
    if (answer == 200) {
        // Seeded before the double starts answering, so the first fetch finds it.
        testing::seedFakeMediaPicture(world.env.service, iconPath, 64, 64, 0xE0443A);
    } else if (answer != 404) {
        testing::failFakeMedia(world.env.service, iconPath, answer);
    }
    // The settings name the icon by its upload path, as the server does.
    QVERIFY(world.start(QJsonObject{{u"custom_portal_enabled"_s, true},
                                    {u"custom_portal_url"_s, u"https://portal.example/"_s},
                                    {u"custom_portal_title"_s, u"Hub"_s},
                                    {u"custom_portal_icon_url"_s, QString(u"/"_s + iconPath)}}));
    const QString address = world.env.service.baseUrl().toString() + u"/media/"_s + iconPath;
    HomeDesktopPage& shell = world.shell();
    NavRailItem* portal = shell.portalItem();
    QTRY_VERIFY(portal->isVisibleTo(&shell));
    QTRY_VERIFY(portal->image());
    QCOMPARE(portal->image()->url(), address);

    const auto settled = CachedNetworkImage::Status(loads ? CachedNetworkImage::Status::loaded
                                                          : CachedNetworkImage::Status::failed);
    QTRY_COMPARE_WITH_TIMEOUT(portal->image()->status(), settled, 10000);
    if (loads) {
        QVERIFY(!portal->image()->pixmap().isNull());
        // The served colour reaches the screen.
        const QImage picture = portal->image()->pixmap().toImage();
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2).red(), 0xE0);
    } else {
        QVERIFY(!portal->image()->errorText().isEmpty());
        // The fall-back globe is drawn in the picture's place.
        const QImage drawn = portal->image()->grab().toImage();
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y)
            for (int x = 0; x < drawn.width() && !inked; ++x)
                inked = drawn.pixelColor(x, y).alpha() > 0;
        QVERIFY(inked);
    }

    QCOMPARE(portal->imageOpacity(), 0.78);
    shell.switchNavIndex(kNavPortal);
    QTRY_COMPARE(portal->imageOpacity(), 1.0);
}

ZUVARO_TEST_MAIN(DesktopRailPortalTest)
#include "tst_desktop_rail_portal.moc"
