#pragma once

#include "app/shared/views/sticker_view_options.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace zuvaro::app {

class LottieView;

// Loads a vector animation from a media reference (an address, an app folder file or an asset)
// and plays it; a ".tgs" source is gunzipped first. Until the bytes arrive it is an empty box
// (of no size for ".tgs", of the given box otherwise); a failure to load, inflate or decode
// goes to the error builder.
class LottieImage : public QWidget {
    Q_OBJECT

public:
    enum class Packing { json, gzip };

    LottieImage(StickerViewOptions options, Packing packing, QWidget* parent = nullptr);
    ~LottieImage() override;

    // Starts a new load; the one running is dropped.
    void setSource(const QString& source);
    const QString& source() const { return m_options.source; }
    Packing packing() const { return m_packing; }

    // The player once loaded, else nullptr.
    LottieView* view() const { return m_view; }
    const QString& error() const { return m_error; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded();
    void failed(const QString& error);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startLoad();
    QCoro::Task<void> load(int generation);
    void showError(const QString& error);
    void setChild(QWidget* child);

    StickerViewOptions m_options;
    Packing m_packing;
    QPointer<QWidget> m_child;
    LottieView* m_view = nullptr;
    QString m_error;
    int m_generation = 0;
};

}  // namespace zuvaro::app
