#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuvaro::app {

// The QR code of a group, which another user scans to join it: the card with the group's
// avatar, name and member count over the code of "tandelo://group/" + its invite link. It only
// shows the code. The code keeps its white panel in the dark theme too.
class GroupQrCodePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCodeSize = 240;
    static constexpr int kQuietMargin = 16;
    static constexpr int kCardMaxWidth = 420;
    static constexpr QRgb kFinderColor = 0xFF15171A;

    // `onBack` runs for the title bar's back arrow.
    GroupQrCodePage(QString name, std::optional<QString> avatar, qint64 memberCount, QString inviteLink,
                    std::function<void()> onBack = {}, QWidget* parent = nullptr);

    const QString& payload() const { return m_payload; }
    // The white panel with the code, `ratio` device pixels to the logical one: the finder
    // patterns in kFinderColor, the data modules black, the quiet margin white.
    static QImage renderCode(const QString& payload, qreal ratio = 1.0);

private:
    QString m_payload;
};

}  // namespace zuvaro::app
