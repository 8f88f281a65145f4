// A theme change while a screen of the home shell is open: the assembled client (the root view,
// which follows the theme mode, its router and the home shell) over the demo account of the
// service double. Each screen is opened in one theme, the mode is switched through the holder
// the root follows, and the screen must then look as one built afresh in the new theme.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/keyed_view.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "tests/app_root/app_root_world.h"
#include "tests/app_root/widget_deletions.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_moment_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/text_room.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// Where a screen opens: the right-hand panel, the sidebar's tab, or a page pushed over the shell.
enum class Place { panel, sidebar, route };

struct ThemeScreen {
    const char* name;
    Place place;
    app::DesktopPanelType panel = app::DesktopPanelType::none;
    int nav = app::kNavChats;
    QString route;
};

ThemeScreen panelScreen(const char* name, app::DesktopPanelType panel) {
    return ThemeScreen{name, Place::panel, panel, app::kNavChats, QString()};
}

ThemeScreen sidebarScreen(const char* name, int nav) {
    return ThemeScreen{name, Place::sidebar, app::DesktopPanelType::none, nav, QString()};
}

ThemeScreen routeScreen(const char* name, const QString& route) {
    return ThemeScreen{name, Place::route, app::DesktopPanelType::none, app::kNavChats, route};
}

// The share of pixels of two pictures of one size whose colours differ by more than a small
// amount in some channel (antialiasing and a caret blink stay under it).
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            if (qAbs(qRed(l[x]) - qRed(r[x])) > 24 || qAbs(qGreen(l[x]) - qGreen(r[x])) > 24 ||
                qAbs(qBlue(l[x]) - qBlue(r[x])) > 24)
                ++differing;
        }
    }
    return double(differing) / double(qint64(left.width()) * left.height());
}

// Where a screen stands for its user: the field with the keys and its caret, and how far each of
// its lists is scrolled. Parts are told by their class and name, and by their order among those
// alike, so that a screen built again finds its own.
struct FollowedPlace {
    QString focused;  // class#name:ordinal of the field with the keys, empty for none
    QString text;
    int caret = -1;
    QList<std::pair<QString, int>> scrolled;  // class#name:ordinal, the bar's value
};

QString followedPartKey(const QWidget* part, const QList<QWidget*>& alike) {
    int ordinal = 0;
    for (const QWidget* other : alike) {
        if (other == part)
            break;
        if (other->metaObject() == part->metaObject() && other->objectName() == part->objectName())
            ++ordinal;
    }
    return QString::fromLatin1(part->metaObject()->className()) + u'#' + part->objectName() + u':' +
           QString::number(ordinal);
}

QList<QWidget*> followedParts(QWidget* screen) {
    QList<QWidget*> parts;
    for (QWidget* part : screen->findChildren<QWidget*>()) {
        if (part->isVisible())
            parts.append(part);
    }
    return parts;
}

FollowedPlace followedPlaceOf(QWidget* screen) {
    FollowedPlace place;
    const QList<QWidget*> parts = followedParts(screen);
    QWidget* focus = screen->window()->focusWidget();
    if (focus && parts.contains(focus)) {
        place.focused = followedPartKey(focus, parts);
        if (auto* line = qobject_cast<QLineEdit*>(focus)) {
            place.text = line->text();
            place.caret = line->cursorPosition();
        } else if (auto* edit = qobject_cast<QTextEdit*>(focus)) {
            place.text = edit->toPlainText();
            place.caret = edit->textCursor().position();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
            place.text = plain->toPlainText();
            place.caret = plain->textCursor().position();
        }
    }
    for (QWidget* part : parts) {
        auto* area = qobject_cast<QAbstractScrollArea*>(part);
        if (area && area->verticalScrollBar()->maximum() > 0)
            place.scrolled.append({followedPartKey(area, parts), area->verticalScrollBar()->value()});
    }
    return place;
}

QString describeFollowedPlace(const FollowedPlace& place) {
    QStringList lists;
    for (const auto& [key, value] : place.scrolled)
        lists << key + u'=' + QString::number(value);
    return u"keys: %1 \"%2\" caret %3; lists: %4"_s
        .arg(place.focused.isEmpty() ? u"none"_s : place.focused, place.text)
        .arg(place.caret)
        .arg(lists.join(u", "_s));
}

// Counts the language change events a widget receives.
class LanguageChangeCounter : public QObject {
public:
    explicit LanguageChangeCounter(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

class RootThemeFollowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void openScreenFollowsThemeChange_data();
    void openScreenFollowsThemeChange();
    void openScreenKeepsItsWidgetsThroughALanguageChange_data();
    void openScreenKeepsItsWidgetsThroughALanguageChange();
    void openScreenKeepsScrollFocusAndCaret_data();
    void openScreenKeepsScrollFocusAndCaret();
    void shellDividersFollowThemeChange_data();
    void shellDividersFollowThemeChange();
    void singleLineFieldsHoldTheirText_data();
    void singleLineFieldsHoldTheirText();
    void profilePanelLabelsReadWhole_data();
    void profilePanelLabelsReadWhole();

private:
    const QList<ThemeScreen>& screens() const;
    const QStringList& themedScreens() const;
    app::HomeDesktopPage* home() const;
    QWidget* open(const ThemeScreen& screen);
    void close(const ThemeScreen& screen);
    void settle();
    void setMode(app::ThemeMode mode);

    std::unique_ptr<AppRootWorld> m_world;
    testing::DemoAccount m_demo;
};

void RootThemeFollowTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
    m_world->boot();
    m_world->root().resize(1280, 820);
    m_world->root().onFirstFrame();
    QVERIFY(m_world->signIn(u"demo"_s, u"demo1234"_s));
    router::Router& router = m_world->root().router();
    QVERIFY(m_world->advanceUntil([&] { return router.location() == u"/home"_s && home(); }, 20s));
    // Pages pushed over the shell show at once, so that a picture never catches a slide.
    for (router::RouterView* view : m_world->root().findChildren<router::RouterView*>())
        view->setAnimationsEnabled(false);
}

void RootThemeFollowTest::cleanup() {
    m_world.reset();
}

// Every screen of the shell.
const QList<ThemeScreen>& RootThemeFollowTest::screens() const {
    using T = app::DesktopPanelType;
    static const QList<ThemeScreen> list{
        panelScreen("help centre", T::settingsFaq),
        panelScreen("settings profile", T::settingsProfile),
        panelScreen("notification settings", T::settingsNotification),
        panelScreen("privacy settings", T::settingsPrivacy),
        panelScreen("data and storage", T::settingsDataStorage),
        panelScreen("chat settings", T::settingsChatSettings),
        panelScreen("devices", T::settingsDevices),
        panelScreen("stickers", T::settingsStickers),
        panelScreen("about", T::settingsAbout),
        panelScreen("user profile", T::user),
        panelScreen("group profile", T::group),
        panelScreen("channel profile", T::channel),
        panelScreen("group editor", T::groupEdit),
        panelScreen("channel editor", T::channelEdit),
        panelScreen("global search", T::search),
        panelScreen("user search", T::searchUsers),
        panelScreen("moment publish", T::momentPublish),
        panelScreen("moment notifications", T::momentNotifications),
        panelScreen("moment search", T::momentSearch),
        sidebarScreen("chats", app::kNavChats),
        sidebarScreen("contacts", app::kNavContacts),
        sidebarScreen("discover", app::kNavDiscover),
        sidebarScreen("moments", app::kNavMoments),
        sidebarScreen("settings", app::kNavSettings),
        routeScreen("wallet", u"/wallet"_s),
        routeScreen("vip", u"/vip"_s),
        routeScreen("vip orders", u"/vip/orders"_s),
    };
    return list;
}

// The screens that follow a theme change in place, by name.
const QStringList& RootThemeFollowTest::themedScreens() const {
    static const QStringList names{
        u"help centre"_s,
        u"notification settings"_s,
        u"privacy settings"_s,
        u"data and storage"_s,
        u"chat settings"_s,
        u"devices"_s,
        u"about"_s,
        u"user profile"_s,
        u"group profile"_s,
        u"group editor"_s,
        u"channel editor"_s,
        u"channel profile"_s,
        u"global search"_s,
        u"user search"_s,
        u"contacts"_s,
        u"moments"_s,
        u"settings"_s,
        u"wallet"_s,
        u"vip"_s,
        u"vip orders"_s,
        u"moment notifications"_s,
        u"moment search"_s,
        u"discover"_s,
        u"moment publish"_s,
        u"settings profile"_s,
        u"stickers"_s,
    };
    return names;
}

app::HomeDesktopPage* RootThemeFollowTest::home() const {
    for (app::HomeDesktopPage* page : m_world->root().findChildren<app::HomeDesktopPage*>()) {
        if (page->isVisible())
            return page;
    }
    return nullptr;
}

void RootThemeFollowTest::settle() {
    m_world->advanceUntil([] { return false; }, 1500ms);
    // Loads on other threads answer on their own time: give them a moment, then let what they
    // started run out.
    QTest::qWait(150);
    m_world->advanceUntil([] { return false; }, 500ms);
}

void RootThemeFollowTest::setMode(app::ThemeMode mode) {
    m_world->container().read(app::themeModeProvider).setThemeMode(mode);
    settle();
}

QWidget* RootThemeFollowTest::open(const ThemeScreen& screen) {
    ProviderContainer& container = m_world->container();
    QWidget* shown = nullptr;
    switch (screen.place) {
        case Place::panel: {
            QString id = u"panel"_s;
            if (screen.panel == app::DesktopPanelType::group ||
                screen.panel == app::DesktopPanelType::groupEdit)
                id = QString::number(m_demo.hikersChat);
            else if (screen.panel == app::DesktopPanelType::channel ||
                     screen.panel == app::DesktopPanelType::channelEdit)
                id = QString::number(m_demo.announcementChannel);
            else if (screen.panel == app::DesktopPanelType::user)
                id = QString::number(m_demo.lina);
            container.read(app::desktopProfileProvider).set(app::makeDesktopProfileInfo(screen.panel, id));
            settle();
            shown = home()->panelHost();
            break;
        }
        case Place::sidebar:
            container.read(app::desktopNavIndexProvider).set(screen.nav);
            settle();
            shown = home()->sidebar();
            break;
        case Place::route:
            m_world->root().router().push(screen.route);
            settle();
            // The whole window: the page covers the shell.
            shown = m_world->root().router().location() == screen.route ? &m_world->root() : nullptr;
            break;
    }
    return shown;
}

void RootThemeFollowTest::close(const ThemeScreen& screen) {
    ProviderContainer& container = m_world->container();
    switch (screen.place) {
        case Place::panel:
            container.read(app::desktopProfileProvider).set(app::noDesktopPanel());
            break;
        case Place::sidebar:
            container.read(app::desktopNavIndexProvider)
                .set(screen.nav == app::kNavChats ? app::kNavContacts : app::kNavChats);
            break;
        case Place::route:
            m_world->root().router().pop();
            break;
    }
    settle();
}

void RootThemeFollowTest::openScreenFollowsThemeChange_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("toDark");
    for (int i = 0; i < screens().size(); ++i) {
        if (!themedScreens().contains(QString::fromLatin1(screens()[i].name)) &&
            qEnvironmentVariableIsEmpty("ALLTHEME"))
            continue;
        QTest::addRow("%s, light to dark", screens()[i].name) << i << true;
        QTest::addRow("%s, dark to light", screens()[i].name) << i << false;
    }
}

void RootThemeFollowTest::openScreenFollowsThemeChange() {
    QFETCH(int, screen);
    QFETCH(bool, toDark);
    const ThemeScreen& target = screens()[screen];
    setMode(toDark ? app::ThemeMode::light : app::ThemeMode::dark);
    QWidget* shown = open(target);
    QVERIFY(shown);
    // A screen that rebuilds in the new theme does so once the change has reached every widget.
    const QStringList deleted = testing::widgetsDeletedDuring([&] {
        m_world->container()
            .read(app::themeModeProvider)
            .setThemeMode(toDark ? app::ThemeMode::dark : app::ThemeMode::light);
    });
    QVERIFY2(deleted.isEmpty(), qPrintable(deleted.join(u"; "_s)));
    settle();
    const QImage followed = shown->grab().toImage();

    close(target);
    QWidget* fresh = open(target);
    QVERIFY(fresh);
    const QImage built = fresh->grab().toImage();
    QCOMPARE(followed.size(), built.size());
    const double share = differingShare(followed, built);
    if (share > 0.002) {
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"../test-theme"_s);
        QDir().mkpath(folder);
        const QString base = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
        // Side by side: the screen that followed, the one built afresh, and where they differ.
        QImage sheet(followed.width() * 3, followed.height(), QImage::Format_RGB32);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, followed);
        painter.drawImage(followed.width(), 0, built);
        painter.end();
        for (int y = 0; y < followed.height(); ++y) {
            for (int x = 0; x < followed.width(); ++x) {
                const QRgb l = followed.pixel(x, y);
                const QRgb r = built.pixel(x, y);
                const bool differs = qAbs(qRed(l) - qRed(r)) > 24 || qAbs(qGreen(l) - qGreen(r)) > 24 ||
                                     qAbs(qBlue(l) - qBlue(r)) > 24;
                sheet.setPixel(2 * followed.width() + x, y,
                               differs ? qRgb(255, 0, 0) : qGray(r) / 3 * 0x010101);
            }
        }
        sheet.save(QDir(folder).filePath(base + u".png"_s));
    }
    QVERIFY2(share <= 0.002, qPrintable(u"%1 % of the screen differs from one built in the new theme"_s.arg(
                                 share * 100, 0, 'f', 2)));
}

void RootThemeFollowTest::openScreenKeepsItsWidgetsThroughALanguageChange_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<app::AppLanguage>("from");
    QTest::addColumn<app::AppLanguage>("to");
    for (int i = 0; i < screens().size(); ++i) {
        QTest::addRow("%s, zh to en", screens()[i].name)
            << i << app::AppLanguage::zhCN << app::AppLanguage::en;
        QTest::addRow("%s, en to zh", screens()[i].name)
            << i << app::AppLanguage::en << app::AppLanguage::zhCN;
    }
}

// A new language reaches the widgets as Qt's own walk of its change event, each window's children
// in turn: a screen open then deletes nothing while that walk goes on.
void RootThemeFollowTest::openScreenKeepsItsWidgetsThroughALanguageChange() {
    QFETCH(int, screen);
    QFETCH(app::AppLanguage, from);
    QFETCH(app::AppLanguage, to);
    m_world->container().read(app::languageProvider).setLanguage(from);
    settle();
    QWidget* shown = open(screens()[screen]);
    QVERIFY(shown);
    const QPointer<LanguageChangeCounter> heard = new LanguageChangeCounter(shown);
    m_world->container().read(app::languageProvider).setLanguage(to);
    const QStringList deleted = testing::widgetsDeletedDuring(
        [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); });
    QVERIFY2(deleted.isEmpty(), qPrintable(deleted.join(u"; "_s)));
    QVERIFY(heard && heard->count > 0);
    delete heard.data();
}

void RootThemeFollowTest::openScreenKeepsScrollFocusAndCaret_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("toDark");
    QTest::addColumn<app::AppLanguage>("language");
    for (int i = 0; i < screens().size(); ++i) {
        if (!themedScreens().contains(QString::fromLatin1(screens()[i].name)))
            continue;
        QTest::addRow("%s, light to dark, zh", screens()[i].name) << i << true << app::AppLanguage::zhCN;
        QTest::addRow("%s, dark to light, en", screens()[i].name) << i << false << app::AppLanguage::en;
    }
}

// A screen that follows a theme change keeps where its user stands: the field with the keys,
// its text and caret, and how far each list is scrolled.
void RootThemeFollowTest::openScreenKeepsScrollFocusAndCaret() {
    QFETCH(int, screen);
    QFETCH(bool, toDark);
    QFETCH(app::AppLanguage, language);
    // Enough of the user's own moments for the notifications' and the feed's lists to scroll.
    for (int i = 0; i < 14; ++i)
        testing::addFakeMoment(m_world->service(), m_demo.demo,
                               QJsonObject{{u"content"_s, u"Moment %1 of a long list"_s.arg(i)}});
    m_world->container().read(app::languageProvider).setLanguage(language);
    setMode(toDark ? app::ThemeMode::light : app::ThemeMode::dark);
    QWidget* shown = open(screens()[screen]);
    QVERIFY(shown);
    // The first field that takes typing gets the keys, with its caret inside its text.
    for (QWidget* part : followedParts(shown)) {
        auto* line = qobject_cast<QLineEdit*>(part);
        auto* edit = qobject_cast<QTextEdit*>(part);
        auto* plain = qobject_cast<QPlainTextEdit*>(part);
        if ((!line || line->isReadOnly()) && (!edit || edit->isReadOnly()) && (!plain || plain->isReadOnly()))
            continue;
        if (!part->isEnabled())
            continue;
        part->setFocus(Qt::OtherFocusReason);
        if (line) {
            if (line->text().size() < 4)
                line->setText(line->text() + u"Zuvaro"_s);
            line->setCursorPosition(2);
        } else if (edit) {
            if (edit->toPlainText().size() < 4)
                edit->setPlainText(edit->toPlainText() + u"Zuvaro"_s);
            QTextCursor caret = edit->textCursor();
            caret.setPosition(2);
            edit->setTextCursor(caret);
        } else {
            if (plain->toPlainText().size() < 4)
                plain->setPlainText(plain->toPlainText() + u"Zuvaro"_s);
            QTextCursor caret = plain->textCursor();
            caret.setPosition(2);
            plain->setTextCursor(caret);
        }
        break;
    }
    settle();
    for (QWidget* part : followedParts(shown)) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(part);
            area && area->verticalScrollBar()->maximum() > 0)
            area->verticalScrollBar()->setValue(qMax(1, area->verticalScrollBar()->maximum() / 2));
    }
    const FollowedPlace before = followedPlaceOf(shown);
    setMode(toDark ? app::ThemeMode::dark : app::ThemeMode::light);
    const FollowedPlace after = followedPlaceOf(shown);
    const QString report =
        u"before: %1; after: %2"_s.arg(describeFollowedPlace(before), describeFollowedPlace(after));
    QVERIFY2(after.focused == before.focused && after.text == before.text && after.caret == before.caret,
             qPrintable(report));
    QVERIFY2(after.scrolled == before.scrolled, qPrintable(report));
}

void RootThemeFollowTest::shellDividersFollowThemeChange_data() {
    QTest::addColumn<bool>("toDark");
    QTest::addRow("light to dark") << true;
    QTest::addRow("dark to light") << false;
}

// The lines beside the sidebar and between a conversation and its panel take the new theme's
// divider colour.
void RootThemeFollowTest::shellDividersFollowThemeChange() {
    QFETCH(bool, toDark);
    setMode(toDark ? app::ThemeMode::light : app::ThemeMode::dark);
    // A conversation with its panel beside it: both lines shown.
    m_world->container()
        .read(app::desktopProfileProvider)
        .set(app::makeDesktopProfileInfo(app::DesktopPanelType::group, QString::number(m_demo.hikersChat)));
    settle();
    setMode(toDark ? app::ThemeMode::dark : app::ThemeMode::light);
    const QColor wanted = app::AppColors::dividerFor(toDark ? app::Brightness::dark : app::Brightness::light);
    for (const QString& name : {u"home_sidebar_divider"_s, u"home_panel_divider"_s}) {
        auto* line = home()->findChild<QWidget*>(name);
        QVERIFY2(line, qPrintable(name));
        QCOMPARE(line->palette().color(QPalette::Window).name(), wanted.name());
    }
}

void RootThemeFollowTest::singleLineFieldsHoldTheirText_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<app::AppLanguage>("language");
    for (int i = 0; i < screens().size(); ++i) {
        QTest::addRow("%s, en", screens()[i].name) << i << app::AppLanguage::en;
        QTest::addRow("%s, zh", screens()[i].name) << i << app::AppLanguage::zhCN;
    }
}

// Every shown one-line field of a screen draws a line of Latin descenders and Chinese characters
// whole, empty and typed into.
void RootThemeFollowTest::singleLineFieldsHoldTheirText() {
    QFETCH(int, screen);
    QFETCH(app::AppLanguage, language);
    m_world->container().read(app::languageProvider).setLanguage(language);
    QWidget* shown = open(screens()[screen]);
    QVERIFY(shown);
    QStringList cut;
    for (QLineEdit* field : shown->findChildren<QLineEdit*>()) {
        if (!field->isVisible())
            continue;
        field->clear();
        settle();
        const int empty = testing::clippedInkRows(field, testing::mixedSample());
        field->setText(testing::mixedSample());
        settle();
        const int typed = testing::clippedInkRows(field, testing::mixedSample());
        if (empty > 0 || typed > 0)
            cut << u"%1 (in %2): %3 rows of ink cut empty, %4 typed"_s
                       .arg(field->objectName(),
                            QString::fromLatin1(field->parentWidget()->metaObject()->className()))
                       .arg(empty)
                       .arg(typed);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_s)));
}

void RootThemeFollowTest::profilePanelLabelsReadWhole_data() {
    QTest::addColumn<int>("screen");
    QTest::addColumn<app::AppLanguage>("language");
    for (int i = 0; i < screens().size(); ++i) {
        const app::DesktopPanelType type = screens()[i].panel;
        if (type != app::DesktopPanelType::user && type != app::DesktopPanelType::group &&
            type != app::DesktopPanelType::channel)
            continue;
        QTest::addRow("%s, en", screens()[i].name) << i << app::AppLanguage::en;
        QTest::addRow("%s, zh", screens()[i].name) << i << app::AppLanguage::zhCN;
    }
}

// At the panel's own width every one-line label of a profile reads whole: none is narrower
// than its text (a label that wraps or ends in an ellipsis on purpose is no QLabel of one line).
void RootThemeFollowTest::profilePanelLabelsReadWhole() {
    QFETCH(int, screen);
    QFETCH(app::AppLanguage, language);
    m_world->container().read(app::languageProvider).setLanguage(language);
    // Beside an open conversation, as a profile opens from its chat.
    m_world->container().read(app::selectedChatIdProvider).set(QString::number(m_demo.hikersChat));
    settle();
    QWidget* shown = open(screens()[screen]);
    QVERIFY(shown);
    QVERIFY2(shown->width() <= app::HomeDesktopPage::kPanelWidth,
             qPrintable(QString::number(shown->width())));
    QStringList cut;
    for (QLabel* label : shown->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() ||
            Qt::mightBeRichText(label->text()) || qobject_cast<app::LineClampLabel*>(label))
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        const int room = label->contentsRect().width() - 2 * qMax(label->margin(), 0);
        if (room < needed)
            cut << u"\"%1\" (%2): %3 of %4 px"_s.arg(label->text(), label->objectName())
                       .arg(room)
                       .arg(needed);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_s)));
}

ZUVARO_TEST_MAIN(RootThemeFollowTest)
#include "tst_root_theme_follow.moc"
