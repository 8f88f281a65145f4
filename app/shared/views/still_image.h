#pragma once

#include "app/shared/views/sticker_view_options.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace zuvaro::app {

// A still picture from a media reference (an address, an app folder file or an asset), decoded
// off the UI thread and drawn into its box with the fit. Nothing shows while it loads; a
// failure goes to the error builder.
class StillImage : public QWidget {
    Q_OBJECT

public:
    explicit StillImage(StickerViewOptions options, QWidget* parent = nullptr);
    ~StillImage() override;

    const QImage& image() const { return m_image; }
    const QString& error() const { return m_error; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded();
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load();

    StickerViewOptions m_options;
    QImage m_image;
    QString m_error;
    QPointer<QWidget> m_errorView;
};

}  // namespace zuvaro::app
