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

#include <algorithm>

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
    // The thumbnails' remove buttons follow the row's rules: a style sheet on each of fifty
    // buttons polished each one apart.
    scroll->setStyleSheet(
        u"* { background: transparent; } "
        u"QToolButton#pending_image_remove { color: white; background: rgba(0,0,0,140); border: none; "
        u"border-radius: 10px; font-size: 10px; }"_s);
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
    layout->addStretch(1);
    // Its full width from the start: thumbnails added on later turns then lay out nothing around
    // the strip again.
    row->setMinimumWidth(int(paths.size()) * (kThumbSize + 8));
    // The old row may hold the remove button being clicked: it goes on a later turn.
    if (QWidget* old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(row);
    ++m_pendingStripGeneration;
    _addPendingThumbs(row, 0);
}

void ChatComposer::_addPendingThumbs(QWidget* row, int from) {
    // A few thumbnails a turn: fifty widgets made, polished and laid out at once held the UI
    // thread for a good part of a second.
    constexpr int kThumbsPerTurn = 2;
    auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
    const QStringList paths = m_pendingStripPaths;
    const int end = std::min(int(paths.size()), from + kThumbsPerTurn);
    for (int i = from; i < end; ++i) {
        // Before the stretch at the end.
        layout->insertWidget(layout->count() - 1, new PendingThumb(
                                                      paths.at(i),
                                                      [this, i] {
                                                          _updateState([this, i] {
                                                              if (i < _pendingImages.size())
                                                                  _pendingImages.removeAt(i);
                                                          });
                                                      },
                                                      row));
    }
    if (end >= paths.size())
        return;
    const QPointer<QWidget> guard(row);
    const quint64 generation = m_pendingStripGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, guard, generation, end] {
            // A strip made again since, or gone, takes no more of these.
            if (guard && generation == m_pendingStripGeneration)
                _addPendingThumbs(guard, end);
        },
        Qt::QueuedConnection);
}

}  // namespace zuvaro::app
