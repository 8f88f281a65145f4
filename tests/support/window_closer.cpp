// Preloaded into a program (LD_PRELOAD) by the host's tests and the start-up benchmark, to use
// it as a person would: it waits for a window, optionally signs in through the login page, and
// once a chosen screen shows it closes the window as the title bar's close button does. What
// it does is chosen by the environment:
//   ZUVARO_TEST_SIGN_IN    "user:password": typed into the login page, terms ticked, submitted,
//                          once the login page shows
//   ZUVARO_TEST_CLOSE_ON   the class name (without namespace) or object name of the screen
//                          that must show before the window is closed; empty: the first window
//   ZUVARO_TEST_SETTLE_MS  how long to wait once the screen shows before measuring and closing
//                          (0 by default)
// Each step is printed on standard output ("closer: ..."); after 60 s without the screen it
// prints "closer: timed out" and closes the window anyway. Times are the steady clock's, in
// nanoseconds, so that the process that started the program can subtract its own start:
//   closer: application <ns>          the application object was made
//   closer: window shown <ns>         the first window was shown
//   closer: first frame <ns>          the first frame with the program's content was drawn
//   closer: screen <ns>               the screen was first seen
//   closer: resident <kB>             the resident set once settled
//   closer: part <kB> <mapping>       the largest parts of it, by library or kind of memory
//   closer: libraries <names>         every shared library mapped into the process

#include "tests/support/resident_memory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fputs("closer: ", stdout);
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray nowNs() {
    return QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count()));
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
        if (name.isEmpty() || namedAs(top, name))
            return top;
        for (QWidget* child : top->findChildren<QWidget*>()) {
            if (child->isVisible() && namedAs(child, name))
                return child;
        }
    }
    return nullptr;
}

// The mapped memory of the process from /proc/self/smaps: the resident kilobytes of each
// shared library, the heap and the anonymous mappings.
QHash<QByteArray, qint64> residentParts() {
    QHash<QByteArray, qint64> parts;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return parts;
    // Read whole: a file of /proc has no size, so it is never at its end before a read.
    QByteArray current;
    for (QByteArray line : smaps.readAll().split('\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith("Rss:")) {
            parts[current] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping's header: "start-end perms offset dev inode [path]".
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QByteArray path = fields.size() >= 6 ? fields[5] : QByteArray();
            if (path.isEmpty())
                current = "[anonymous]";
            else if (path.startsWith('['))
                current = path;
            else
                current = path.mid(path.lastIndexOf('/') + 1);
        }
    }
    return parts;
}

QByteArray mappedLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QByteArray> names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.lastIndexOf('/');
        if (slash >= 0 && line.contains(".so"))
            names.insert(line.mid(slash + 1));
    }
    QList<QByteArray> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(' ');
}

class Closer : public QObject {
public:
    Closer()
        : m_signIn(qEnvironmentVariable("ZUVARO_TEST_SIGN_IN"))
        , m_closeOn(qEnvironmentVariable("ZUVARO_TEST_CLOSE_ON"))
        , m_settleMs(qEnvironmentVariableIntValue("ZUVARO_TEST_SETTLE_MS")) {
        say("application " + nowNs());
        m_elapsed.start();
        // Looked for every 50 ms: often enough for a time to the screen, rarely enough that
        // the looking does not slow the start it measures.
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start();
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    // The first frame is the first one with the program's content: a widget painted two
    // levels inside a window (inside the host's view, where the application mounts its
    // screens), or the window itself when nothing lies inside it. It is drawn and flushed
    // once the window's repaint is over: at the first event after the painting that is no
    // paint event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_framed)
            return false;
        if (m_painting && event->type() != QEvent::Paint) {
            frameDrawn();
            return false;
        }
        if (event->type() == QEvent::Expose && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            QTimer::singleShot(0, this, [this, window = QPointer<QWindow>(window)] {
                if (!window || !window->isExposed())
                    return;
                if (!m_shown) {
                    m_shown = true;
                    say("window shown " + nowNs());
                }
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->windowHandle() == window && top->findChildren<QWidget*>().isEmpty())
                        frameDrawn();
                }
            });
        } else if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget* widget = static_cast<QWidget*>(watched);
            const QWidget* parent = widget->parentWidget();
            if (!widget->isWindow() && parent && !parent->isWindow() && widget->window()->isVisible())
                m_painting = true;
        }
        return false;
    }

private:
    void frameDrawn() {
        if (m_framed)
            return;
        m_framed = true;
        say("first frame " + nowNs());
    }

    void step() {
        if (!m_signIn.isEmpty() && !m_signedIn && signIn()) {
            m_signedIn = true;
            say("signed in");
        }
        if (m_seen) {
            if (m_elapsed.elapsed() >= m_settleUntil)
                finish();
            return;
        }
        if (m_framed && visibleWidget(m_closeOn)) {
            m_seen = true;
            say("screen " + nowNs());
            m_settleUntil = m_elapsed.elapsed() + m_settleMs;
            step();
        } else if (m_elapsed.elapsed() > 60000) {
            say("timed out");
            close();
        }
    }

    void finish() {
        if (m_settleMs > 0) {
            say("resident " + QByteArray::number(zuvaro::testing::residentKb()));
            const QHash<QByteArray, qint64> parts = residentParts();
            QList<QPair<qint64, QByteArray>> largest;
            for (auto it = parts.begin(); it != parts.end(); ++it)
                largest.append({it.value(), it.key()});
            std::sort(largest.begin(), largest.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            for (qsizetype i = 0; i < std::min<qsizetype>(largest.size(), 12); ++i)
                say("part " + QByteArray::number(largest[i].first) + ' ' + largest[i].second);
        }
        say("closing on " + (m_closeOn.isEmpty() ? QByteArray("the first window") : m_closeOn.toUtf8()));
        say("libraries " + mappedLibraries());
        close();
    }

    void close() {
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

    // The program's main window, or else the first window shown.
    static QWidget* mainWindow() {
        QWidget* first = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            if (namedAs(top, QStringLiteral("HostWindow")))
                return top;
            if (!first)
                first = top;
        }
        return first;
    }

    const QString m_signIn;
    const QString m_closeOn;
    const int m_settleMs;
    bool m_signedIn = false;
    bool m_shown = false;
    bool m_painting = false;
    bool m_framed = false;
    bool m_seen = false;
    qint64 m_settleUntil = 0;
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
