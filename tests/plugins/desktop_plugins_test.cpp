/*
 * Drives the desktop plug-ins for location, links, pasteboard, sharing, connectivity and file
 * dialogs by sending method calls over their channels and comparing the replies. A new PluginHost
 * is made for each test and each data row. Where a test must control the outside world, it builds
 * its own plugin on the host's registrar with a recording function or a hand-switched source in
 * place of the system; the other tests use what the host answers with. File dialog calls reply
 * only after the dialog closes, so those tests start the call, work the dialog from the event loop
 * and then wait for the result.
 */
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/connectivity/connectivity_source.h"
#include "plugins/geolocation/geolocation_plugin.h"
#include "plugins/share/share_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "tests/support/plugin_host.h"
#include "tests/support/test_class_runner.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace Qt::StringLiterals;
using zuvaro::engine::MethodResult;
using zuvaro::plugins::ConnectivityPlugin;
using zuvaro::plugins::ConnectivitySource;
using zuvaro::plugins::SharePlugin;
using zuvaro::plugins::UrlLauncherPlugin;
using zuvaro::plugins::test::EventRecorder;
using zuvaro::plugins::test::PluginHost;
using Reachability = QNetworkInformation::Reachability;
using TransportMedium = QNetworkInformation::TransportMedium;

namespace {

// A network the test switches by hand.
class ManualConnectivitySource : public ConnectivitySource {
public:
    Reachability reachability() const override { return m_reachability; }
    TransportMedium transportMedium() const override { return m_transport; }

    // Both values are stored before the signal goes out, so a listener that reads them back sees
    // the new pair. The signal is sent even when nothing differs, which leaves the filtering of
    // repeats to the plugin.
    void set(Reachability reachability, TransportMedium transport) {
        m_reachability = reachability;
        m_transport = transport;
        Q_EMIT changed();
    }

private:
    // The starting state, online by cable, is what the change test moves away from with its first
    // set().
    Reachability m_reachability = Reachability::Online;
    TransportMedium m_transport = TransportMedium::Ethernet;
};

// Carries the address as plain text and not as a QUrl, so malformed and empty addresses reach the
// plugin exactly as written.
QCborMap urlArgs(const QString& url) {
    return QCborMap{{QStringLiteral("url"), url}};
}

// Returns the first visible file dialog, or null. A dialog with a parent is still a top-level
// window, so it is found here; the visibility check passes over one that was closed but not yet
// deleted. Callers poll this, as the dialog appears and goes away from the event loop.
QFileDialog* openFileDialog() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}  // namespace

// The file manager of the session, played on the test's own bus: records what it was asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Grows with each call and is never cleared, so a compare against it covers all requests made
    // so far.
    QStringList shown;

public Q_SLOTS:
    // The slot's name and parameter types form the D-Bus method that callers look up, and it must
    // stay a public slot for ExportAllSlots to publish it. The class info above sets the interface
    // name, which Qt would otherwise derive from the class.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Lets the two enums be used as column types in connectivityKinds_data and be fetched again in the
// test.
Q_DECLARE_METATYPE(Reachability)
Q_DECLARE_METATYPE(TransportMedium)

class DesktopPluginsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around every test function and every data row. A plugin made
    // inside a test is a local, so it is gone before cleanup destroys the host whose registrar it
    // was given.
    void init() { m_host = std::make_unique<PluginHost>(); }
    void cleanup() { m_host.reset(); }

    // geolocation

    // The service is on exactly when Qt finds a default position source that starts (none
    // where no GeoClue service runs, as in CI); the desktop grants the permission itself; a
    // position without a source is refused at once.
    void geolocationFollowsQtPositioning() {
        // Works out the expected answer with the same Qt call on the same machine, so the test
        // holds with and without a location service.
        std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
        const bool available = source && source->error() == QGeoPositionInfoSource::NoError;
        // Lets go of the test's own source before the plugin is asked, so the two do not use the
        // service at the same time.
        source.reset();
        QCOMPARE(m_host->call(QStringLiteral("geolocation"), QStringLiteral("isLocationServiceEnabled")),
                 MethodResult::success(available));
        QCOMPARE(zuvaro::plugins::GeolocationPlugin::isServiceEnabled(), available);
        for (const char* method : {"checkPermission", "requestPermission"}) {
            QCOMPARE(m_host->call(QStringLiteral("geolocation"), QString::fromLatin1(method)),
                     MethodResult::success(QStringLiteral("granted")));
        }
        // Only the refusal is checked; with a working service the answer would depend on a real
        // position arriving.
        if (!available) {
            const MethodResult position =
                m_host->call(QStringLiteral("geolocation"), QStringLiteral("getCurrentPosition"),
                             QCborMap{{QStringLiteral("highAccuracy"), true}});
            QCOMPARE(position.errorCode(), QStringLiteral("service-disabled"));
        }
        // An unknown method is reported as not implemented, which is a different outcome from an
        // error reply.
        QVERIFY(m_host->call(QStringLiteral("geolocation"), QStringLiteral("watch")).isNotImplemented());
    }

    // url_launcher

    void onlyAllowedSchemesLaunch_data() {
        // Five schemes pass: https, http, tel, mailto and sms, and capitals make no difference.
        // The web schemes also need a host. The file row is refused because the file does not
        // exist, not because of its scheme; fileAddresses covers the ones that pass.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://zuvaro.app/help?a=1") << true;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080/") << true;
        QTest::newRow("scheme in capitals") << QStringLiteral("HTTPS://zuvaro.app") << true;
        QTest::newRow("tel") << QStringLiteral("tel:+861012345678") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:help@zuvaro.app?subject=Hi") << true;
        QTest::newRow("sms") << QStringLiteral("sms:+861012345678") << true;
        QTest::newRow("http without host") << QStringLiteral("http:///path") << false;
        QTest::newRow("file that is not there") << QStringLiteral("file:///no/such/file.pdf") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("data") << QStringLiteral("data:text/html,<b>x</b>") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://zuvaro.app/file") << false;
        QTest::newRow("custom scheme") << QStringLiteral("zuvaro://chat/1") << false;
        QTest::newRow("no scheme") << QStringLiteral("zuvaro.app/help") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("malformed") << QStringLiteral("http://exa mple.com") << false;
    }
    void onlyAllowedSchemesLaunch() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QList<QUrl> opened;
        // The opener is replaced by one that notes the address and claims success, so no browser
        // or mail program starts and the test can see exactly what would have been opened.
        UrlLauncherPlugin plugin(
            m_host->registrar(QStringLiteral("url_launcher")),
            [&opened](const QUrl& url) {
                opened.append(url);
                return true;
            },
            nullptr);

        // The two methods refuse differently: for the same bad address canLaunch succeeds with
        // false, while launch returns an error.
        QCOMPARE(m_host->call(QStringLiteral("url_launcher"), QStringLiteral("canLaunch"), urlArgs(url)),
                 MethodResult::success(allowed));
        const MethodResult launched =
            m_host->call(QStringLiteral("url_launcher"), QStringLiteral("launch"), urlArgs(url));
        if (allowed) {
            QCOMPARE(launched, MethodResult::success(true));
            // QUrl lower-cases the scheme when parsing, so the row in capitals compares equal too.
            QCOMPARE(opened, QList<QUrl>{QUrl(url)});
        } else {
            QVERIFY(launched.isError());
            QCOMPARE(launched.errorCode(), QStringLiteral("unsupported-scheme"));
            // The refusal must come before the opener is called, not after it.
            QVERIFY(opened.isEmpty());
        }
    }

    // File addresses: only an existing regular file with a default application for its type.
    void fileAddresses() {
        // Moves the QStandardPaths locations to a test folder, so the association file written
        // below does not replace the user's own. The mode is not switched back and holds for the
        // tests that run later in this process.
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir dir;
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(config);
        QFile associations(config + QStringLiteral("/mimeapps.list"));
        QVERIFY(associations.open(QIODevice::WriteOnly));
        // Names a default application for PDF alone; this entry is what makes the report
        // launchable and the file of unknown type not.
        associations.write("[Default Applications]\napplication/pdf=reader.desktop\n");
        associations.close();
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        const QString unknown = dir.filePath(QStringLiteral("data.zzunknown"));
        QFile other(unknown);
        QVERIFY(other.open(QIODevice::WriteOnly));
        // Control bytes together with an unknown suffix keep the type detection from taking the
        // file for text or another known format.
        other.write(QByteArray(16, '\x01'));
        other.close();
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        // A pipe exists but is not a regular file. Opening one for reading waits until somebody
        // writes to it, so the plugin has to refuse it by its kind without opening it. It lies in
        // the temporary folder and goes away with it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        QList<QUrl> opened;
        UrlLauncherPlugin plugin(
            m_host->registrar(QStringLiteral("url_launcher")),
            [&opened](const QUrl& url) {
                opened.append(url);
                return true;
            },
            nullptr);
        const auto can = [this](const QString& path) {
            return m_host->call(QStringLiteral("url_launcher"), QStringLiteral("canLaunch"),
                                urlArgs(QUrl::fromLocalFile(path).toString()));
        };
        QCOMPARE(can(pdf), MethodResult::success(true));
        QCOMPARE(can(dir.filePath(QStringLiteral("missing.pdf"))), MethodResult::success(false));
        QCOMPARE(can(dir.path()), MethodResult::success(false));
        QCOMPARE(can(fifo), MethodResult::success(false));
        QCOMPARE(can(unknown), MethodResult::success(false));  // nothing opens its type

        const MethodResult launched = m_host->call(QStringLiteral("url_launcher"), QStringLiteral("launch"),
                                                   urlArgs(QUrl::fromLocalFile(pdf).toString()));
        QCOMPARE(launched, MethodResult::success(true));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});
        // launch makes its own check and does not depend on canLaunch having been asked first: the
        // pipe is refused and the opener's list stays at one entry.
        const MethodResult refused = m_host->call(QStringLiteral("url_launcher"), QStringLiteral("launch"),
                                                  urlArgs(QUrl::fromLocalFile(fifo).toString()));
        QVERIFY(refused.isError());
        QCOMPARE(opened.size(), 1);
        // The association file is outside the temporary folder, so it has to be removed
        // separately.
        QFile::remove(config + QStringLiteral("/mimeapps.list"));
    }

    // share: the file manager shows the file; without one, its folder opens.
    void shareRevealsTheFile() {
        QTemporaryDir dir;
        // The space is deliberate: the file manager must receive the address encoded, with "a
        // b.txt" sent as "a%20b.txt".
        const QString path = dir.filePath(QStringLiteral("a b.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QList<QUrl> opened;
        SharePlugin plugin(m_host->registrar(QStringLiteral("share")), nullptr, [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        });
        const QCborMap arguments{{QStringLiteral("path"), path}};
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Needs a running session bus; without one the test fails here rather than being skipped.
        QVERIFY(bus.isConnected());
        // Gives up the name in case this connection holds it, so the first call finds no file
        // manager of the test's making.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        // No file manager: the folder.
        QCOMPARE(m_host->call(QStringLiteral("share"), QStringLiteral("shareFile"), arguments),
                 MethodResult::success(true));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

        FileManagerStandIn standIn;
        // The object is published before the name is taken, so whoever sees the name can already
        // reach the object behind it.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QCOMPARE(m_host->call(QStringLiteral("share"), QStringLiteral("shareFile"), arguments),
                 MethodResult::success(true));
        QCOMPARE(standIn.shown, QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        // Still the one folder from the first call: when the file manager answers, the fallback is
        // not used as well.
        QCOMPARE(opened.size(), 1);
        // The name and the object are withdrawn while standIn is still alive, and later tests get
        // the fallback again.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));

        // A file that does not exist is a success with false, not an error reply.
        const QCborMap missing{{QStringLiteral("path"), dir.filePath(QStringLiteral("gone"))}};
        QCOMPARE(m_host->call(QStringLiteral("share"), QStringLiteral("shareFile"), missing),
                 MethodResult::success(false));
    }

    // shareFiles: the first file as shareFile shows it, and the text in the share window.
    void shareFilesRevealsTheFileAndShowsTheText() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("card.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QList<QUrl> opened;
        SharePlugin plugin(m_host->registrar(QStringLiteral("share")), nullptr, [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        });
        // Had shareRevealsTheFile stopped at a failed compare, its own release of the name would
        // have been skipped, so it is released again here to get the folder fallback.
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        const QCborMap arguments{
            {QStringLiteral("paths"), QCborArray{path}},
            {QStringLiteral("mimeType"), QStringLiteral("image/png")},
            {QStringLiteral("text"), QStringLiteral("Ann's QR contact card\ntandelo://user/1")},
            {QStringLiteral("copyLabel"), QStringLiteral("Copy")},
            {QStringLiteral("closeLabel"), QStringLiteral("Close")}};
        QCOMPARE(m_host->call(QStringLiteral("share"), QStringLiteral("shareFiles"), arguments),
                 MethodResult::success(true));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
        // One call does both jobs: the folder was opened for the file, and the window with the
        // text is up at the same time.
        QVERIFY(plugin.shareDialog());
        auto* text = plugin.shareDialog()->findChild<QPlainTextEdit*>(QStringLiteral("share_text"));
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), QStringLiteral("Ann's QR contact card\ntandelo://user/1"));
        // Removes the window of the first call, so that it does not stay open during the calls
        // below.
        delete plugin.shareDialog();

        // The copy leaves the original map untouched, and insert replaces the existing "paths"
        // entry. A list naming a missing file is a valid request that gives false; no list at all
        // is a malformed one and gives "invalid-argument".
        QCborMap gone = arguments;
        gone.insert(QStringLiteral("paths"), QCborArray{dir.filePath(QStringLiteral("gone.png"))});
        QCOMPARE(m_host->call(QStringLiteral("share"), QStringLiteral("shareFiles"), gone),
                 MethodResult::success(false));
        QCborMap noPaths = arguments;
        noPaths.remove(QStringLiteral("paths"));
        QCOMPARE(m_host->call(QStringLiteral("share"), QStringLiteral("shareFiles"), noPaths).errorCode(),
                 QStringLiteral("invalid-argument"));
    }

    // Here the address is allowed but the opener returns false, which must come back as
    // "launch-failed" and not as a scheme refusal. A call without arguments is told apart from
    // both.
    void aLaunchTheSystemRefusesIsAnError() {
        UrlLauncherPlugin plugin(
            m_host->registrar(QStringLiteral("url_launcher")), [](const QUrl&) { return false; }, nullptr);
        const MethodResult result = m_host->call(QStringLiteral("url_launcher"), QStringLiteral("launch"),
                                                 urlArgs(QStringLiteral("https://zuvaro.app")));
        QVERIFY(result.isError());
        QCOMPARE(result.errorCode(), QStringLiteral("launch-failed"));
        const MethodResult missing = m_host->call(QStringLiteral("url_launcher"), QStringLiteral("launch"));
        QCOMPARE(missing.errorCode(), QStringLiteral("invalid-argument"));
    }

    // pasteboard

    void pasteboardReadsTextImageAndFiles() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString channel = QStringLiteral("pasteboard");

        clipboard->clear();
        // Polled because a clipboard change may arrive only after the event loop has run.
        QTRY_COMPARE(m_host->call(channel, QStringLiteral("text")),
                     MethodResult::success(QCborValue(nullptr)));
        // The empty answers differ by method: text and image give null, files gives an empty list.
        QCOMPARE(m_host->call(channel, QStringLiteral("image")), MethodResult::success(QCborValue(nullptr)));
        QCOMPARE(m_host->call(channel, QStringLiteral("files")), MethodResult::success(QCborArray()));

        clipboard->setText(QStringLiteral("hello \u4f60\u597d"));
        QTRY_COMPARE(m_host->call(channel, QStringLiteral("text")),
                     MethodResult::success(QStringLiteral("hello \u4f60\u597d")));

        // Small but lopsided: an opaque red pixel in one corner and a half-transparent blue one in
        // the opposite corner, on a transparent ground. A flipped picture or a lost alpha channel
        // would no longer match.
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image.setPixelColor(0, 0, QColor(255, 0, 0));
        image.setPixelColor(2, 1, QColor(0, 0, 255, 128));
        clipboard->setImage(image);
        const MethodResult png = m_host->call(channel, QStringLiteral("image"));
        QVERIFY(png.value().isByteArray());
        const QByteArray bytes = png.value().toByteArray();
        QVERIFY(bytes.startsWith("\x89PNG"));
        // PNG keeps every pixel, but its reader may pick another memory format, so the picture is
        // converted back before the two are compared.
        QCOMPARE(QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32), image);

        // The clipboard takes ownership in setMimeData, so the test must not delete this object.
        auto* files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                        QUrl(QStringLiteral("https://zuvaro.app/remote.png")),
                        QUrl::fromLocalFile(QStringLiteral("/tmp/\u4e2d.png"))});
        clipboard->setMimeData(files);
        // Three addresses give two paths: the web address is left out, the local ones keep their
        // order, and they come back as paths, not as file addresses.
        QCOMPARE(m_host->call(channel, QStringLiteral("files")),
                 MethodResult::success(
                     QCborArray{QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/\u4e2d.png")}));
        // The clipboard is shared by the whole session, so the test leaves it empty for those that
        // follow.
        clipboard->clear();
    }

    // share

    void shareShowsTheTextWithCopyAndClose() {
        const QString channel = QStringLiteral("share");
        QCborMap origin{{QStringLiteral("x"), 40},
                        {QStringLiteral("y"), 50},
                        {QStringLiteral("width"), 100},
                        {QStringLiteral("height"), 30}};
        const QCborMap arguments{
            {QStringLiteral("text"), QStringLiteral("abc shared a moment\nMoment ID: 7")},
            {QStringLiteral("subject"), QStringLiteral("Share Moment")},
            {QStringLiteral("origin"), origin},
            {QStringLiteral("copyLabel"), QStringLiteral("\u590d\u5236")},
            {QStringLiteral("closeLabel"), QStringLiteral("\u5173\u95ed")}};
        // The reply comes while the window is still open, which is why the test can go on to
        // examine it; the window is not modal either.
        QCOMPARE(m_host->call(channel, QStringLiteral("shareText"), arguments), MethodResult::success(true));
        QDialog* dialog = nullptr;
        // The plugin serving this call is not a local of the test, so the window is found by its
        // object name among the visible top-level ones.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("share_dialog") && widget->isVisible())
                dialog = qobject_cast<QDialog*>(widget);
        }
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Share Moment"));
        auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("share_text"));
        QVERIFY(text && text->isReadOnly());
        QCOMPARE(text->toPlainText(), QStringLiteral("abc shared a moment\nMoment ID: 7"));
        auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("share_copy"));
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("share_close"));
        QVERIFY(copy && close);
        QCOMPARE(copy->text(), QStringLiteral("\u590d\u5236"));
        QCOMPARE(close->text(), QStringLiteral("\u5173\u95ed"));
        // Emptied first, so the text found after the click can only have come from the copy
        // button.
        QGuiApplication::clipboard()->clear();
        copy->click();
        QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                     QStringLiteral("abc shared a moment\nMoment ID: 7"));
        // QPointer turns null when its object is destroyed, so this waits for the window to be
        // deleted and not merely hidden. The pointer named dialog must not be used after this.
        QPointer<QDialog> gone(dialog);
        close->click();
        QTRY_VERIFY(!gone);

        // Without an origin it still shows; without a text it is refused.
        QCborMap plain = arguments;
        // An explicit null stands for "no origin" and must be accepted like a missing entry.
        plain.insert(QStringLiteral("origin"), QCborValue(nullptr));
        QCOMPARE(m_host->call(channel, QStringLiteral("shareText"), plain), MethodResult::success(true));
        QCOMPARE(m_host->call(channel, QStringLiteral("shareText"), QCborMap{}).errorCode(),
                 QStringLiteral("invalid-argument"));
        QGuiApplication::clipboard()->clear();
    }

    // connectivity

    void connectivityKinds_data() {
        // Reachability is decided first: disconnected gives "none" even with a Wi-Fi medium, and
        // unknown gives "unknown". Online, local and site all count as connected, and then the
        // medium picks the kind; cellular is named "mobile", while Bluetooth and an unknown medium
        // fall under "other".
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<TransportMedium>("transport");
        QTest::addColumn<QString>("kind");
        QTest::newRow("wifi") << Reachability::Online << TransportMedium::WiFi << QStringLiteral("wifi");
        QTest::newRow("ethernet") << Reachability::Online << TransportMedium::Ethernet
                                  << QStringLiteral("ethernet");
        QTest::newRow("cellular") << Reachability::Online << TransportMedium::Cellular
                                  << QStringLiteral("mobile");
        QTest::newRow("bluetooth") << Reachability::Online << TransportMedium::Bluetooth
                                   << QStringLiteral("other");
        QTest::newRow("transport unknown")
            << Reachability::Online << TransportMedium::Unknown << QStringLiteral("other");
        QTest::newRow("local network only")
            << Reachability::Local << TransportMedium::WiFi << QStringLiteral("wifi");
        QTest::newRow("site only") << Reachability::Site << TransportMedium::Ethernet
                                   << QStringLiteral("ethernet");
        QTest::newRow("disconnected")
            << Reachability::Disconnected << TransportMedium::WiFi << QStringLiteral("none");
        QTest::newRow("cannot tell") << Reachability::Unknown << TransportMedium::Unknown
                                     << QStringLiteral("unknown");
    }
    void connectivityKinds() {
        QFETCH(Reachability, reachability);
        QFETCH(TransportMedium, transport);
        QFETCH(QString, kind);
        auto source = std::make_unique<ManualConnectivitySource>();
        // Set before the plugin takes the source, so check must read the current state and cannot
        // rely on having seen a change.
        source->set(reachability, transport);
        ConnectivityPlugin plugin(m_host->registrar(QStringLiteral("connectivity")), std::move(source),
                                  nullptr);
        QCOMPARE(m_host->call(QStringLiteral("connectivity"), QStringLiteral("check")),
                 MethodResult::success(QCborArray{kind}));
    }

    void connectivityChangesReachTheApplication() {
        // Listens from before the plugin exists, so an event sent during its construction would be
        // counted as well and upset the totals below.
        EventRecorder events(&m_host->messenger, QStringLiteral("connectivity/events"));
        auto owned = std::make_unique<ManualConnectivitySource>();
        // Ownership goes to the plugin in the next statement; this plain pointer stays usable for
        // as long as the plugin lives, which is to the end of the test.
        ManualConnectivitySource* source = owned.get();
        ConnectivityPlugin plugin(m_host->registrar(QStringLiteral("connectivity")), std::move(owned),
                                  nullptr);

        source->set(Reachability::Disconnected, TransportMedium::Unknown);
        QTRY_COMPARE(events.calls.size(), 1);
        QCOMPARE(events.calls.at(0).method, QStringLiteral("onChanged"));
        QCOMPARE(events.calls.at(0).arguments, QCborValue(QCborArray{QStringLiteral("none")}));

        // A change the application cannot see (the same kind) is not sent; the next real one is.
        source->set(Reachability::Disconnected, TransportMedium::WiFi);
        // Both switches happen before the event loop runs again. The kinds go from "none" to
        // "none" to "wifi", so two events are expected in total; had the repeat been sent, the
        // entry at index 1 would be "none".
        source->set(Reachability::Online, TransportMedium::WiFi);
        QTRY_COMPARE(events.calls.size(), 2);
        QCOMPARE(events.calls.at(1).arguments, QCborValue(QCborArray{QStringLiteral("wifi")}));
        QCOMPARE(m_host->call(QStringLiteral("connectivity"), QStringLiteral("check")),
                 MethodResult::success(QCborArray{QStringLiteral("wifi")}));
    }

    void theSystemsConnectivityAnswersWithAKnownKind() {
        // Whatever backend this machine has, or none: the answer is one known kind.
        const MethodResult result = m_host->call(QStringLiteral("connectivity"), QStringLiteral("check"));
        QVERIFY(result.isSuccess());
        const QCborArray kinds = result.value().toArray();
        // The answer is a list, and at(0) below needs this check to have passed.
        QCOMPARE(kinds.size(), 1);
        const QStringList known = {QStringLiteral("wifi"),   QStringLiteral("ethernet"),
                                   QStringLiteral("mobile"), QStringLiteral("other"),
                                   QStringLiteral("none"),   QStringLiteral("unknown")};
        QVERIFY2(known.contains(kinds.at(0).toString()), qPrintable(kinds.at(0).toString()));
    }

    // file_selector

    void fileDialogs_data() {
        // Every method is run once confirmed and once cancelled, since the cancelled answer is not
        // the same for all of them.
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("accept");
        QTest::newRow("open, accepted") << QStringLiteral("openFile") << true;
        QTest::newRow("open, cancelled") << QStringLiteral("openFile") << false;
        QTest::newRow("open several, accepted") << QStringLiteral("openFiles") << true;
        QTest::newRow("open several, cancelled") << QStringLiteral("openFiles") << false;
        QTest::newRow("save, accepted") << QStringLiteral("getSavePath") << true;
        QTest::newRow("save, cancelled") << QStringLiteral("getSavePath") << false;
        QTest::newRow("folder, accepted") << QStringLiteral("getDirectoryPath") << true;
        QTest::newRow("folder, cancelled") << QStringLiteral("getDirectoryPath") << false;
    }
    void fileDialogs() {
        QFETCH(QString, method);
        QFETCH(bool, accept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("albums")));
        // The host's window has to be up because the dialog is expected to be its modal child.
        m_host->window.show();

        // One map serves all four methods. Extensions may come with or without a dot, so "png" and
        // ".jpg" become "*.png *.jpg", and a group without extensions becomes "(*)".
        const QCborMap args{
            {QStringLiteral("acceptedTypeGroups"),
             QCborArray{QCborMap{{QStringLiteral("label"), QStringLiteral("Images")},
                                 {QStringLiteral("extensions"),
                                  QCborArray{QStringLiteral("png"), QStringLiteral(".jpg")}}},
                        QCborMap{{QStringLiteral("label"), QStringLiteral("Everything")}}}},
            {QStringLiteral("initialDirectory"), dir.path()},
            {QStringLiteral("confirmButtonText"), QStringLiteral("Pick")},
            // Only a name is taken from the suggestion.
            {QStringLiteral("suggestedName"), QStringLiteral("../../report.txt")},
            {QStringLiteral("title"), QStringLiteral("Save File")},
        };
        std::optional<MethodResult> result;
        // Started without waiting, because the answer comes only when the dialog is closed further
        // down. The callback writes into result by reference, so each path that passes waits for
        // the answer before leaving the function.
        QCoro::connect(zuvaro::engine::MethodChannel(QStringLiteral("file_selector"), &m_host->messenger)
                           .invokeMethod(method, args),
                       this, [&result](const MethodResult& answer) { result = answer; });

        QTRY_VERIFY(openFileDialog());
        QFileDialog* dialog = openFileDialog();
        QCOMPARE(dialog->parentWidget(), &m_host->window);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Pick"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save File"));
        // The filters are checked only for the methods that deal with files.
        if (method != u"getDirectoryPath")
            QCOMPARE(dialog->nameFilters(),
                     (QStringList{QStringLiteral("Images (*.png *.jpg)"), QStringLiteral("Everything (*)")}));
        QVERIFY(!result.has_value());  // the event loop ran while the dialog was up

        // The user types a name into the dialog's name field.
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameField);
        QCborValue expected = QCborValue(nullptr);
        if (method == u"openFile") {
            nameField->setText(QStringLiteral("picture.png"));
            expected = picture;
        } else if (method == u"openFiles") {
            nameField->setText(QStringLiteral("picture.png"));
            // Cancelling openFiles gives an empty list; the other three methods give null, which
            // is set further down.
            expected = accept ? QCborValue(QCborArray{picture}) : QCborValue(QCborArray());
        } else if (method == u"getSavePath") {
            // The field already holds the suggestion cut down to its last part: "../../report.txt"
            // shows as "report.txt". The test leaves it as it is, and the file need not exist to
            // be returned.
            QCOMPARE(nameField->text(), QStringLiteral("report.txt"));
            expected = dir.filePath(QStringLiteral("report.txt"));
        } else {
            nameField->setText(QStringLiteral("albums"));
            expected = dir.filePath(QStringLiteral("albums"));
        }
        if (accept) {
            // QFileDialog makes accept protected, so it cannot be called directly here. Going
            // through the QDialog slot still ends in the file dialog's override, which checks the
            // typed name.
            QMetaObject::invokeMethod(dialog, &QDialog::accept);  // as the confirm button does
        } else {
            dialog->reject();
            if (method != u"openFiles")
                expected = QCborValue(nullptr);
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, MethodResult::success(expected));
        // Waits until no dialog is visible, so the next row cannot pick up this one by mistake.
        QTRY_VERIFY(!openFileDialog());
    }

    // The dialog's side bar shows its places whole, and the file list its type and date columns.
    void fileDialogShowsItsNamesWhole() {
        // Qt's dialog keeps its last splitter and columns: each run starts from none.
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
        QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tmp.onboarding-pictures-XXXXXX")));
        QVERIFY(dir.isValid());
        {
            QFile file(dir.filePath(QStringLiteral("harbour.png")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromHex("89504e470d0a1a0a"));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("albums")));
        m_host->window.resize(1200, 800);
        m_host->window.show();
        std::optional<MethodResult> result;
        QCoro::connect(zuvaro::engine::MethodChannel(QStringLiteral("file_selector"), &m_host->messenger)
                           .invokeMethod(QStringLiteral("openFile"),
                                         QCborMap{{QStringLiteral("initialDirectory"), dir.path()}}),
                       this, [&result](const MethodResult& answer) { result = answer; });
        QTRY_VERIFY(openFileDialog());
        QFileDialog* dialog = openFileDialog();
        QTRY_VERIFY(dialog->isVisible());
        // The side bar and the tree below are found by the object names Qt gives them inside its
        // widget dialog.
        auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        QVERIFY(sidebar);
        QAbstractItemModel* places = sidebar->model();
        QVERIFY(places->rowCount() > 0);
        for (int row = 0; row < places->rowCount(); ++row) {
            const QModelIndex index = places->index(row, 0);
            const QString text = index.data(Qt::DisplayRole).toString();
            // The text's width plus the icon and 12 pixels around them: a name 90 wide with a 16
            // pixel icon needs 118. A narrower viewport would cut the name short.
            const int needed =
                sidebar->fontMetrics().horizontalAdvance(text) + sidebar->iconSize().width() + 12;
            QVERIFY2(sidebar->viewport()->width() >= needed,
                     qPrintable(u"\"%1\" needs %2 px of %3"_s.arg(text).arg(needed).arg(
                         sidebar->viewport()->width())));
        }
        auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(files);
        // The folder is read in the background, so the picture and the "albums" folder may turn up
        // late; the rows must be there before their texts are measured.
        QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 2);
        // An item view's delegate keeps a focus frame's margin and a pixel each side of its text.
        const int margins =
            2 * (files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files) + 1);
        for (const int column : {2, 3}) {
            for (int row = 0; row < 2; ++row) {
                const QString text = files->model()->index(row, column, files->rootIndex()).data().toString();
                const int needed = files->fontMetrics().horizontalAdvance(text) + margins;
                // Polled, because the columns can only be fitted to their contents after the rows
                // have arrived.
                QTRY_VERIFY2(files->header()->sectionSize(column) >= needed,
                             qPrintable(u"\"%1\" needs %2 px of %3"_s.arg(text).arg(needed).arg(
                                 files->header()->sectionSize(column))));
            }
        }
        // Closes the dialog and waits for its answer, since the callback still refers to the local
        // result.
        dialog->reject();
        QTRY_VERIFY(result.has_value());
    }

    // Without a folder (or with one that is gone) the dialog starts in the home folder, never in
    // the folder the program was started from; the dismissing button takes the client's text look.
    void fileDialogStartsAtHomeAndCancelIsSecondary_data() {
        // The empty string stands for leaving the entry out altogether; the test adds the argument
        // only when there is a value.
        QTest::addColumn<QString>("initialDirectory");
        QTest::newRow("no folder") << QString();
        QTest::newRow("a folder that is gone") << QStringLiteral("/nonexistent/zuvaro/pictures");
    }
    void fileDialogStartsAtHomeAndCancelIsSecondary() {
        QFETCH(QString, initialDirectory);
        // The client's sheet, in short: push buttons filled black, text buttons without a fill.
        const QString sheetBefore = qApp->styleSheet();
        qApp->setStyleSheet(
            QStringLiteral("QPushButton { background-color: #000000; color: white; border: none; }"
                           " QPushButton[buttonStyle=\"text\"] { background-color: transparent;"
                           " color: #000000; }"));
        // A failed check returns from the function at once; the guard puts the old sheet back in
        // that case too, so the black buttons do not reach later tests.
        const auto restoreSheet = qScopeGuard([&sheetBefore] { qApp->setStyleSheet(sheetBefore); });
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        // Moves the working folder away from home. If both were the same, a dialog that wrongly
        // started in the working folder would pass.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        m_host->window.show();
        QCborMap args;
        if (!initialDirectory.isEmpty())
            args.insert(QStringLiteral("initialDirectory"), initialDirectory);
        std::optional<MethodResult> result;
        QCoro::connect(zuvaro::engine::MethodChannel(QStringLiteral("file_selector"), &m_host->messenger)
                           .invokeMethod(QStringLiteral("openFiles"), args),
                       this, [&result](const MethodResult& answer) { result = answer; });
        QTRY_VERIFY(openFileDialog());
        QFileDialog* dialog = openFileDialog();
        // Set back as soon as the dialog is up and before the next check, so a failure there does
        // not leave the process in a temporary folder that is about to be deleted.
        QDir::setCurrent(before);
        QCOMPARE(dialog->directory().absolutePath(), QDir::homePath());
        auto* box = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(box);
        // The count makes sure there is one dismissing button; otherwise a box without any would
        // pass the loop unnoticed.
        int rejecting = 0;
        for (QAbstractButton* button : box->buttons()) {
            const bool reject = box->buttonRole(button) == QDialogButtonBox::RejectRole;
            rejecting += reject ? 1 : 0;
            QCOMPARE(button->property("buttonStyle").toString(), reject ? QStringLiteral("text") : QString());
        }
        QCOMPARE(rejecting, 1);
        // As drawn: the confirming button filled, Cancel without the fill.
        QTRY_VERIFY(dialog->isVisible());
        for (QAbstractButton* button : box->buttons()) {
            const QImage picture = button->grab().toImage();
            // Four pixels in from the left at half height lies inside the button but normally
            // short of its centred caption, so the colour read is the fill and not a letter.
            const QColor middle = picture.pixelColor(4, picture.height() / 2);
            const bool reject = box->buttonRole(button) == QDialogButtonBox::RejectRole;
            // Passes when exactly one of the two holds: a black confirming button gives true !=
            // false, a clear Cancel gives false != true. A black Cancel or an unfilled confirming
            // button fails.
            QVERIFY2((middle == QColor(Qt::black)) != reject,
                     qPrintable(button->text() + u' ' + middle.name()));
        }
        dialog->reject();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, MethodResult::success(QCborArray()));
    }

    // A group must be a map, and here it is a bare string. The refusal comes without a dialog, so
    // the ordinary waiting call can be used and no window may be left behind.
    void malformedTypeGroupsAreRefused() {
        const MethodResult result =
            m_host->call(QStringLiteral("file_selector"), QStringLiteral("openFile"),
                         QCborMap{{QStringLiteral("acceptedTypeGroups"), QCborArray{QStringLiteral("png")}}});
        QVERIFY(result.isError());
        QCOMPARE(result.errorCode(), QStringLiteral("invalid-argument"));
        QVERIFY(!openFileDialog());
    }

    // The title has to be text; the number 7 is refused rather than converted, again before a
    // dialog opens.
    void aTitleThatIsNotTextIsRefused() {
        const MethodResult result =
            m_host->call(QStringLiteral("file_selector"), QStringLiteral("getSavePath"),
                         QCborMap{{QStringLiteral("title"), 7}});
        QVERIFY(result.isError());
        QCOMPARE(result.errorCode(), QStringLiteral("invalid-argument"));
        QVERIFY(!openFileDialog());
    }

private:
    // Owned here and not by each test, so that it lives until cleanup, after the plugins and
    // sources local to the test are gone.
    std::unique_ptr<PluginHost> m_host;
};

ZUVARO_TEST_MAIN(DesktopPluginsTest)
#include "desktop_plugins_test.moc"
