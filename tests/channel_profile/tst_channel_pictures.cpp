// Pictures of the channel screens for review, in English and simplified Chinese, light and dark:
// the channel profile as owner, subscriber and non-subscriber, its menu, the subscriber list, and
// the join requests page of a channel and of a group.
#include "app/features/profile/pages/subscriber_list_page.h"
#include "tests/channel_profile/channel_world.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Walks real pages through roles and variants and saves one picture for each state, repeated for
// every language and appearance row. The checks make sure that a page reached the wanted state and
// that its picture was saved; nothing compares pixels. Each block of pictures() owns its page, so
// that page is gone before the next chat is set up, and reads still under way have to be waited
// for before shoot() is called.
class ChannelPicturesTest : public testing::ChannelTestCase {
    Q_OBJECT

    void shoot(const QString& name) {
        // Let sheets finish opening and pictures settle.
        w().env().advanceUntil([] { return false; }, 600ms, 50ms);
        const QString folder = testing::screenshotFolder(u"channel_profile"_s);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The row tag ends the file name, so rows do not overwrite each other's pictures. A failed
        // check returns from shoot() alone: the row is marked as failed, but its remaining
        // pictures are still tried.
        QVERIFY(!testing::saveScreenshot(*w().window(), folder, name + u'_' + tag).isEmpty());
    }

private Q_SLOTS:
    void pictures_data() { testing::addScreenshotRows(); }
    void pictures() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const testing::ClientAppearance appearance(dark);
        AppLocalizations::setCurrentLanguage(language);
        // Done after the appearance is in place, so the window takes the palette the application
        // has for this row.
        w().window()->setPalette(QApplication::palette());
        {
            const qint64 id = addChannel(3, true, {}, 3);
            std::unique_ptr<ChannelProfilePage> page(openLoadedChannel(id));
            QVERIFY(page);
            shoot(u"channel_profile_owner"_s);
            page->_showMoreMenu();
            // The menu is already up while the number of pending requests may still be on its way;
            // the picture waits for it.
            QVERIFY(w().settle([&] { return !page->pendingCount()->isLoading(); }));
            shoot(u"channel_menu_owner"_s);
        }
        {
            const qint64 id = addChannel(1);
            std::unique_ptr<ChannelProfilePage> page(openLoadedChannel(id));
            QVERIFY(page);
            shoot(u"channel_profile_subscriber"_s);
        }
        {
            // Role 0 leaves the user outside the channel, and the emptied description shows the
            // page without one.
            const qint64 id = addChannel(0, false, {{u"description"_s, QString()}});
            std::unique_ptr<ChannelProfilePage> page(openLoadedChannel(id, std::nullopt));
            QVERIFY(page);
            shoot(u"channel_profile_non_subscriber"_s);
        }
        {
            const qint64 id = addChannel(2);
            std::unique_ptr<SubscriberListPage> page(
                new SubscriberListPage(w().container(), QString::number(id), {}, w().window()));
            page->resize(w().window()->size());
            page->show();
            QVERIFY(w().settle([&] { return page->view() == SubscriberListPage::View::list; }));
            shoot(u"subscriber_list"_s);
        }
        for (const auto variant : {JoinRequestsVariant::channel, JoinRequestsVariant::group}) {
            const bool channel = variant == JoinRequestsVariant::channel;
            // The chat is made to match the variant, with the same role, approval setting and
            // three pending requests, so the two pictures can be compared side by side.
            const qint64 id = channel ? addChannel(3, true, {}, 3) : w().addGroup(3, true, {}, 3);
            std::unique_ptr<JoinRequestsPage> page(
                new JoinRequestsPage(w().container(), QString::number(id), variant, {}, w().window()));
            page->resize(w().window()->size());
            page->show();
            QVERIFY(w().settle([&] { return page->view() == JoinRequestsPage::View::list; }));
            shoot(channel ? u"join_requests_channel"_s : u"join_requests_group"_s);
        }
    }
};

ZUVARO_TEST_MAIN(ChannelPicturesTest)
#include "tst_channel_pictures.moc"
