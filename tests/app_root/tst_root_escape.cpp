// Escape in the assembled client (the root view over the service double, signed in as the demo
// account): each surface that a click outside or a back arrow closes also closes on Escape,
// innermost first; nothing is sent or deleted, the draft stays and the keys go back where they
// were. A text field keeps Escape while it has a selection of its own, and a panel shown again
// after a page pushed over it leaves the keys where they are.
#include "app/core/router/page_route.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/features/chat_list/widgets/chat_list_item.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/keyed_view.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/support/demo_seed.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

namespace {

// Names a widget for failure messages as its class followed by its object name in quotes, or
// "nothing" for null, which QApplication::focusWidget() returns when no widget has the keys.
QString describeKeyHolder(const QWidget* widget) {
    if (!widget)
        return u"nothing"_s;
    return QString::fromLatin1(widget->metaObject()->className()) + u" '"_s + widget->objectName() + u"'"_s;
}

// Accepts null, so the result of a lookup that found nothing simply counts as not on screen.
bool isOnScreen(const QWidget* widget) {
    return widget && widget->isVisible();
}

}  // namespace

class RootEscapeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void escapeClosesTheSurfaceAndGivesTheKeysBack_data();
    void escapeClosesTheSurfaceAndGivesTheKeysBack();
    void aFieldWithASelectionKeepsTheFirstEscape();
    void aPanelShownAgainLeavesTheKeysWhereTheyAre();

private:
    bool signIn();
    // Clicks the chat's row and waits for that chat's page with its text field showing; null on
    // failure. It does not focus the field, so a test that needs the keys there does so itself.
    app::ChatDetailPage* openChat(qint64 chatId);
    app::ChatDetailPage* openChat() const;
    QPlainTextEdit* composerField() const;
    // The right-hand panel of the shell, or null.
    QWidget* panel() const;
    template <typename T>
    T* visible() const {
        return m_world->visible<T>();
    }
    // Several widgets may carry the same name, for instance on pages covered by others, so hidden
    // ones are skipped. Null when none is visible.
    QWidget* visibleNamed(const QString& name) const {
        for (QWidget* widget : m_world->root().findChildren<QWidget*>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    bool settle(const std::function<bool()>& done) { return m_world->advanceUntil(done, 10s); }
    // The requests of the double that send, change or delete messages, from `from` on.
    QStringList changesSince(qsizetype from) const;

    std::unique_ptr<AppRootWorld> m_world;
    testing::DemoAccount m_demo;
};

// Runs before each data row too, so the surfaces are tried one by one in separate clients and
// cannot affect each other.
void RootEscapeTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
}

void RootEscapeTest::cleanup() {
    m_world.reset();
}

bool RootEscapeTest::signIn() {
    return m_world->signInToChatList(u"demo"_s, u"demo1234"_s, QSize(1280, 820),
                                     {m_demo.linaChat, m_demo.hikersChat}, true);
}

app::ChatDetailPage* RootEscapeTest::openChat(qint64 chatId) {
    app::ChatPage* list = visible<app::ChatPage>();
    if (!list)
        return nullptr;
    app::ChatListItem* row = list->rowFor(QString::number(chatId));
    if (!row)
        return nullptr;
    QTest::mouseClick(row, Qt::LeftButton);
    const QString id = QString::number(chatId);
    app::ChatDetailPage* page = nullptr;
    // Opening is polled because the page and its composer appear some time after the click. The id
    // check keeps the page of another chat from being accepted.
    const bool opened = m_world->advanceUntil(
        [&] {
            page = openChat();
            return page && page->chatId() == id && composerField() && composerField()->isVisible();
        },
        20s);
    return opened ? page : nullptr;
}

app::ChatDetailPage* RootEscapeTest::openChat() const {
    return visible<app::ChatDetailPage>();
}

QPlainTextEdit* RootEscapeTest::composerField() const {
    app::ChatDetailPage* page = openChat();
    if (!page || !page->state().composer() || !page->state().composer()->inputBar())
        return nullptr;
    return page->state().composer()->inputBar()->editor();
}

// The holder is found by its name and its child is the panel's present content. With the holder
// hidden or without a child the result is null, which is how the tests recognise a closed panel.
QWidget* RootEscapeTest::panel() const {
    auto* holder = qobject_cast<app::KeyedView*>(visibleNamed(u"home_panel"_s));
    return holder ? holder->child() : nullptr;
}

// Reads the double's request log from an index noted earlier, which leaves out the traffic of
// signing in and opening the chat.
QStringList RootEscapeTest::changesSince(qsizetype from) const {
    const QList<testing::RecordedRequest> requests = m_world->service().requests();
    QStringList changes;
    for (qsizetype i = from; i < requests.size(); ++i) {
        const testing::RecordedRequest& request = requests.at(i);
        static const QStringList kChanges{u"/message/send"_s, u"/message/edit"_s, u"/message/revoke"_s,
                                          u"/message/forward"_s, u"/message/reaction"_s};
        // Any DELETE and any upload counts; other requests count by the end of their path. So
        // "/api/v1/message/send" is a change, while a search under "/api/v1/chat/" is not.
        const bool change = request.method == "DELETE" || request.path.contains(u"/upload/"_s) ||
                            std::any_of(kChanges.cbegin(), kChanges.cend(),
                                        [&](const QString& path) { return request.path.endsWith(path); });
        if (!change)
            continue;
        changes.append(QString::fromLatin1(request.method) + u' ' + request.path);
    }
    return changes;
}

// The first column selects the branch that opens the surface, the second whether the group or the
// private chat is used. A new row needs a branch of its own in the test, or the check that both
// conditions are set fails.
void RootEscapeTest::escapeClosesTheSurfaceAndGivesTheKeysBack_data() {
    QTest::addColumn<QString>("surface");
    QTest::addColumn<bool>("group");
    QTest::newRow("attachment panel") << u"attachments"_s << false;
    QTest::newRow("mention picker") << u"mentions"_s << true;
    QTest::newRow("delete-several question") << u"delete several"_s << false;
    QTest::newRow("global search panel") << u"global search"_s << false;
    QTest::newRow("user profile panel") << u"user profile"_s << false;
    QTest::newRow("group profile panel") << u"group profile"_s << true;
    QTest::newRow("profile's message search") << u"profile search"_s << false;
    QTest::newRow("add-contact search panel") << u"add contact"_s << false;
    QTest::newRow("emoji panel") << u"emoji"_s << false;
    QTest::newRow("user search page") << u"user search"_s << false;
}

void RootEscapeTest::escapeClosesTheSurfaceAndGivesTheKeysBack() {
    QFETCH(QString, surface);
    QFETCH(bool, group);
    QVERIFY(signIn());
    const qint64 chatId = group ? m_demo.hikersChat : m_demo.linaChat;
    app::ChatDetailPage* chat = openChat(chatId);
    QVERIFY(chat);
    app::ChatComposer* composer = chat->state().composer();
    QPlainTextEdit* field = composerField();
    field->setFocus(Qt::MouseFocusReason);
    // Waits until the field really has the focus; it is the place the keys must return to for most
    // of the surfaces.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // For the mention picker the draft is the "@" itself, which opens the picker, so that branch
    // below has nothing to click.
    const QString draft = surface == u"mentions" ? u"@"_s : u"draft"_s;
    QTest::keyClicks(field, draft);
    QCOMPARE(composer->text(), draft);
    app::MessageListNotifier& messages =
        m_world->container().read(app::messageListProvider(QString::number(chatId)));
    // The history has to be loaded before it is counted, or messages arriving later would look
    // like a change made by Escape.
    QVERIFY(settle([&] { return !messages.messages().isEmpty(); }));
    const qsizetype messageCount = messages.messages().size();
    // These marks are taken after the chat is open and the draft typed, so the comparisons at the
    // end cover just the opening and closing of the surface.
    const qsizetype requestsBefore = m_world->service().requests().size();
    router::Router& router = m_world->root().router();
    const qsizetype pages = router.stack().size();

    // Where the keys are when the surface opens: the composer, or the panel the surface opens from.
    QPointer<QWidget> keysBefore = QApplication::focusWidget();
    // Set only for the message search opened from the profile. Elsewhere it stays null and the
    // check that the panel is still there is skipped.
    QPointer<QWidget> profile;
    // Each branch fills both conditions. Most of the lambdas capture locals by reference, so they
    // may be called only within this function.
    std::function<bool()> open;
    std::function<bool()> closed;
    if (surface == u"attachments") {
        QTest::mouseClick(chat->findChild<QWidget*>(u"chat_attachment_button"_s), Qt::LeftButton);
        // Both the composer's own flag and the visible sheet are required, so that Escape is not
        // pressed before the sheet shows.
        open = [&] { return composer->isAttachmentPanelOpen() && isOnScreen(composer->attachmentSheet()); };
        closed = [&] { return !composer->isAttachmentPanelOpen(); };
    } else if (surface == u"mentions") {
        open = [&] { return isOnScreen(chat->findChild<QWidget*>(u"chat_mention_picker"_s)); };
        closed = [&] { return !isOnScreen(chat->findChild<QWidget*>(u"chat_mention_picker"_s)); };
    } else if (surface == u"delete several") {
        QVERIFY(settle([&] { return !messages.messages().isEmpty(); }));
        // Deleting several messages starts from selection mode, entered here with the first
        // message already chosen.
        chat->state().enterSelectionMode(messages.messages().first());
        QVERIFY(settle([&] { return isOnScreen(visibleNamed(u"chat_selection_delete"_s)); }));
        keysBefore = QApplication::focusWidget();  // the composer made way for the selection bar
        QTest::mouseClick(visibleNamed(u"chat_selection_delete"_s), Qt::LeftButton);
        open = [&] { return isOnScreen(visibleNamed(u"chat_delete_selection_dialog"_s)); };
        closed = [&] {
            // The question goes with its deletion, which a test's own loop level runs only when asked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Looks for the dialog even if hidden, so it must really be gone. Selection mode has
            // to survive: Escape answers the question only and does not also leave the mode behind
            // it.
            return !m_world->root().window()->findChild<QWidget*>(u"chat_delete_selection_dialog"_s) &&
                   chat->state().isSelectionMode();
        };
    } else if (surface == u"global search") {
        QTest::mouseClick(visibleNamed(u"ChatSearchField"_s), Qt::LeftButton);
        open = [&] { return isOnScreen(visibleNamed(u"DesktopSearchPanel"_s)); };
        closed = [&] { return !panel(); };
    } else if (surface == u"user profile" || surface == u"group profile" || surface == u"profile search") {
        QTest::mouseClick(chat->findChild<QWidget*>(u"chat_header_info"_s), Qt::LeftButton);
        // Matched against the full class name with inherits(), so the panel's content is known to
        // be the profile of the right kind and not just some panel.
        const QByteArray page = group ? "zuvaro::app::GroupProfilePage" : "zuvaro::app::UserProfilePage";
        QVERIFY(settle([&] { return panel() && panel()->inherits(page) && panel()->isVisible(); }));
        // The name is captured by value because it is local to this branch, while the condition is
        // called after the branch has ended.
        open = [this, page] { return panel() && panel()->inherits(page); };
        closed = [&] { return !panel(); };
        if (surface == u"profile search") {
            // The search page opens from the panel, which has the keys until then (the press on its
            // action gives them to the panel's list).
            profile = panel();
            QWidget* action = profile->findChild<QWidget*>(u"action_search"_s);
            QVERIFY(settle([&] { return isOnScreen(action); }));
            // Press and release are sent apart so that the focus can be noted in between: the
            // press moves the keys into the panel, and the release opens the search page, which
            // takes them.
            QTest::mousePress(action, Qt::LeftButton);
            QVERIFY(profile->isAncestorOf(QApplication::focusWidget()));
            keysBefore = QApplication::focusWidget();
            QTest::mouseRelease(action, Qt::LeftButton);
            // Replaces the two conditions set above, since the surface under test is now the
            // search page and the profile is what lies beneath it.
            open = [&] { return isOnScreen(visibleNamed(u"searchMessagesPage"_s)); };
            closed = [&] {
                // Closed means three things here: the router is back to its earlier depth, the
                // profile shows again and the search page does not. If Escape closed the profile
                // too, this would fail.
                return int(router.stack().size()) == pages && isOnScreen(profile) &&
                       !visibleNamed(u"searchMessagesPage"_s);
            };
        }
    } else if (surface == u"add contact") {
        QTest::mouseClick(visibleNamed(u"ChatComposeButton"_s), Qt::LeftButton);
        open = [&] { return isOnScreen(visibleNamed(u"DesktopSearchUsersPanel"_s)); };
        closed = [&] { return !panel(); };
    } else if (surface == u"emoji") {
        QTest::mouseClick(chat->findChild<QWidget*>(u"chat_emoji_button"_s), Qt::LeftButton);
        open = [&] { return isOnScreen(composer->inputBar()->emojiOverlay()); };
        // The overlay must no longer exist and the composer must agree that the picker is closed,
        // so the two cannot drift apart.
        closed = [&] { return !composer->inputBar()->emojiOverlay() && !composer->isEmojiPickerOpen(); };
    } else if (surface == u"user search") {
        // A mention's tap in a bubble pushes it over the whole window.
        router.push(u"/search-users?query=Lina"_s);
        open = [&] {
            // Exactly one page more than before, with the new page visible on top.
            return router.stack().size() == pages + 1 && isOnScreen(visibleNamed(u"NewContactPage"_s));
        };
        closed = [&] { return router.stack().size() == pages && isOnScreen(chat); };
    }
    // An empty std::function converts to false, so a surface name that no branch knows stops the
    // test here instead of throwing when it is called.
    QVERIFY(open && closed);
    QVERIFY2(settle(open), qPrintable(surface));
    // The surface has the keys (the picker leaves them in the field it serves).
    QVERIFY(settle([] { return QApplication::focusWidget() != nullptr; }));

    // Sent to whichever widget has the keys, as a real key press would be, and not to the surface
    // directly. This also shows that Escape works from where the surface leaves the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY2(settle(closed),
             qPrintable(u"still open; the keys are in "_s + describeKeyHolder(QApplication::focusWidget())));
    if (profile)
        QVERIFY(isOnScreen(profile));  // innermost first: the panel stays
    // A QPointer becomes null when its widget is destroyed, so this separates a widget that is
    // gone from one that merely did not get the keys back.
    QVERIFY(keysBefore);
    QVERIFY2(settle([&] { return QApplication::focusWidget() == keysBefore; }),
             qPrintable(u"the keys are in "_s + describeKeyHolder(QApplication::focusWidget()) +
                        u", not in "_s + describeKeyHolder(keysBefore)));
    // Lets 500 ms pass, so that a request set off by Escape has reached the log before it is read.
    m_world->advanceUntil([] { return false; }, 500ms);
    const QStringList changes = changesSince(requestsBefore);
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(u", ")));
    QCOMPARE(messages.messages().size(), messageCount);
    // For the mention picker this means that the "@" remains in the field after the picker has
    // closed.
    QCOMPARE(composer->text(), draft);
}

void RootEscapeTest::aFieldWithASelectionKeepsTheFirstEscape() {
    QVERIFY(signIn());
    QVERIFY(openChat(m_demo.linaChat));
    QTest::mouseClick(visibleNamed(u"ChatSearchField"_s), Qt::LeftButton);
    QVERIFY(settle([&] { return isOnScreen(visibleNamed(u"DesktopSearchPanel"_s)); }));
    QLineEdit* field = nullptr;
    // Waits for a line edit inside the panel to hold the keys; a focused field elsewhere in the
    // window would not do.
    QVERIFY(settle([&] {
        field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return field && panel() && panel()->isAncestorOf(field);
    }));
    QTest::keyClicks(field, u"hikers"_s);
    field->selectAll();
    // The first Escape lets go of the selection and keeps the text; the second closes the panel.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(field->text(), u"hikers"_s);
    // The panel must still be there after the first Escape, or the key would have served both the
    // field and the panel.
    QVERIFY(panel());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(settle([&] { return !panel(); }));
}

void RootEscapeTest::aPanelShownAgainLeavesTheKeysWhereTheyAre() {
    QVERIFY(signIn());
    app::ChatDetailPage* chat = openChat(m_demo.linaChat);
    QVERIFY(chat);
    QTest::mouseClick(chat->findChild<QWidget*>(u"chat_header_info"_s), Qt::LeftButton);
    // The panel takes the keys when it first opens. The test needs this, as it is the behaviour
    // that must not repeat when the panel is shown again.
    QVERIFY(settle([&] { return panel() && panel()->isAncestorOf(QApplication::focusWidget()); }));
    QPointer<QWidget> profile = panel();
    // The user goes back to the composer beside the panel, then a page covers the shell and goes.
    QPlainTextEdit* field = composerField();
    field->setFocus(Qt::MouseFocusReason);
    // The keys must have left the panel before the page is pushed, or the final check would say
    // nothing.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    router::Router& router = m_world->root().router();
    const qsizetype pages = router.stack().size();
    app::pushPageRoute(router, u"probe"_s, []() -> QWidget* { return new QWidget; });
    // The field has to be hidden for the shell to count as covered; popping too early would not
    // put the panel through being hidden and shown again.
    QVERIFY(settle([&] { return router.stack().size() == pages + 1 && !field->isVisible(); }));
    router.pop();
    QVERIFY(
        settle([&] { return router.stack().size() == pages && isOnScreen(profile) && field->isVisible(); }));
    // Gives a panel that takes the focus late the time to do so.
    m_world->advanceUntil([] { return false; }, 300ms);
    QWidget* focused = QApplication::focusWidget();
    // No focus at all is accepted, and so is any widget outside the panel. Only the panel itself
    // and the widgets within it are ruled out.
    QVERIFY2(!focused || (focused != profile && !profile->isAncestorOf(focused)),
             qPrintable(u"the panel took the keys again: "_s + describeKeyHolder(focused)));
}

ZUVARO_TEST_MAIN(RootEscapeTest)
#include "tst_root_escape.moc"
