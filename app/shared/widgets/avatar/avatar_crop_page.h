#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class AvatarCropView;
class ClockAnimation;
struct CropError;

// Opens the full-screen crop dialog over `context`'s pages (its overlay layer) for the picture at `path` (or
// for `imageBytes` when given, and then the path is never read) and gives the path of the saved circular PNG,
// or none when the user cancels or the file cannot be read.
QCoro::Task<std::optional<QString>> showAvatarCropDialog(QWidget* context, QString path, QString title,
                                                         std::optional<QByteArray> imageBytes = std::nullopt);

// The dialog page: a black top bar with Cancel, the title and Done, the crop view and a hint.
class AvatarCropPage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCropTimeout{15000};
    // The toolkit's usual time for a text-only snack bar.
    static constexpr std::chrono::milliseconds kSnackDuration{4000};

    AvatarCropPage(QByteArray imageBytes, QString title, QWidget* parent = nullptr);
    ~AvatarCropPage() override;

    bool isReady() const { return m_ready; }
    bool isCropping() const { return m_cropping; }
    AvatarCropView* cropView() const { return m_view; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString title() const { return m_title; }
    // The snack bar's text while one is shown, else empty.
    QString snackText() const;

    // Save (the Done button): starts one crop when ready and not already cropping.
    void save();

Q_SIGNALS:
    // The page is done: the saved file's path, or none.
    void finished(const std::optional<QString>& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onStatusChanged();
    void onCropped(const QByteArray& png);
    void handleCropFailure(const CropError& error);
    void finish(const std::optional<QString>& path);
    void showSnack(const QString& text);
    void refreshSaveButton();
    void placeSnack();

    QString m_title;
    bool m_ready = false;
    bool m_cropping = false;
    bool m_closed = false;
    AvatarCropView* m_view;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QStackedWidget* m_saveStack;
    QLabel* m_hint;
    QLabel* m_snack;
    ClockTimer* m_timeout;
    ClockTimer* m_snackTimer;
};

// The route the page runs in: a black barrier over the layer of `context` (the pages, beneath the
// lock gate), the page sliding up from one full height below over 300 ms. Not closed by a click
// outside.
class AvatarCropDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTransition{300};

    AvatarCropDialog(QByteArray imageBytes, QString title, QWidget* context);
    ~AvatarCropDialog() override;

    AvatarCropPage* page() const { return m_page; }
    // 0 while entering, 1 once in place.
    qreal transition() const;

Q_SIGNALS:
    // Once: the page's result, or none when the dialog went away without one.
    void closed(const std::optional<QString>& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void close(const std::optional<QString>& path);

    QPointer<QWidget> m_window;
    AvatarCropPage* m_page;
    ClockAnimation* m_slide;
    bool m_done = false;
};

}  // namespace zuvaro::app
