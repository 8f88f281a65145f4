#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace zuvaro::app {

// The one avatar view: the person's or chat's picture from the avatar file cache, or a
// placeholder with the first character of the name when there is none or it cannot be loaded.
// A square of `size` logical pixels, clipped as a circle or as a rounded square.
class AvatarWidget : public QWidget {
    Q_OBJECT

public:
    // What the view shows at the moment.
    enum class Display {
        placeholder,  // no address, or the picture failed
        loading,      // the light-grey box while the file is fetched
        image,        // the picture
    };
    Q_ENUM(Display)

    // `avatar` is the reference as the server gives it (an absolute address, a path in the
    // upload area, or empty); `userId` keys the placeholder colour (else the name). Without
    // `cornerRadius` the rounded square uses 22 % of the size; any radius is capped at 28 %.
    explicit AvatarWidget(QString name, std::optional<QString> avatar = std::nullopt,
                          std::optional<QString> userId = std::nullopt, qreal size = 40,
                          std::optional<qreal> cornerRadius = std::nullopt, bool circle = false,
                          QWidget* parent = nullptr);
    ~AvatarWidget() override;

    // Changing an input redraws; a changed avatar keeps the previous picture until the new one
    // has loaded.
    void setName(const QString& name);
    void setAvatar(const std::optional<QString>& avatar);
    void setUserId(const std::optional<QString>& userId);
    void setAvatarSize(qreal size);
    void setCornerRadius(std::optional<qreal> cornerRadius);
    void setCircle(bool circle);

    QString name() const { return m_name; }
    std::optional<QString> avatar() const { return m_avatar; }
    std::optional<QString> userId() const { return m_userId; }
    qreal avatarSize() const { return m_size; }
    bool isCircle() const { return m_circle; }

    // The address that is loaded (empty: the placeholder is shown).
    QString displayUrl() const { return m_displayUrl; }
    Display display() const { return m_display; }
    QColor placeholderColor() const;
    QString initial() const;
    qreal effectiveCornerRadius() const;
    // Pixels per side the picture is decoded at, for this widget's screen.
    int decodeSize() const;

    // The rules of the view, for anyone drawing an avatar the same way.
    static QString resolveDisplayUrl(const std::optional<QString>& avatar);
    static QColor placeholderColorFor(const std::optional<QString>& avatar,
                                      const std::optional<QString>& userId, const QString& name);
    // The first user-perceived character in upper case, or "?" for an empty name.
    static QString initialFor(const QString& name);
    static qreal cornerRadiusFor(qreal size, std::optional<qreal> cornerRadius, bool circle);
    static int decodeSizeFor(qreal size, qreal devicePixelRatio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The shown content changed (loading, picture arrived, failure).
    void displayChanged(zuvaro::app::AvatarWidget::Display display);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applySize();
    void reload();
    void setDisplay(Display display);
    void onLoaded(quint64 generation, const QString& url, const QImage& image);

    QString m_name;
    std::optional<QString> m_avatar;
    std::optional<QString> m_userId;
    qreal m_size = 40;
    std::optional<qreal> m_cornerRadius;
    bool m_circle = false;

    QString m_displayUrl;
    QString m_imageUrl;  // the address m_image came from
    QImage m_image;
    int m_imageDecodeSize = 0;
    Display m_display = Display::placeholder;
    quint64 m_generation = 0;
};

}  // namespace zuvaro::app
