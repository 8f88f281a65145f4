#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace zuvaro::app {

class CachedNetworkImage;

// The tiles of the notifications screen. Each shows one JSON item as the service sent it and
// reports a tap (and, for an own moment, the three-dot button) to the screen.

// Keeps the media addresses worth showing, in order: shorter than 5 characters is dropped, an
// upload path gets `apiUrl` in front, and every `devAddress` (when not empty) becomes `apiUrl`.
QStringList notificationValidUrls(const QStringList& urls, const QString& apiUrl, const QString& devAddress);
// The same over the current API endpoint and the build's development server address.
QStringList notificationValidUrls(const QStringList& urls);

// One moment of My Moments or My Likes: the author, the time, the private chip, the text, the
// video preview or up to three thumbnails, and the counts.
class NotificationMomentTile : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    static constexpr int kThumbnail = 60;
    static constexpr int kMaxThumbnails = 3;

    NotificationMomentTile(const QJsonObject& item, bool isDark, std::function<void()> onTap,
                           std::function<void()> onMore, bool isMyMoments, QWidget* parent = nullptr);

    const QJsonObject& item() const { return m_item; }
    QString nameText() const;
    bool showsPrivate() const { return m_private != nullptr; }
    QAbstractButton* moreButton() const { return m_more; }
    QLabel* contentLabel() const { return m_content; }
    // The 120 x 80 preview of a video moment, else null.
    QWidget* videoPreview() const { return m_video; }
    // The preview's picture; null for a video without a thumbnail (the dark tile).
    CachedNetworkImage* videoThumbnail() const { return m_videoImage; }
    QList<CachedNetworkImage*> thumbnails() const { return m_thumbnails; }
    QString likeCountText() const { return m_likes; }
    QString commentCountText() const { return m_comments; }

    // A button named after who or what it is about, the texts read after it; a press opens it.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* buildMedia();

    QJsonObject m_item;
    bool m_dark;
    std::function<void()> m_onTap;
    QLabel* m_name = nullptr;
    QWidget* m_private = nullptr;
    QAbstractButton* m_more = nullptr;
    QLabel* m_content = nullptr;
    QWidget* m_video = nullptr;
    CachedNetworkImage* m_videoImage = nullptr;
    QList<CachedNetworkImage*> m_thumbnails;
    QString m_likes;
    QString m_comments;
};

// Someone liked one of the user's moments.
class NotificationLikeTile : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    NotificationLikeTile(const QJsonObject& item, bool isDark, std::function<void()> onTap,
                         QWidget* parent = nullptr);
    const QJsonObject& item() const { return m_item; }
    QString headline() const;
    QLabel* briefLabel() const { return m_brief; }

    // A button named after who or what it is about, the texts read after it; a press opens it.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QJsonObject m_item;
    bool m_dark;
    std::function<void()> m_onTap;
    QLabel* m_headline = nullptr;
    QLabel* m_brief = nullptr;
};

// Someone commented on a moment of the user's or replied to the user.
class NotificationCommentTile : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    static QColor commentColor() { return QColor(0xFF34C759u); }
    static QColor replyColor() { return QColor(0xFF5856D6u); }

    NotificationCommentTile(const QJsonObject& item, bool isDark, std::function<void()> onTap,
                            QWidget* parent = nullptr);
    const QJsonObject& item() const { return m_item; }
    QString labelText() const { return m_labelText; }
    QColor labelColor() const { return m_labelColor; }
    QLabel* textLabel() const { return m_text; }
    // The quote box of the moment's brief, else null.
    QWidget* quote() const { return m_quote; }

    // A button named after who or what it is about, the texts read after it; a press opens it.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QJsonObject m_item;
    bool m_dark;
    std::function<void()> m_onTap;
    QString m_labelText;
    QColor m_labelColor;
    QLabel* m_text = nullptr;
    QWidget* m_quote = nullptr;
};

}  // namespace zuvaro::app
