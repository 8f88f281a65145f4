// Preloaded into the real program (LD_PRELOAD) by the host's tests, to use it as a person
// would: it waits for the main window, optionally signs in through the login page, and once a
// chosen screen shows it closes the window as the title bar's close button does. What it does
// is chosen by the environment:
//   ZUVARO_TEST_SIGN_IN   "user:password": typed into the login page, terms ticked, submitted,
//                         once the login page shows
//   ZUVARO_TEST_CLOSE_ON  the class name (without namespace) or object name of the screen
//                         that must show before the window is closed
// Each step is printed on standard output ("closer: ..."); after 60 s without the screen it
// prints "closer: timed out" and closes the window anyway.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fputs("closer: ", stdout);
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool namedAs(const QObject* object, const QString& name) {
    if (object->objectName() == name)
        return true;
    const QString className = QString::fromLatin1(object->metaObject()->className());
    return className == name || className.endsWith(QStringLiteral("::") + name);
}

QWidget* visibleWidget(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (namedAs(top, name))
            return top;
        for (QWidget* child : top->findChildren<QWidget*>()) {
            if (child->isVisible() && namedAs(child, name))
                return child;
        }
    }
    return nullptr;
}

class Closer : public QObject {
public:
    Closer()
        : m_signIn(qEnvironmentVariable("ZUVARO_TEST_SIGN_IN"))
        , m_closeOn(qEnvironmentVariable("ZUVARO_TEST_CLOSE_ON")) {
        m_elapsed.start();
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start();
    }

private:
    void step() {
        if (!m_signIn.isEmpty() && !m_signedIn && signIn()) {
            m_signedIn = true;
            say("signed in");
        }
        const bool timedOut = m_elapsed.elapsed() > 60000;
        if (visibleWidget(m_closeOn)) {
            say("closing on " + m_closeOn.toUtf8());
        } else if (timedOut) {
            say("timed out");
        } else {
            return;
        }
        m_timer.stop();
        if (QWidget* window = mainWindow())
            window->close();
    }

    // Fills the login page once it shows; true once it was submitted.
    bool signIn() {
        QWidget* page = visibleWidget(QStringLiteral("LoginPage"));
        if (!page)
            return false;
        auto* user = page->findChild<QLineEdit*>(QStringLiteral("login_username_field"));
        auto* password = page->findChild<QLineEdit*>(QStringLiteral("login_password_field"));
        auto* terms = page->findChild<QAbstractButton*>(QStringLiteral("login_terms_checkbox"));
        auto* submit = page->findChild<QAbstractButton*>(QStringLiteral("login_submit_button"));
        if (!user || !password || !terms || !submit)
            return false;
        user->setText(m_signIn.section(u':', 0, 0));
        password->setText(m_signIn.section(u':', 1));
        if (!terms->isChecked())
            terms->click();
        submit->click();
        return true;
    }

    static QWidget* mainWindow() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && namedAs(top, QStringLiteral("HostWindow")))
                return top;
        }
        return nullptr;
    }

    const QString m_signIn;
    const QString m_closeOn;
    bool m_signedIn = false;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

void startCloser() {
    // Owned by the application object, so it goes while Qt still runs.
    auto* closer = new Closer;
    closer->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startCloser)
