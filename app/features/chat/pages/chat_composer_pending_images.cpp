// The strip of picked images waiting above the input bar: its header with the count and a close
// icon, and the painted row of thumbnails with their remove buttons.
#include "app/features/chat/pages/chat_composer.h"

#include "app/core/theme/app_colors.h"
#include "app/features/chat/widgets/pending_image_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Builds the framed panel for the images waiting to be sent, and later rewrites its title and
// thumbnails from _pendingImages. Construction leaves the title blank and gives the strip no
// paths; refreshPendingImages fills in both, so it has to run once the panel exists and again
// after the list changes. Clicks travel the other way: the close button and the strip's remove
// signal change _pendingImages inside _updateState. The two share _pendingStrip and
// _pendingThumbnails, which the builder sets last and the refresh reads.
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
    // The row is exactly one thumbnail high and its vertical scroll bar is off, so extra images
    // can only be reached sideways.
    scroll->setFixedHeight(PendingImageStrip::kThumbSize);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"* { background: transparent; }"_s);
    // The keyboard goes to the strip's remove buttons, not to the row around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent because setWidget below hands the strip to the scroll area, which
    // then owns and deletes it.
    auto* strip = new PendingImageStrip();
    connect(strip, &PendingImageStrip::removeRequested, this, [this, strip](int index) {
        // Read before the list changes, because afterwards the strip may no longer hold the focus
        // and a keyboard removal would look like a mouse one.
        const bool fromKeyboard = strip->hasFocus();
        _updateState([this, index] {
            if (index >= 0 && index < _pendingImages.size())
                _pendingImages.removeAt(index);
        });
        // The last image removed from the keyboard hands the focus to the text.
        if (fromKeyboard && _pendingImages.isEmpty())
            _inputFocusNode.requestFocus();
    });
    scroll->setWidget(strip);
    QWidget::setTabOrder(close, strip);
    _pendingThumbnails = strip;
    column->addWidget(scroll);
    _pendingStrip = panel;
    return panel;
}

PendingImageStrip* ChatComposer::pendingImageStrip() const {
    return _pendingThumbnails;
}

void ChatComposer::refreshPendingImages() {
    if (!_pendingStrip)
        return;
    QStringList paths;
    for (const PendingImage& image : std::as_const(_pendingImages))
        paths.append(image.path);
    // The title is found by the object name given in _buildPendingImagesPanel, so the two strings
    // must stay identical; the result is used without a null test.
    auto* title = _pendingStrip->findChild<QLabel*>(u"chat_pending_images_title"_s);
    const QString count = QString::number(_pendingImages.size());
    // Only a count of exactly 1 takes the singular; 0 and 2 both read "photos". The Chinese texts
    // need no such choice.
    const QString photos = _pendingImages.size() == 1 ? u" photo selected"_s : u" photos selected"_s;
    title->setText(_localizedText(count + photos + u". Add a caption before sending."_s,
                                  count + u" 张图片（可输入说明文字后发送）"_s,
                                  count + u" 張圖片（可輸入說明文字後傳送）"_s));
    if (_pendingThumbnails)
        _pendingThumbnails->setPaths(paths);
}

}  // namespace zuvaro::app
