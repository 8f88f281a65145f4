// The contacts screen as the client shows it: the app root over the service double, with the
// language and theme mode read from the stored preferences at start, signed in as "demo", and
// the contacts entry of the home shell's rail clicked. The checks are on the grabbed window: the
// quick entries with their icons, the dividers in the theme's colour with their inset, the list's
// scroll bar as the chat list's, a name without a second line centred in its row, and the status
// colours; light and dark, and after a change of the theme mode. Pictures go to
// ZUVARO_SCREENSHOT_DIR (else screenshots/contacts beside the build's binaries).
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/features/contacts/pages/contacts_page.h"
#include "app/features/contacts/widgets/alphabet_index_bar.h"
#include "app/features/contacts/widgets/contact_rows.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

int colorDistance(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Whether every channel of `color` lies between those of `from` and `to` (antialiased lines
// blend the line's colour into the background).
bool blendsBetween(const QColor& color, const QColor& from, const QColor& to) {
    const auto within = [](int value, int a, int b) {
        return value >= qMin(a, b) - 2 && value <= qMax(a, b) + 2;
    };
    return within(color.red(), from.red(), to.red()) && within(color.green(), from.green(), to.green()) &&
           within(color.blue(), from.blue(), to.blue());
}

// The pixels of `area` that differ visibly from `background`, as their bounding box.
QRect inkBox(const QImage& image, const QRect& area, const QColor& background) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (colorDistance(image.pixelColor(x, y), background) > 60) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The pixel of `area` farthest from `background`: the full colour of the text drawn there.
QColor strongestInk(const QImage& image, const QRect& area, const QColor& background) {
    QColor strongest = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (colorDistance(pixel, background) > colorDistance(strongest, background)) {
                strongest = pixel;
            }
        }
    }
    return strongest;
}

QJsonObject demoContact(int id, const QString& name, const QJsonObject& extra = {}) {
    QJsonObject contact{
        {u"id"_s, QString::number(id)}, {u"uuid"_s, u"c-%1"_s.arg(id)}, {u"nickname"_s, name}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        contact.insert(it.key(), it.value());
    }
    return contact;
}

// Whether the scroll bar has line buttons (the arrows at its ends).
bool hasArrowButtons(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->value();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QStyle* style = bar->style();
    return !style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar)
                .isEmpty() ||
           !style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar).isEmpty();
}

ContactListItem* contactRow(const ContactsPage* page, const QString& id) {
    for (ContactListItem* row : page->findChildren<ContactListItem*>()) {
        if (row->contact().id == id) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace

class TstContactsInClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void contactsScreen_data();
    void contactsScreen();
    void followsAThemeChange();

private:
    // Boots the app root with the stored language and theme mode, signs in as "demo" and opens
    // the contacts entry of the rail; false when a step failed.
    bool openContacts(AppLanguage language, ThemeMode mode);
    QRect inRoot(const QWidget* widget) const;
    // The checks on the window's picture that hold in either theme.
    void checkLooks(Brightness brightness);

    std::unique_ptr<AppRootWorld> m_world;
    ContactsPage* m_page = nullptr;
};

void TstContactsInClient::initTestCase() {
    // What start-up sets from the engine's project: the assets beside the application.
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
}

void TstContactsInClient::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
}

void TstContactsInClient::cleanup() {
    m_page = nullptr;
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

bool TstContactsInClient::openContacts(AppLanguage language, ThemeMode mode) {
    const qint64 demo = m_world->addAccount(u"demo"_s, u"demo1234"_s);
    testing::FakeService& service = m_world->service();
    // Section A holds two rows, so a divider between them; Alice has no second line, Bob is
    // online, Carol has a bio; the rest fill the list past the window's height.
    testing::addFakeContact(service, demo, demoContact(101, u"Alice"_s));
    testing::addFakeContact(service, demo, demoContact(102, u"Andy"_s, {{u"bio"_s, u"Hiking"_s}}));
    testing::addFakeContact(service, demo, demoContact(103, u"Bob"_s, {{u"is_online"_s, true}}));
    testing::addFakeContact(service, demo, demoContact(104, u"Carol"_s, {{u"bio"_s, u"Weekend hiker"_s}}));
    testing::addFakeContact(service, demo, demoContact(105, u"张三"_s));
    for (int i = 0; i < 22; ++i) {
        testing::addFakeContact(service, demo, demoContact(200 + i, QString(QChar(u'D' + i)) + u"ennis"_s));
    }
    // As the user left them last time: the root's first build reads them.
    Preferences& preferences = *m_world->env.preferences;
    preferences.setString(LanguageNotifier::preferenceKey(), appLanguageCode(language));
    preferences.setString(ThemeModeNotifier::preferenceKey(), themeModeName(mode));

    ZuvaroApp& root = m_world->boot();
    root.resize(1200, 800);
    if (!m_world->signIn(u"demo"_s, u"demo1234"_s)) {
        return false;
    }
    router::Router& router = root.router();
    if (!m_world->advanceUntil([&router] { return router.location() == u"/home"_s; })) {
        qWarning() << "not at home:" << router.location();
        return false;
    }
    QWidget* rail = nullptr;
    if (!QTest::qWaitFor([&] { return (rail = root.findChild<QWidget*>(u"rail_contacts"_s)) != nullptr; },
                         5000)) {
        qWarning() << "no rail entry";
        return false;
    }
    QTest::mouseClick(rail, Qt::LeftButton, {}, rail->rect().center());
    return QTest::qWaitFor(
        [&] {
            m_page = root.findChild<ContactsPage*>();
            return m_page && m_page->isVisible() && contactRow(m_page, u"101"_s) &&
                   contactRow(m_page, u"104"_s);
        },
        5000);
}

QRect TstContactsInClient::inRoot(const QWidget* widget) const {
    return QRect(widget->mapTo(&m_world->root(), QPoint(0, 0)), widget->size());
}

void TstContactsInClient::checkLooks(Brightness brightness) {
    QCoreApplication::processEvents();
    const QImage shot = m_world->root().grab().toImage();
    const QColor background = AppColors::backgroundFor(brightness);
    const QColor divider = AppColors::dividerFor(brightness);

    // The quick entries: 54 high, the icon at the start, then the label.
    for (const QString& name : {u"GroupsEntry"_s, u"ChannelsEntry"_s}) {
        QWidget* tile = m_page->findChild<QWidget*>(name);
        QVERIFY2(tile, qPrintable(name));
        QCOMPARE(tile->height(), 54);
        const QRect area = inRoot(tile);
        const QRect icon(area.left() + 16, area.top() + 15, 24, 24);
        QVERIFY2(!inkBox(shot, icon, background).isEmpty(), qPrintable(name + u": no icon"_s));
        const QRect ink = inkBox(shot, area, background);
        QVERIFY2(ink.left() <= area.left() + 20 && ink.right() < area.center().x(),
                 qPrintable(name + u": ink at "_s + QString::number(ink.left() - area.left()) + u".."_s +
                            QString::number(ink.right() - area.left())));

        // Its divider: the theme's colour, starting below the label.
        const int y = area.bottom() + 1;
        QVERIFY2(colorDistance(shot.pixelColor(area.left() + 4, y), background) <= 6,
                 qPrintable(name + u": the divider is not inset"_s));
        const QColor line = shot.pixelColor(area.left() + 120, y);
        QVERIFY2(blendsBetween(line, background, divider) && line != background,
                 qPrintable(name + u": divider " + line.name()));
    }

    // Between the two rows of a section: the divider starts below the name.
    ContactListItem* alice = contactRow(m_page, u"101"_s);
    ContactListItem* andy = contactRow(m_page, u"102"_s);
    QVERIFY(alice && andy);
    const QRect aliceArea = inRoot(alice);
    QCOMPARE(inRoot(andy).top(), aliceArea.bottom() + 2);  // one divider row between them
    const int y = aliceArea.bottom() + 1;
    QVERIFY(colorDistance(shot.pixelColor(aliceArea.left() + 60, y), background) <= 6);
    const QColor line = shot.pixelColor(aliceArea.left() + 160, y);
    QVERIFY2(blendsBetween(line, background, divider) && line != background, qPrintable(line.name()));

    // A name without a second line sits in the middle of its row.
    auto* name = alice->findChild<ColoredNameWidget*>();
    QVERIFY(name);
    const int nameCentre = name->mapTo(alice, name->rect().center()).y();
    QVERIFY2(qAbs(nameCentre - alice->height() / 2) <= 2, qPrintable(QString::number(nameCentre)));
    const QColor nameInk = strongestInk(shot, inRoot(name), background);
    QVERIFY2(colorDistance(nameInk, AppColors::textPrimaryFor(brightness)) < 60, qPrintable(nameInk.name()));

    // Online: the green dot over the avatar's corner and a green status line; else the status
    // line in the secondary text colour.
    const auto statusInk = [&](const QString& id) {
        auto* status = contactRow(m_page, id)->findChild<QLabel*>(u"ContactStatus"_s);
        return status ? strongestInk(shot, inRoot(status), background) : background;
    };
    const QRect bobAvatar = inRoot(contactRow(m_page, u"103"_s)->avatar());
    const QColor dot = shot.pixelColor(bobAvatar.right() - 5, bobAvatar.bottom() - 5);
    QVERIFY2(dot.green() > dot.red() + 60 && dot.green() > dot.blue() + 30, qPrintable(dot.name()));
    const QColor online = statusInk(u"103"_s);
    QVERIFY2(online.green() > online.red() + 60 && online.green() > online.blue() + 30,
             qPrintable(online.name()));
    const QColor bio = statusInk(u"104"_s);
    QVERIFY2(colorDistance(bio, AppColors::textSecondaryFor(brightness)) < 60, qPrintable(bio.name()));

    // The list's scroll bar: thin and without arrow buttons, beside the index bar rather than
    // under it.
    QScrollBar* bar = m_page->list()->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->width() <= 8, qPrintable(QString::number(bar->width())));
    QVERIFY(!hasArrowButtons(bar));
    QVERIFY(!inRoot(m_page->indexBar()).intersects(inRoot(bar)));
}

void TstContactsInClient::contactsScreen_data() {
    testing::addScreenshotRows();
}

void TstContactsInClient::contactsScreen() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    QVERIFY(openContacts(language, dark ? ThemeMode::dark : ThemeMode::light));
    checkLooks(dark ? Brightness::dark : Brightness::light);
    const QString folder = testing::screenshotFolder(u"contacts"_s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(!testing::saveScreenshot(m_world->root(), folder, u"contacts_in_client_"_s + tag).isEmpty());

    // The chat list's scroll bar is the same one.
    const QSize contactsBar = m_page->list()->verticalScrollBar()->sizeHint();
    QWidget* chatsEntry = m_world->root().findChild<QWidget*>(u"rail_chats"_s);
    QVERIFY(chatsEntry);
    QTest::mouseClick(chatsEntry, Qt::LeftButton, {}, chatsEntry->rect().center());
    LazyListView* chatList = nullptr;
    QTRY_VERIFY((chatList = m_world->root().findChild<LazyListView*>(u"ChatList"_s)) != nullptr);
    QCOMPARE(chatList->verticalScrollBar()->sizeHint(), contactsBar);
    QVERIFY(!hasArrowButtons(chatList->verticalScrollBar()));
}

void TstContactsInClient::followsAThemeChange() {
    QVERIFY(openContacts(AppLanguage::zhCN, ThemeMode::light));
    m_world->container().read(themeModeProvider).setThemeMode(ThemeMode::dark);
    checkLooks(Brightness::dark);
    m_world->container().read(themeModeProvider).setThemeMode(ThemeMode::light);
    checkLooks(Brightness::light);
}

ZUVARO_TEST_MAIN(TstContactsInClient)
#include "tst_contacts_in_client.moc"
