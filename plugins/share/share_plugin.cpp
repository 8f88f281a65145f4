/*
 * Hands text and files over to the desktop. The handler chosen by method name checks its arguments
 * and then uses one or both of two helpers: revealFile, which asks the file manager over D-Bus and
 * falls back to the opener, and showTextWindow, which builds a small window. Calls share m_dialog,
 * a guarded pointer to the open window that turns null by itself once the window is deleted.
 * Nothing here is awaited, so each call is finished, D-Bus wait included, before its answer goes
 * back.
 */
#include "plugins/share/share_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QCborArray>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// Gives a rectangle only when all four numbers are present; otherwise the window goes wherever the
// window system puts it. int() cuts fractions toward zero, so an x of 10.7 becomes 10.
std::optional<QRect> shareOrigin(const QCborValue& arguments) {
    const QCborValue origin = arguments.toMap().value(QStringLiteral("origin"));
    if (!origin.isMap()) {
        return std::nullopt;
    }
    const auto x = numberArgument(origin, QStringLiteral("x"));
    const auto y = numberArgument(origin, QStringLiteral("y"));
    const auto width = numberArgument(origin, QStringLiteral("width"));
    const auto height = numberArgument(origin, QStringLiteral("height"));
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    return QRect(int(*x), int(*y), int(*width), int(*height));
}

}  // namespace

// An empty std::function tests as false and is replaced, so m_opener can be called later without a
// check.
SharePlugin::SharePlugin(engine::PluginRegistrar* registrar, QObject* parent, Opener opener)
    : ChannelPlugin(registrar, parent)
    , m_opener(opener ? std::move(opener) : Opener(&QDesktopServices::openUrl)) {}

SharePlugin::~SharePlugin() {
    // The window has no parent, so it would outlive the plugin if it were still open. After the
    // user has closed it the pointer is null, and deleting null does nothing.
    delete m_dialog.data();
}

QCoro::Task<MethodResult> SharePlugin::handleMethodCall(MethodCall call) {
    if (call.method == u"shareText") {
        co_return shareText(call);
    }
    if (call.method == u"shareFile") {
        co_return shareFile(call);
    }
    if (call.method == u"shareFiles") {
        co_return shareFiles(call);
    }
    co_return MethodResult::notImplemented();
}

bool SharePlugin::showInFileManager(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Waits at most 3000 ms. A timeout or an absent service comes back as an error message rather
    // than a reply, so both count as not shown.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

MethodResult SharePlugin::shareFile(const MethodCall& call) {
    const std::optional<QString> path = stringArgument(call.arguments, QStringLiteral("path"));
    if (!path || path->isEmpty()) {
        return invalidArgument(QStringLiteral("A text \"path\" is required"));
    }
    const QFileInfo file(*path);
    // A missing file is an ordinary answer of false; the error is kept for a bad argument.
    if (!file.exists()) {
        return MethodResult::success(false);
    }
    return MethodResult::success(revealFile(file));
}

// The path is made absolute because another process does not share this one's working directory.
// The file manager gets the file itself, the opener only its folder: for "/data/a.pdf" that is
// "/data".
bool SharePlugin::revealFile(const QFileInfo& file) {
    if (showInFileManager(file.absoluteFilePath())) {
        return true;
    }
    // No file manager on the bus: the folder opens in whatever the desktop uses for folders.
    return m_opener(QUrl::fromLocalFile(file.absolutePath()));
}

MethodResult SharePlugin::shareFiles(const MethodCall& call) {
    const QCborValue paths = call.arguments.toMap().value(QStringLiteral("paths"));
    const std::optional<QString> text = stringArgument(call.arguments, QStringLiteral("text"));
    // Only the first entry is checked and used, so a list of two paths reveals the first.
    if (!paths.isArray() || paths.toArray().isEmpty() || !paths.toArray().at(0).isString() || !text) {
        return invalidArgument(QStringLiteral("shareFiles needs \"paths\" and a text"));
    }
    const QFileInfo file(paths.toArray().at(0).toString());
    // Returning here comes before any window work, so a text window from an earlier share stays
    // open.
    if (!file.exists()) {
        return MethodResult::success(false);
    }
    // Handed over either way: a desktop without a file manager still got its folder asked for.
    revealFile(file);
    showTextWindow(
        *text, QString(),
        stringArgument(call.arguments, QStringLiteral("copyLabel")).value_or(QStringLiteral("Copy")),
        stringArgument(call.arguments, QStringLiteral("closeLabel")).value_or(QStringLiteral("Close")),
        std::nullopt);
    return MethodResult::success(true);
}

MethodResult SharePlugin::shareText(const MethodCall& call) {
    const std::optional<QString> text = stringArgument(call.arguments, QStringLiteral("text"));
    if (!text) {
        return invalidArgument(QStringLiteral("shareText needs a text"));
    }
    const QString subject = stringArgument(call.arguments, QStringLiteral("subject")).value_or(QString());
    const QString copyLabel =
        stringArgument(call.arguments, QStringLiteral("copyLabel")).value_or(QStringLiteral("Copy"));
    const QString closeLabel =
        stringArgument(call.arguments, QStringLiteral("closeLabel")).value_or(QStringLiteral("Close"));

    showTextWindow(*text, subject, copyLabel, closeLabel, shareOrigin(call.arguments));
    return MethodResult::success(true);
}

void SharePlugin::showTextWindow(const QString& text, const QString& subject, const QString& copyLabel,
                                 const QString& closeLabel, const std::optional<QRect>& origin) {
    // One share window at a time: a new share replaces the old one.
    delete m_dialog.data();
    auto* dialog = new QDialog();
    dialog->setObjectName(QStringLiteral("share_dialog"));
    // Closing deletes the window, which clears m_dialog; shareDialog() then returns null and the
    // next share has nothing stale to delete.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->setWindowTitle(subject);
    auto* layout = new QVBoxLayout(dialog);
    auto* body = new QPlainTextEdit(text, dialog);
    body->setObjectName(QStringLiteral("share_text"));
    body->setReadOnly(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(body);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* copy = new QPushButton(copyLabel, dialog);
    copy->setObjectName(QStringLiteral("share_copy"));
    auto* close = new QPushButton(closeLabel, dialog);
    close->setObjectName(QStringLiteral("share_close"));
    buttons->addWidget(copy);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The click comes after this method has returned, when the referenced text may be gone, so the
    // lambda carries its own copy. With the dialog as context, the connection ends together with
    // the window.
    const QString copied = text;
    QObject::connect(copy, &QPushButton::clicked, dialog,
                     [copied] { QGuiApplication::clipboard()->setText(copied, QClipboard::Clipboard); });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    // The size must be set before the placement below, which reads width() and height() to keep
    // the window on the screen.
    dialog->resize(360, 240);
    if (origin) {
        // Below the view that shared, kept on its screen.
        QPoint place = origin->bottomLeft() + QPoint(0, 8);
        // When no screen contains the centre of the origin, the place is used as it is.
        if (const QScreen* screen = QGuiApplication::screenAt(origin->center())) {
            const QRect area = screen->availableGeometry();
            // On a 1920 by 1080 area at 0,0 an origin of 1800,1000 sized 100 by 40 gives the place
            // 1800,1047; the limits are 1919 - 360 = 1559 and 1079 - 240 = 839, so the window
            // lands at 1559,839. The inner max matters when the area is smaller than the window:
            // std::clamp requires that the upper bound is not below the lower one.
            place.setX(
                std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - dialog->width())));
            place.setY(
                std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() - dialog->height())));
        }
        dialog->move(place);
    }
    m_dialog = dialog;
    dialog->show();
}

void registerSharePlugin(engine::PluginRegistrar* registrar) {
    // The engine is passed as the parent, which ties the plugin's lifetime to it, so the pointer
    // is not kept here.
    new SharePlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_share_plugin.cpp"
