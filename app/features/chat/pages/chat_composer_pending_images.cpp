// The strip of picked images waiting above the input bar: its header with the count and a close
// icon, and one thumbnail per image with its remove button. Thumbnails are decoded at their
// size off the UI thread.
#include "app/features/chat/pages/chat_composer.h"

#include "app/core/theme/app_colors.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kThumbSize = 80;

// The picture at `path` scaled to cover a square of `size` and cut to it; null when there is no
// such file or it does not decode.
QImage pendingThumbnail(const QString& path, int size) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImage covered =
        image.width() >= size && image.height() >= size
            ? image
            : image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return covered.copy((covered.width() - size) / 2, (covered.height() - size) / 2, size, size);
}

// One 80 x 80 thumbnail with rounded corners; a grey square with a broken-image mark until (or
// unless) the picture decodes.
class PendingThumb : public QWidget {
public:
    PendingThumb(const QString& path, std::function<void()> onRemove, QWidget* parent) : QWidget(parent) {
        setObjectName(u"pending_image_thumb"_s);
        setFixedSize(kThumbSize, kThumbSize);
        auto* remove = new QToolButton(this);
        remove->setObjectName(u"pending_image_remove"_s);
        remove->setText(u"\u2715"_s);
        remove->setFixedSize(20, 20);
        remove->move(kThumbSize - 22, 2);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(
            u"QToolButton { color: white; background: rgba(0,0,0,140); border: none; "
            u"border-radius: 10px; font-size: 10px; }"_s);
        connect(remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
            m_image = watcher->result();
            m_decoded = true;
            setProperty("broken", m_image.isNull());
            update();
        });
        setProperty("broken", true);
        watcher->setFuture(QtConcurrent::run(pendingThumbnail, path, kThumbSize));
    }

    bool decoded() const { return m_decoded; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        if (!m_image.isNull()) {
            painter.drawImage(rect(), m_image);
            return;
        }
        painter.fillRect(rect(), QColor(0xBD, 0xBD, 0xBD));
        if (m_decoded) {
            painter.setPen(QColor(0x75, 0x75, 0x75));
            QFont font = painter.font();
            font.setPixelSize(26);
            painter.setFont(font);
            painter.drawText(rect(), Qt::AlignCenter, u"\u25A3"_s);
            painter.setPen(QPen(QColor(0x75, 0x75, 0x75), 2));
            painter.drawLine(QPointF(24, 56), QPointF(56, 24));
        }
    }

private:
    QImage m_image;
    bool m_decoded = false;
};

}  // namespace

QWidget* ChatComposer::_buildPendingImagesPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(u"chat_pending_images"_s);
    const QColor primary = AppColors::primaryFor(parent);
    panel->setStyleSheet(u"QFrame#chat_pending_images { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::withOpacity(primary, 0.08).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    auto* icon = new QLabel(u"\u25A3"_s, panel);
    icon->setStyleSheet(u"color: %1; background: transparent;"_s.arg(primary.name()));
    header->addWidget(icon);
    auto* title = new QLabel(panel);
    title->setObjectName(u"chat_pending_images_title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(u"color: %1; background: transparent;"_s.arg(primary.name()));
    header->addWidget(title, 1);
    auto* close = new QToolButton(panel);
    close->setObjectName(u"chat_pending_images_close"_s);
    close->setText(u"\u2715"_s);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    connect(close, &QToolButton::clicked, this, [this] { _updateState([this] { _pendingImages.clear(); }); });
    header->addWidget(close);
    column->addLayout(header);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(u"chat_pending_images_row"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(kThumbSize);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"background: transparent;"_s);
    column->addWidget(scroll);
    _pendingStrip = panel;
    return panel;
}

void ChatComposer::refreshPendingImages() {
    if (!_pendingStrip)
        return;
    QStringList paths;
    for (const PendingImage& image : std::as_const(_pendingImages))
        paths.append(image.path);
    auto* title = _pendingStrip->findChild<QLabel*>(u"chat_pending_images_title"_s);
    const QString count = QString::number(_pendingImages.size());
    title->setText(_localizedText(count + u" photos selected. Add a caption before sending."_s,
                                  count + u" 张图片（可输入说明文字后发送）"_s,
                                  count + u" 張圖片（可輸入說明文字後傳送）"_s));
    if (paths == m_pendingStripPaths)
        return;
    m_pendingStripPaths = paths;
    auto* scroll = _pendingStrip->findChild<QScrollArea*>(u"chat_pending_images_row"_s);
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < paths.size(); ++i) {
        layout->addWidget(new PendingThumb(
            paths.at(i),
            [this, i] {
                _updateState([this, i] {
                    if (i < _pendingImages.size())
                        _pendingImages.removeAt(i);
                });
            },
            row));
    }
    layout->addStretch(1);
    // The old row may hold the remove button being clicked: it goes on a later turn.
    if (QWidget* old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(row);
}

}  // namespace zuvaro::app
