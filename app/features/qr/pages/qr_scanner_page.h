#pragma once

#include "app/features/qr/services/qr_scanner.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
enum class AppLifecycleState;
}  // namespace zuvaro

namespace zuvaro::app {

class ImagePicker;

// The rules of the scanner screen, pure.
namespace qr_rules {

// A user read from the lookup's data.
struct ScannedUser {
    QString id;
    QString name;  // the nickname even when empty; else the username; else "User"
    std::optional<QString> username;
    std::optional<QString> avatarUrl;  // absolute
    std::optional<QString> bio;

    static ScannedUser fromJson(const QJsonObject& data);
};

// What the user card closes with.
enum class ScanAction { viewProfile, addFriend, cancel };

// A value that can go into a request path as one segment: not empty, not "." or "..", no
// control character, at most 256 characters.
bool isUsableValue(const QString& value);
// "/chat/<id>?name=…&type=…" and "/user/<id>?name=…", each with "&avatar=…" when there is an
// address; the ids as one path segment, the values encoded.
QString chatLocation(const QString& chatId, const QString& name, const QString& type,
                     const std::optional<QString>& avatarUrl);
QString userLocation(const QString& userId, const QString& name, const std::optional<QString>& avatarUrl);
// The error view's text for a kind of scanner failure, in the current language.
QString scannerErrorText(QrScannerErrorKind kind);
// The first non-empty trimmed value of a capture; empty when there is none.
QString firstValue(const QStringList& rawValues);

}  // namespace qr_rules

// The full-screen QR scanner behind "/scan": the camera with its window, or a picture from the
// gallery; it signs a desktop in, joins a group or channel by invitation, or opens a chat or the
// card of a scanned user.
class QRScannerPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWindowSide = 260;
    static constexpr int kWindowRadius = 24;
    static constexpr int kWindowLift = 40;  // the window's centre above the body's
    static constexpr int kHintsBottom = 52;
    static constexpr std::chrono::milliseconds kRepeatWindow{2000};
    static constexpr std::chrono::milliseconds kResumeDelay{350};

    explicit QRScannerPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~QRScannerPage() override;

    QrScanner* scanner() const { return m_scanner.get(); }
    bool isBusy() const { return m_busy; }
    bool torch() const { return m_torch; }
    // The error view is up, with this text and the scanner's detail.
    bool showsErrorView() const;
    QString errorViewText() const;
    QString errorViewDetail() const;
    // The scan window in the body's coordinates.
    QRect scanWindow() const;

    // A capture of the camera.
    void _handleDetect(const QStringList& rawValues);
    QCoro::Task<void> _pickFromGallery();
    QCoro::Task<void> _toggleTorch();
    void onLifecycle(zuvaro::AppLifecycleState state);

protected:
    void resizeEvent(QResizeEvent* event) override;

Q_SIGNALS:
    // An attempt ended and busy was cleared.
    void attemptEnded();

private:
    QCoro::Task<void> runDetected(QString value);
    QCoro::Task<void> _processRawValue(QString rawValue);
    QCoro::Task<void> processValue(QString rawValue);
    QCoro::Task<void> _joinGroupByInviteLink(QString code);
    QCoro::Task<void> _openPrivateChat(qr_rules::ScannedUser user);
    QCoro::Task<void> _confirmDesktopLogin(QString ticket);
    QCoro::Task<void> _resumeScanner();
    QCoro::Task<std::optional<qr_rules::ScannedUser>> _fetchScannedUser(QString value);
    QCoro::Task<std::optional<qr_rules::ScanAction>> askUserCard(qr_rules::ScannedUser user);
    bool _shouldIgnore(const QString& value);
    void setBusy(bool busy);
    void showMessage(const QString& text);
    void showError(const QrScannerError& error);
    void hideError();
    void replaceWith(const QString& location);
    void refreshTorch();

    ProviderContainer& m_container;
    std::unique_ptr<QrScanner> m_scanner;
    bool m_busy = false;
    bool m_torch = false;
    // Stopped by the lifecycle (hidden or paused): resumed starts it again.
    bool m_stoppedByLifecycle = false;
    std::optional<QString> m_lastValue;
    std::optional<qint64> m_lastValueUs;
    struct Ui;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
