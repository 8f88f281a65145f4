/*
 * Lets the user crop an avatar in a page that slides up over the window, and hands the saved
 * file's path to an awaiting caller. Done starts the crop in the view; its result is written to
 * disk and finishes the page, while a failure or time-out shows a message and allows another try.
 * The page's finished signal closes the dialog around it, whose closed signal wakes the coroutine
 * through a relay. Page and dialog each keep a flag so that they report only once, whichever way
 * they end.
 */
#include "app/shared/widgets/avatar/avatar_crop_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/avatar/avatar_crop_io.h"
#include "app/shared/widgets/avatar/avatar_crop_view.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/overlay_layer.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>

namespace zuvaro::app {

namespace {

// Cancel and Done get slots of the same width, which keeps the title between them centred in the
// bar.
constexpr int kSideSlot = 80;
constexpr int kSavingRing = 20;

// The style for a picture that is not ready is the dimmed one: white at 89 of 255, about 35
// percent.
QString doneStyle(bool ready) {
    return ready ? QStringLiteral(
                       "QPushButton { color: #8AB9FF; font-size: 16px; font-weight: 600; border: none; "
                       "background: transparent; }")
                 : QStringLiteral(
                       "QPushButton { color: rgba(255, 255, 255, 89); font-size: 16px; font-weight: 600; "
                       "border: none; background: transparent; }");
}

// Wakes the awaiting caller on a later turn of the event loop, even when the dialog reports
// from its destructor.
class CropRelay : public QObject {
    Q_OBJECT

public:
    // The outer optional is empty until the dialog has reported; the inner one is empty when it
    // closed without a picture.
    std::optional<std::optional<QString>> result;

Q_SIGNALS:
    void ready();
};

}  // namespace

AvatarCropPage::AvatarCropPage(QByteArray imageBytes, QString title, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_view(new AvatarCropView(this))
    , m_cancel(new QPushButton(
          pickText(QStringLiteral("Cancel"), QStringLiteral("取消"), QStringLiteral("取消")), this))
    , m_save(new QPushButton(pickText(QStringLiteral("Done"), QStringLiteral("保存"), QStringLiteral("儲存")),
                             this))
    , m_saveStack(new QStackedWidget(this))
    , m_hint(
          new QLabel(pickText(QStringLiteral("Drag and zoom to adjust the avatar"),
                              QStringLiteral("拖动和缩放来调整头像"), QStringLiteral("拖曳和縮放來調整頭像")),
                     this))
    , m_snack(new QLabel(this))
    , m_timeout(new ClockTimer(this))
    , m_snackTimer(new ClockTimer(this)) {
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("avatarCropPage"));
    setStyleSheet(QStringLiteral("#avatarCropPage { background: black; }"));
    setFocusPolicy(Qt::StrongFocus);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("avatarCropBar"));
    bar->setStyleSheet(QStringLiteral("#avatarCropBar { background: black; }"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);

    m_cancel->setFixedWidth(kSideSlot);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-size: 16px; border: none; background: transparent; }"));
    barLayout->addWidget(m_cancel);

    auto* titleLabel = new QLabel(m_title, bar);
    titleLabel->setObjectName(QStringLiteral("avatarCropTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: 600;"));
    barLayout->addWidget(titleLabel, 1);

    m_saveStack->setFixedWidth(kSideSlot);
    m_save->setCursor(Qt::PointingHandCursor);
    // The button is added first and the ring second, so they have the indexes 0 and 1 that
    // refreshSaveButton switches between.
    m_saveStack->addWidget(m_save);
    auto* ringSlot = new QWidget(m_saveStack);
    auto* ringLayout = new QHBoxLayout(ringSlot);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    ringLayout->addWidget(new ProgressRing(kSavingRing, Qt::white, ringSlot), 0, Qt::AlignCenter);
    m_saveStack->addWidget(ringSlot);
    barLayout->addWidget(m_saveStack);

    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153); font-size: 14px; padding: 20px;"));
    m_hint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_hint);

    m_snack->setObjectName(QStringLiteral("avatarCropSnack"));
    m_snack->setStyleSheet(QStringLiteral(
        "#avatarCropSnack { background: #323232; color: white; font-size: 14px; padding: 14px 16px; }"));
    m_snack->setWordWrap(true);
    m_snack->hide();

    m_timeout->setSingleShot(true);
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer, &ClockTimer::timeout, m_snack, &QWidget::hide);
    connect(m_timeout, &ClockTimer::timeout, this, [this] {
        if (!m_closed)
            handleCropFailure(
                CropError{pickText(QStringLiteral("Crop timed out. Please try again."),
                                   QStringLiteral("裁剪超时，请重试"), QStringLiteral("裁剪逾時，請重試"))});
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(m_save, &QPushButton::clicked, this, &AvatarCropPage::save);
    connect(m_view, &AvatarCropView::statusChanged, this, &AvatarCropPage::onStatusChanged);
    connect(m_view, &AvatarCropView::cropped, this, &AvatarCropPage::onCropped);
    connect(m_view, &AvatarCropView::cropFailed, this, &AvatarCropPage::handleCropFailure);

    // Called after the connections are made, so that a status change signalled while setImageBytes
    // runs still reaches onStatusChanged.
    refreshSaveButton();
    m_view->setImageBytes(imageBytes);
}

AvatarCropPage::~AvatarCropPage() {
    m_timeout->stop();
}

// Tests isHidden rather than isVisible, because a label that was shown still counts as not visible
// while its page is off screen.
QString AvatarCropPage::snackText() const {
    return m_snack->isHidden() ? QString() : m_snack->text();
}

void AvatarCropPage::refreshSaveButton() {
    const bool enabled = !m_cropping && m_ready;
    m_save->setEnabled(enabled);
    // The look follows readiness alone: during a crop the ring covers the button's place, so the
    // disabled state needs no style of its own.
    m_save->setStyleSheet(doneStyle(m_ready));
    m_saveStack->setCurrentIndex(m_cropping ? 1 : 0);
}

void AvatarCropPage::onStatusChanged() {
    if (m_closed)
        return;
    const bool ready = m_view->status() == AvatarCropView::Status::ready;
    // While a crop runs the flag stays as it was.
    if (ready != m_ready && !m_cropping) {
        m_ready = ready;
        refreshSaveButton();
    }
}

void AvatarCropPage::save() {
    // A second click during a crop, or one after the page has closed, must not start another crop.
    if (m_cropping || !m_ready || m_closed)
        return;
    m_cropping = true;
    refreshSaveButton();
    m_timeout->stop();
    // Started before the crop is requested. If the view answered during crop(), the handler would
    // stop the timer; starting it afterwards would leave it running for a crop already done.
    m_timeout->start(kCropTimeout);
    m_view->crop();
}

void AvatarCropPage::onCropped(const QByteArray& png) {
    m_timeout->stop();
    // A result that arrives after the time-out is still saved and still closes the dialog.
    const SavedFile saved = saveCroppedFile(png);
    if (saved.ok()) {
        if (!m_closed)
            finish(saved.path);
        return;
    }
    if (m_closed)
        return;
    // The file could not be written, so the page stays open with Done back in place, and the user
    // can try again.
    m_cropping = false;
    refreshSaveButton();
    showSnack(pickText(QStringLiteral("Crop failed: "), QStringLiteral("裁剪失败: "),
                       QStringLiteral("裁剪失敗: ")) +
              saved.error);
}

// Both the view's own failures and the time-out end here. The page goes back to its state before
// Done was pressed, and an error without a message gets the general text.
void AvatarCropPage::handleCropFailure(const CropError& error) {
    m_timeout->stop();
    if (m_closed)
        return;
    m_cropping = false;
    refreshSaveButton();
    showSnack(error.message
                  ? *error.message
                  : pickText(QStringLiteral("Crop failed. Please try again."),
                             QStringLiteral("裁剪失败，请重试"), QStringLiteral("裁剪失敗，請重試")));
}

void AvatarCropPage::finish(const std::optional<QString>& path) {
    if (m_closed)
        return;
    // Set before the signal is emitted, so that a handler that leads back into this page finds it
    // closed and finished is not emitted twice.
    m_closed = true;
    m_timeout->stop();
    Q_EMIT finished(path);
}

void AvatarCropPage::showSnack(const QString& text) {
    m_snack->setText(text);
    // Placed after the text is set, because the height depends on how the new text wraps at the
    // page's width.
    placeSnack();
    m_snack->show();
    m_snack->raise();
    m_snackTimer->start(kSnackDuration);
}

void AvatarCropPage::placeSnack() {
    const int height = m_snack->heightForWidth(width());
    // The larger of the wrapped height and the size hint is used, and the bar is pinned to the
    // bottom edge: in a page 600 high, a bar of 48 starts at 552.
    m_snack->setGeometry(0, this->height() - std::max(height, m_snack->sizeHint().height()), width(),
                         std::max(height, m_snack->sizeHint().height()));
}

void AvatarCropPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSnack();
}

void AvatarCropPage::keyPressEvent(QKeyEvent* event) {
    // Leaving the route in any other way than Done gives no result.
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

// The dialog is a child of the overlay layer, not a window of its own. The base class is
// constructed first, so parentWidget() already gives that layer when m_window is set. The event
// filter on it lets the dialog follow its size.
AvatarCropDialog::AvatarCropDialog(QByteArray imageBytes, QString title, QWidget* context)
    : QWidget(overlayLayerFor(context))
    , m_window(parentWidget())
    , m_page(new AvatarCropPage(std::move(imageBytes), std::move(title), this))
    , m_slide(new ClockAnimation(kTransition, QEasingCurve::OutCubic, this)) {
    setObjectName(QStringLiteral("avatarCropDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#avatarCropDialog { background: black; }"));
    m_window->installEventFilter(this);
    connect(m_slide, &ClockAnimation::valueChanged, this, &AvatarCropDialog::place);
    connect(m_page, &AvatarCropPage::finished, this, &AvatarCropDialog::close);
    // Placed before it is shown, so the first paint already has the right geometry.
    place();
    show();
    raise();
    m_page->setFocus();
    m_slide->animateTo(1.0);
}

AvatarCropDialog::~AvatarCropDialog() {
    // The dialog can also be destroyed along with its parent, without close having run. It then
    // reports an empty result, without which the coroutine awaiting it would never continue.
    if (!m_done) {
        m_done = true;
        Q_EMIT closed(std::nullopt);
    }
}

qreal AvatarCropDialog::transition() const {
    return m_slide->value();
}

void AvatarCropDialog::place() {
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    // The page slides up from below as the value goes from 0 to 1: with a height of 800, a value
    // of 0.25 puts it at 600 and a value of 1 at the top.
    const int offset = int(std::lround((1.0 - m_slide->value()) * height()));
    m_page->setGeometry(0, offset, width(), height());
}

bool AvatarCropDialog::eventFilter(QObject* watched, QEvent* event) {
    // The filter only watches: the event goes on to the layer, and a resize during the slide keeps
    // the current progress.
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void AvatarCropDialog::close(const std::optional<QString>& path) {
    if (m_done)
        return;
    m_done = true;
    hide();
    Q_EMIT closed(path);
    // Deletion is deferred because this slot runs inside the page's finished signal, and the page
    // is a child of this dialog. Deleting here would destroy the sender while it is still
    // emitting.
    deleteLater();
}

QCoro::Task<std::optional<QString>> showAvatarCropDialog(QWidget* context, QString path, QString title,
                                                         std::optional<QByteArray> imageBytes) {
    // Taken before the first suspension, since the widget may be destroyed while the file is being
    // read. It is checked again before the dialog is built on it.
    const QPointer<QWidget> alive(context);
    QByteArray bytes;
    if (imageBytes) {
        bytes = std::move(*imageBytes);
    } else {
        // Read on a pool thread so that a slow disk does not block the interface. Bytes passed in
        // by the caller skip this step, and the path is then not used.
        const FileBytes read = co_await QtConcurrent::run(readFileBytes, path);
        if (!read.ok()) {
            debugPrint(QString(QStringLiteral("Failed to read file: ") + read.error));
            co_return std::nullopt;
        }
        bytes = read.bytes;
    }
    if (!alive)
        co_return std::nullopt;

    // Lives in the coroutine's frame, so it outlasts the wait. When it goes, its connection and
    // any call still queued for it go too.
    CropRelay relay;
    auto* dialog = new AvatarCropDialog(std::move(bytes), std::move(title), alive);
    QObject::connect(dialog, &AvatarCropDialog::closed, &relay,
                     [&relay](const std::optional<QString>& result) {
                         if (relay.result)
                             return;
                         relay.result = result;
                         // The stored result is ready before the wake-up is queued, and the event
                         // loop delivers that only after the co_await below is listening, so the
                         // signal cannot be missed.
                         QMetaObject::invokeMethod(
                             &relay, [&relay] { Q_EMIT relay.ready(); }, Qt::QueuedConnection);
                     });
    co_await qCoro(&relay, &CropRelay::ready);
    // Takes off the outer optional, leaving the path, or nothing when the user cancelled.
    std::optional<QString> result = relay.result.value_or(std::nullopt);
    co_return result;
}

}  // namespace zuvaro::app

#include "avatar_crop_page.moc"

#include "moc_avatar_crop_page.cpp"
