// The interfaces accessibility gets for painted widgets and for buttons that show only an icon:
// names from the tooltip only where nothing else names a button, the toolkit's own buttons left
// alone, states and press actions that do what a click or a tap does, parts read with pauses.
#include "app/core/i18n/app_localizations.h"
#include "app/shared/accessibility/accessible_text.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace zuvaro::app;

namespace {

// A button of our own that paints an icon only.
class GlyphButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves this pure virtual, so it must be there for the class to be created.
    // It can stay empty because the tests ask the accessible interface and look at no pixels.
    void paintEvent(QPaintEvent*) override {}
};

// A row that paints its title and value, and counts its taps.
class PaintedRow : public QWidget, public PaintedAccessible {
public:
    // The tests write to these fields directly; accessibleFace() reads them afresh at each call,
    // so no change has to be announced.
    QString title = u"Language"_s;
    QString value = u"English"_s;
    bool loading = false;
    int taps = 0;
    PaintedAccessibleFace accessibleFace() const override {
        // Role, name, description and whether it can be pressed, in that order. No checked state
        // is given, which keeps the row a plain button; PaintedLike below shows what giving one
        // does.
        return {QAccessible::Button, title, value, !loading};
    }
    void accessiblePress() override { ++taps; }
};

// The interface belongs to Qt's accessibility cache, so callers must not delete it. One call per
// test is enough: the same pointer goes on answering for the widget's present state.
QAccessibleInterface* face(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

bool hasAction(QAccessibleInterface* element, const QString& action) {
    // An element may have no action interface at all; that counts as not having the action.
    return element->actionInterface() && element->actionInterface()->actionNames().contains(action);
}

}  // namespace

// The tests share one process and therefore one current language. A test that depends on the
// language sets it first and puts zhCN back at its end.
class PaintedAccessibleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Has to run before the first call of face(): Qt keeps the interface it once made for a
    // widget, so one asked for earlier would stay the toolkit's own.
    void initTestCase() { installAccessibleInterfaces(); }

    void buttonNames_data();
    void buttonNames();
    void iconButtonPressesAndTellsItsState();
    void nameInThreeLanguagesFollowsTheLanguage();
    void lineEditClearButtonIsNamed();
    void markThatLetsClicksThroughIsAPicture();
    void toolkitButtonsKeepTheirOwnInterfaces();
    void paintedWidgetAnswersFromItsFaceAtEachQuestion();
    void paintedSwitchTogglesThroughItsPress();
    void aPaintedButtonThatIsOnOrOffReadsAsACheckBox();
    void checkableButtonsMarkedAsTabsReadSelected();
    void aDecorationIsLeftOut();
    void partsJoinWithCommas();
};

// The rows fix an order of precedence for the name: the given name, then the tooltip, then a
// caption inside the button. The tooltip becomes the description when a given name has taken its
// place, and is not read twice when it already serves as the name.
void PaintedAccessibleTest::buttonNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("tool button, tooltip only")
        << u"tool"_s << u"Search"_s << QString() << QString() << u"Search"_s << QString();
    QTest::newRow("a given name wins, the tooltip describes")
        << u"tool"_s << u"Search chats"_s << u"Search"_s << QString() << u"Search"_s << u"Search chats"_s;
    QTest::newRow("push button without text, tooltip only")
        << u"push"_s << u"Close"_s << QString() << QString() << u"Close"_s << QString();
    QTest::newRow("our own button, tooltip only")
        << u"glyph"_s << u"More"_s << QString() << QString() << u"More"_s << QString();
    QTest::newRow("our own button, caption inside")
        << u"glyph"_s << QString() << QString() << u"Top Up"_s << u"Top Up"_s << QString();
    QTest::newRow("a tooltip over the caption inside")
        << u"glyph"_s << u"Add money"_s << QString() << u"Top Up"_s << u"Add money"_s << QString();
}

void PaintedAccessibleTest::buttonNames() {
    QFETCH(QString, kind);
    QFETCH(QString, tooltip);
    QFETCH(QString, given);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QWidget window;
    QAbstractButton* button = nullptr;
    // The toolkit's two classes and our own must come to the same answers, so the checks below do
    // not depend on the kind.
    if (kind == u"tool"_s)
        button = new QToolButton(&window);
    else if (kind == u"push"_s)
        button = new QPushButton(&window);
    else
        button = new GlyphButton(&window);
    // The caption is a child label and the button's own text() stays empty, so the name can be
    // found just by looking inside the button.
    if (!caption.isEmpty()) {
        auto* layout = new QHBoxLayout(button);
        layout->addWidget(new QLabel(caption, button));
    }
    // An empty string here is the same as no tooltip, and likewise for the name below, so the rows
    // need no special case.
    button->setToolTip(tooltip);
    button->setAccessibleName(given);
    window.show();
    QAccessibleInterface* element = face(button);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::Button);
    QCOMPARE(element->text(QAccessible::Name), name);
    QCOMPARE(element->text(QAccessible::Description), description);
    QVERIFY(hasAction(element, QAccessibleActionInterface::pressAction()));
}

void PaintedAccessibleTest::iconButtonPressesAndTellsItsState() {
    QWidget window;
    auto* button = new GlyphButton(&window);
    button->setToolTip(u"Mute"_s);
    button->setCheckable(true);
    window.show();
    QAccessibleInterface* element = face(button);
    QVERIFY(element->state().checkable);
    QVERIFY(!element->state().checked);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // Toggling must go through a real click: one clicked signal, and checked goes from false to
    // true. Changing the state alone would leave code connected to clicked unaware.
    element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(clicks.size(), 1);
    QVERIFY(element->state().checked);
    // The tooltip changed later (another language): the name follows.
    button->setToolTip(u"静音"_s);
    QCOMPARE(element->text(QAccessible::Name), u"静音"_s);
    // A disabled button offers no press and ignores one.
    button->setEnabled(false);
    QVERIFY(!hasAction(element, QAccessibleActionInterface::pressAction()));
    // A client may ask for an action that is not on offer, so the refusal is tested apart from the
    // list; the count stays at 1.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.size(), 1);
}

void PaintedAccessibleTest::nameInThreeLanguagesFollowsTheLanguage() {
    QWidget window;
    auto* back = new QToolButton(&window);
    // PaintedRow takes no parent in its constructor. From setParent() on, the window on the stack
    // owns it and deletes it.
    auto* row = new PaintedRow;
    row->setParent(&window);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    // The texts come in the order English, simplified Chinese, traditional Chinese.
    setAccessibleNameTexts(back, u"Back"_s, u"返回"_s, u"返回"_s);
    // The row's painted title stays "Language" throughout, so reading "语言" below proves that the
    // given texts win over the face. The English check alone could not tell the two apart.
    setAccessibleNameTexts(row, u"Language"_s, u"语言"_s, u"語言"_s);
    window.show();
    QCOMPARE(face(back)->text(QAccessible::Name), u"返回"_s);
    QCOMPARE(face(row)->text(QAccessible::Name), u"语言"_s);
    // The same interfaces, asked after a switch, answer in the new language.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QCOMPARE(face(row)->text(QAccessible::Name), u"語言"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QCOMPARE(face(back)->text(QAccessible::Name), u"Back"_s);
    QCOMPARE(face(row)->text(QAccessible::Name), u"Language"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void PaintedAccessibleTest::lineEditClearButtonIsNamed() {
    // The expected name "Clear" is the English one, so the test cannot rely on the language it
    // finds.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setClearButtonEnabled(true);
    // Gives the press below something to clear.
    field->setText(u"query"_s);
    window.show();
    // The field creates this button itself and hands out no pointer to it. It is the field's one
    // tool button, so a search by type finds it.
    QToolButton* clear = field->findChild<QToolButton*>();
    QVERIFY(clear);
    QAccessibleInterface* element = face(clear);
    QCOMPARE(element->text(QAccessible::Name), u"Clear"_s);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(field->text(), QString());
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void PaintedAccessibleTest::markThatLetsClicksThroughIsAPicture() {
    QWidget window;
    auto* mark = new GlyphButton(&window);
    // With this attribute mouse clicks pass to the widget behind, so offering a press here would
    // promise something the mouse cannot do.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    window.show();
    QAccessibleInterface* element = face(mark);
    QCOMPARE(element->role(), QAccessible::Graphic);
    QVERIFY(!hasAction(element, QAccessibleActionInterface::pressAction()));
    QSignalSpy clicks(mark, &QAbstractButton::clicked);
    // The action interface must exist even where it offers nothing, since it is called here
    // without a check for null.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.size(), 0);
}

void PaintedAccessibleTest::toolkitButtonsKeepTheirOwnInterfaces() {
    QWidget window;
    // Visible text names the button and the tooltip describes it, unlike the push button without
    // text in buttonNames_data(), where the tooltip is the name.
    auto* labelled = new QPushButton(u"Send"_s, &window);
    labelled->setToolTip(u"Send the message"_s);
    // A check box is a QAbstractButton too, but must keep its own role and label.
    auto* box = new QCheckBox(u"Remember me"_s, &window);
    box->setToolTip(u"Keep me signed in"_s);
    window.show();
    QCOMPARE(face(labelled)->text(QAccessible::Name), u"Send"_s);
    QCOMPARE(face(labelled)->text(QAccessible::Description), u"Send the message"_s);
    QCOMPARE(face(box)->role(), QAccessible::CheckBox);
    QCOMPARE(face(box)->text(QAccessible::Name), u"Remember me"_s);
}

void PaintedAccessibleTest::paintedWidgetAnswersFromItsFaceAtEachQuestion() {
    QWidget window;
    auto* row = new PaintedRow;
    row->setParent(&window);
    window.show();
    // Counted before the first question, so that a helper widget added by making the interface
    // would show up in the comparison at the end.
    const int children = row->children().size();
    QAccessibleInterface* element = face(row);
    QCOMPARE(element->role(), QAccessible::Button);
    QCOMPARE(element->text(QAccessible::Name), u"Language"_s);
    QCOMPARE(element->text(QAccessible::Description), u"English"_s);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(row->taps, 1);
    // Asked again, it reads what it paints now; while loading it offers no press.
    row->title = u"语言"_s;
    row->value = u"简体中文"_s;
    // Turns the fourth value of the face to false; the widget itself stays enabled.
    row->loading = true;
    QCOMPARE(element->text(QAccessible::Name), u"语言"_s);
    QCOMPARE(element->text(QAccessible::Description), u"简体中文"_s);
    QVERIFY(!hasAction(element, QAccessibleActionInterface::pressAction()));
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(row->taps, 1);
    // Nothing was added to the row for it.
    QCOMPARE(row->children().size(), children);
}

void PaintedAccessibleTest::paintedSwitchTogglesThroughItsPress() {
    // A switch that paints itself, flipped by its tap.
    class PaintedSwitch : public QWidget, public PaintedAccessible {
    public:
        bool on = false;
        PaintedAccessibleFace accessibleFace() const override {
            // The fifth value is the checked state. Giving it, even as false, makes the element
            // checkable.
            return {QAccessible::CheckBox, u"Mute"_s, {}, true, on};
        }
        void accessiblePress() override { on = !on; }
    };
    QWidget window;
    auto* toggle = new PaintedSwitch;
    toggle->setParent(&window);
    window.show();
    QAccessibleInterface* element = face(toggle);
    QCOMPARE(element->role(), QAccessible::CheckBox);
    QVERIFY(element->state().checkable);
    QVERIFY(!element->state().checked);
    QVERIFY(hasAction(element, QAccessibleActionInterface::toggleAction()));
    // Toggle and press both end in accessiblePress(): the first turns the switch on, the second
    // turns it off again.
    element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(element->state().checked);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!element->state().checked);
    // A disabled switch keeps its state.
    toggle->setEnabled(false);
    // The face still says it can be pressed, so it is the widget's disabled state that has to stop
    // the action.
    element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!element->state().checked);
}

// Parts are trimmed before they are joined: " 09:05 " loses its spaces, and "  " becomes empty and
// is dropped together with its comma.
void PaintedAccessibleTest::partsJoinWithCommas() {
    // A comma is read as a pause; empty parts leave no double comma.
    QCOMPARE(joinAccessibleParts({u"Bo"_s, QString(), u" 09:05 "_s, u"  "_s, u"Photo"_s}),
             u"Bo, 09:05, Photo"_s);
    QCOMPARE(joinAccessibleParts({QString(), QString()}), QString());
}

void PaintedAccessibleTest::aPaintedButtonThatIsOnOrOffReadsAsACheckBox() {
    // A like: a button face with a state.
    class PaintedLike : public QWidget, public PaintedAccessible {
    public:
        bool liked = false;
        int presses = 0;
        PaintedAccessibleFace accessibleFace() const override {
            // The role given is Button. The checked state set on the next line, false at first, is
            // what makes the element read as a check box.
            PaintedAccessibleFace face{QAccessible::Button, u"Like"_s, {}, true};
            face.checked = liked;
            return face;
        }
        // Counts without changing liked, so the test sees the call itself and not a change of
        // state.
        void accessiblePress() override { ++presses; }
    };
    QWidget window;
    auto* like = new PaintedLike;
    like->setParent(&window);
    window.show();
    QAccessibleInterface* element = face(like);
    QCOMPARE(element->role(), QAccessible::CheckBox);
    QVERIFY(element->state().checkable);
    QVERIFY(!element->state().checked);
    like->liked = true;
    QVERIFY(element->state().checked);
    // Toggling it is its press.
    QVERIFY(hasAction(element, QAccessibleActionInterface::toggleAction()));
    element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(like->presses, 1);
}

void PaintedAccessibleTest::checkableButtonsMarkedAsTabsReadSelected() {
    // One segment shows text, the other only an icon: marked as tabs, they read alike.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* words = new QPushButton(u"Search"_s, &window);
    auto* icon = new QPushButton(&window);
    icon->setToolTip(u"Nearby"_s);
    for (QPushButton* segment : {words, icon}) {
        // The mark changes how a checkable button reads: its role becomes PageTab, and its checked
        // state is told as selected instead of checked.
        setAccessibleTab(segment);
        segment->setCheckable(true);
        // Exclusive among buttons of one parent, here the window: checking one segment unchecks
        // the other.
        segment->setAutoExclusive(true);
        row->addWidget(segment);
    }
    words->setChecked(true);
    window.show();
    for (QPushButton* segment : {words, icon}) {
        QAccessibleInterface* element = face(segment);
        QCOMPARE(element->role(), QAccessible::PageTab);
        QVERIFY(element->state().selectable);
        QVERIFY(!element->state().checkable);
        // The state's flags are one-bit fields of an integer type; the cast gives QCOMPARE two
        // values of type bool.
        QCOMPARE(bool(element->state().selected), segment == words);
        QVERIFY(!hasAction(element, QAccessibleActionInterface::toggleAction()));
    }
    QCOMPARE(face(icon)->text(QAccessible::Name), u"Nearby"_s);
    // The press checks the icon's segment, and the exclusivity takes the selection away from the
    // other one.
    face(icon)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(face(icon)->state().selected);
    QVERIFY(!face(words)->state().selected);
}

void PaintedAccessibleTest::aDecorationIsLeftOut() {
    QWidget window;
    auto* ring = new QWidget(&window);
    setAccessibleIgnored(ring);
    window.show();
    // The ring is on the screen as a widget; it is just the accessible state that calls it
    // invisible, so that a screen reader passes over it.
    QVERIFY(face(ring)->state().invisible);
    QCOMPARE(face(ring)->childCount(), 0);
}

ZUVARO_TEST_MAIN(PaintedAccessibleTest)
#include "tst_painted_accessible.moc"
