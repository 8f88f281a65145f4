#pragma once

#include "app/shared/views/sticker_view_options.h"

#include <QPointer>
#include <QWidget>

namespace zuvaro::app {

// The general entry for a sticker, custom emoji or animated image: resolves the reference
// (built-in numbered stickers to their assets, upload paths to media addresses, bare names to
// emoji animations) and shows it with the matching view: AnimatedStickerImage for vector
// animations and GIFs, a still picture otherwise.
class StickerImage : public QWidget {
    Q_OBJECT

public:
    explicit StickerImage(StickerViewOptions options, QWidget* parent = nullptr);
    ~StickerImage() override;

    // What the reference resolved to.
    const QString& displayPath() const { return m_displayPath; }
    // The chosen view: an AnimatedStickerImage or a StillImage.
    QWidget* content() const { return m_content; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    StickerViewOptions m_options;
    QString m_displayPath;
    QPointer<QWidget> m_content;
};

}  // namespace zuvaro::app
