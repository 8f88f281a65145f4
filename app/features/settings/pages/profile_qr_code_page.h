#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPainter;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;
struct User;

// One colour style of the QR card.
struct QrCardStyle {
    QString name;
    QString emoji;
    QColor accent;  // avatar ring, finder patterns, thumbnail icon, scan button
    QColor ink;     // data modules and the big handle
    QColor top;     // the page's gradient, top; the thumbnail's, top-left
    QColor bottom;
};
inline constexpr int kQrCardStyleCount = 5;
const std::array<QrCardStyle, kQrCardStyleCount>& qrCardStyles();

// What the card shows of the signed-in user, derived anew on every change.
struct ProfileQrIdentity {
    QString userId;       // the trimmed uuid, empty without a user
    QString displayName;  // nickname, else handle, else "Not signed in"
    std::optional<QString> handle;
    QString payload;  // "tandelo://user/<id>", empty without an id
    QString chipText;
    QString bigHandle;  // "@" + the handle upper-cased, else "@VARELOIM"

    bool chipTappable() const { return handle.has_value(); }
    static ProfileQrIdentity of(const std::optional<User>& user);
    friend bool operator==(const ProfileQrIdentity&, const ProfileQrIdentity&) = default;
};

// The doodle over the page: a fixed pattern of circles, rounded boxes, curves and strokes on a
// 92-pixel grid, every other diagonal from the third shifted by 36, drawn with one pen.
class QrDoodleBackgroundPainter {
public:
    explicit QrDoodleBackgroundPainter(QColor color) : m_color(color) {}

    QColor color() const { return m_color; }
    // Every shape of the pattern over `size`, in order.
    void paint(QPainter& painter, const QSizeF& size) const;
    // The same pattern as a picture of `size` at `ratio`: one period of two cells each way drawn
    // once and repeated, and the first cell, the one exception to the period, drawn exactly.
    QImage render(const QSize& size, qreal ratio = 1.0) const;
    // Only a new colour repaints.
    bool shouldRepaint(const QrDoodleBackgroundPainter& old) const { return old.m_color != m_color; }

private:
    // The cells whose shapes can reach `area` (every cell for an invalid one); `periodic` shifts
    // every cell whose diagonal is even, the first one included.
    void paintCells(QPainter& painter, const QRectF& area, const QSizeF& size, bool periodic) const;

    QColor m_color;
};

// The file-name part of a shared card: runs of \ / : * ? " < > | and white space made one "_",
// runs of "_" made one, "user" when nothing is left.
QString qrShareFileNamePart(const QString& displayName);

// The signed-in user's QR contact card on a coloured, doodled page: the card (avatar, name, the
// chip with the handle, the QR code of the user payload, the big handle, the hint), five colour
// styles, sharing the card as a PNG with a text, and the scan button, which closes the page like
// the close button. Opened as an opaque fade page whose entrance the card scales in with.
class ProfileQRCodePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardSideMargin = 62;
    static constexpr int kCardTopMargin = 18;
    static constexpr qreal kSharePixelRatio = 3.0;
    static constexpr qreal kDoodleOpacity = 0.28;

    ProfileQRCodePage(ProviderContainer& container, std::chrono::milliseconds entrance,
                      QWidget* parent = nullptr);
    ~ProfileQRCodePage() override;

    std::chrono::milliseconds entrance() const { return m_entrance; }
    const ProfileQrIdentity& identity() const { return m_identity; }
    int styleIndex() const { return m_style; }
    const QrCardStyle& style() const;
    bool isSharing() const { return m_sharing; }
    // The card's scale with the entrance, 0 to 1.
    qreal cardScale() const;

    QWidget* cardBoundary() const;
    QWidget* chip() const;
    QLabel* nameLabel() const;
    QLabel* bigHandleLabel() const;
    QAbstractButton* shareButton() const;
    QAbstractButton* closeButton() const;
    QAbstractButton* scanButton() const;
    QList<QWidget*> thumbnails() const;

    // A thumbnail's tap: the page, the card and the picker change at once.
    void selectStyle(int index);
    // The chip's tap (only with a handle).
    void copyChip();
    void shareQrCard();
    // The card boundary drawn at `ratio`, margins transparent but for the shadow.
    QImage renderCard(qreal ratio = kSharePixelRatio) const;

    // Where the shared pictures go: "qr_share" in the app's private cache folder (mode 0700).
    static QString shareFolder();
    // The files this page has written (removed when it closes).
    const QStringList& sharedFiles() const { return m_files; }

Q_SIGNALS:
    // A share ended, whichever way.
    void shareFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Ui;

    void build();
    void applyStyle();
    void applyIdentity();
    QCoro::Task<void> _shareQrCard();
    // Writes the PNG to its private file; none when any step fails.
    std::optional<QString> writeShareFile(const QByteArray& png, const QString& displayName);
    void close();

    ProviderContainer& m_container;
    std::chrono::milliseconds m_entrance;
    std::unique_ptr<Ui> ui_;
    ProfileQrIdentity m_identity;
    int m_style = 0;
    bool m_sharing = false;
    QStringList m_files;
    QImage m_doodle;  // the doodle layer, drawn again only when its colour or size changes
    QColor m_doodleColor;
};

// Pushes the QR card as the editor and the settings header open it: an opaque fade page.
void pushProfileQrCodePage(ProviderContainer& container);

}  // namespace zuvaro::app
