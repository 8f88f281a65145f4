// Pictures of the meeting screen for review, in English and simplified Chinese, light and dark:
// a joined host's screen wide and narrow, a member's view of a video meeting with the grid on
// its second page (another client's camera among the tiles), and the invite sheet.
#include "app/core/i18n/app_localizations.h"
#include "app/core/router/app_router.h"
#include "app/features/meeting/pages/meeting_page.h"
#include "app/features/meeting/services/meeting_page_controller.h"
#include "app/features/meeting/widgets/meeting_invite_sheet.h"
#include "app/features/meeting/widgets/meeting_video_grid.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/meeting/meeting_world.h"
#include "tests/support/fake_rtc.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zuvaro::app::AppLanguage;
using zuvaro::app::MeetingPage;
using zuvaro::testing::FakeRtcPeer;

// What the pictures share: the world, the window and the screen opened joined.
class MeetingPicturesCase : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<MeetingWorld> m_world;
    std::unique_ptr<QWidget> m_window;

    // The screen in a window of `size`, pushed on the router, joined to its media.
    MeetingPage* openJoined(const QString& id, QSize size) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        zuvaro::router::Page entry;
        entry.view = [](const zuvaro::router::RouterState&) -> QWidget* { return nullptr; };
        m_world->container().read(zuvaro::app::appRouterProvider).pushPage(u"/meeting"_s, entry);
        auto* page = new MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, m_window.get());
        page->resize(size);
        m_window->show();
        const bool joined = m_world->settle([&] {
            m_world->advance(100ms);
            return !page->controller().isLoading() && page->controller().isRtcJoined() &&
                   page->buildCount() > 0;
        });
        return joined ? page : nullptr;
    }
    // Lets the last rebuild and the dots' animation finish.
    void settleScreen() {
        for (int i = 0; i < 5; ++i)
            m_world->advance(100ms);
        QCoreApplication::processEvents();
    }
    void shoot(const QString& name) {
        const QString folder = zuvaro::testing::screenshotFolder(u"meeting"_s);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(!zuvaro::testing::saveScreenshot(*m_window, folder, name + u'_' + tag).isEmpty());
    }

private Q_SLOTS:
    void init() {
        m_world = std::make_unique<MeetingWorld>();
        QVERIFY(m_world->start());
    }
    void cleanup() {
        m_window.reset();
        m_world.reset();
        zuvaro::app::AppLocalizations::setCurrentLanguage(AppLanguage::en);
    }
};

// The joined host's screen, wide and narrow.
class MeetingHostPicturesTest : public MeetingPicturesCase {
    Q_OBJECT

private Q_SLOTS:
    // Ann hosts a video meeting with Bo joined and Cy invited, wide and narrow.
    void hostScreen_data() { zuvaro::testing::addScreenshotRows(); }
    void hostScreen() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const zuvaro::testing::ClientAppearance appearance(dark);
        zuvaro::app::AppLocalizations::setCurrentLanguage(language);
        const QString id =
            m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo, MeetingWorld::kCy});
        QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
        for (const auto& [name, size] :
             {std::pair{u"host_wide"_s, QSize(1280, 900)}, std::pair{u"host_narrow"_s, QSize(760, 1100)}}) {
            MeetingPage* page = openJoined(id, size);
            QVERIFY(page);
            settleScreen();
            shoot(name);
            m_window.reset();
            m_world->advance(1s);
        }
    }
};

// A member's grid on its second page.
class MeetingMemberPicturesTest : public MeetingPicturesCase {
    Q_OBJECT

private Q_SLOTS:
    // Bo hosts; Ann has joined. Bo's own client and eight guests are in the media, so the grid
    // of two columns has two pages; it shows the second, with Bo's camera among its tiles.
    void memberGridSecondPage_data() { zuvaro::testing::addScreenshotRows(); }
    void memberGridSecondPage() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const zuvaro::testing::ClientAppearance appearance(dark);
        zuvaro::app::AppLocalizations::setCurrentLanguage(language);
        const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
        QCOMPARE(m_world->joinAs(MeetingWorld::kAnn, id).code(), 0);
        QVERIFY(m_world->startBo());
        std::unique_ptr<zuvaro::app::MeetingPageController> bo = m_world->openAsBo(id);
        MeetingPage* page = openJoined(id, QSize(800, 1300));
        QVERIFY(page);
        const QString space = page->controller().rtcChannelName();
        std::vector<std::unique_ptr<FakeRtcPeer>> guests;
        for (int i = 1; i <= 8; ++i) {
            // Identities before Bo's, so his tile falls on the second page.
            guests.push_back(std::make_unique<FakeRtcPeer>(m_world->rtc, FakeRtcPeer::Form::room, space,
                                                           900 + i, u"3000%1"_s.arg(i)));
            guests.back()->run(FakeRtcPeer::Step::join);
            if (i != 7)
                guests.back()->run(FakeRtcPeer::Step::publishVideo);
        }
        QVERIFY(m_world->settle([&] {
            m_world->advance(100ms);
            return bo->isRtcJoined() && page->videoGrid() && page->videoGrid()->pageCount() == 2 &&
                   page->content()->findChild<QWidget*>(u"meeting_tile_identity_"_s +
                                                        QString::number(MeetingWorld::kBo));
        }));
        page->videoGrid()->settleOn(1);
        settleScreen();
        // The grid in view.
        if (auto* scroll = page->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(page->videoGrid(), 0, 40);
        QCoreApplication::processEvents();
        shoot(u"member_grid_page2"_s);
        m_window.reset();
        bo.reset();
        m_world->advance(1s);
    }
};

// The invite sheet.
class MeetingInvitePicturesTest : public MeetingPicturesCase {
    Q_OBJECT

private Q_SLOTS:
    // The invite sheet with one member chosen.
    void inviteSheet_data() { zuvaro::testing::addScreenshotRows(); }
    void inviteSheet() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const zuvaro::testing::ClientAppearance appearance(dark);
        zuvaro::app::AppLocalizations::setCurrentLanguage(language);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {});
        MeetingPage* page = openJoined(id, QSize(1000, 800));
        QVERIFY(page);
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY(m_world->settle([&] {
            m_world->advance(100ms);
            return page->inviteSheet() != nullptr;
        }));
        page->inviteSheet()->toggle(QString::number(MeetingWorld::kCy));
        settleScreen();
        shoot(u"invite_sheet"_s);
        m_window.reset();
        m_world->advance(1s);
    }
};

ZUVARO_TEST_MAIN(MeetingHostPicturesTest)
ZUVARO_TEST_MAIN(MeetingMemberPicturesTest)
ZUVARO_TEST_MAIN(MeetingInvitePicturesTest)
#include "tst_meeting_pictures.moc"
