#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace zuvaro::app {

// A modal sheet rising from the bottom of the layer that holds `host`'s sheets and dialogs (the
// root view's page layer, beneath the chips and the app-lock gate; else `host`'s window), over a
// dimmed backdrop that takes the clicks meant for the screen below. A backdrop click, Escape or
// a drag down past the smallest size closes it; the sheet deletes itself once closed and reports
// `closed` once, whatever closed it. Heights and fractions are of that layer. While it is open,
// what lies beneath it in the layer takes no input and shows nothing to a screen reader
// (coverBeneathModal), and Tab goes round the sheet's own controls.
class ModalBottomSheet : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // Sheet heights as fractions of the layer's height; 0 everywhere sizes it to its content
        // and turns dragging off.
        double initialFraction = 0;
        double minFraction = 0;
        double maxFraction = 0;
        bool dismissOnBackdrop = true;
        // The screen below is shown blurred under the shade (a snapshot taken when it opens).
        bool blurredBackdrop = false;
        // A content-sized sheet stays at most this share of the layer high (0: the whole layer).
        double maxContentFraction = 0;
    };

    // Takes ownership of `content`.
    ModalBottomSheet(QWidget* host, QWidget* content, Options options);
    ModalBottomSheet(QWidget* host, QWidget* content) : ModalBottomSheet(host, content, Options{}) {}
    ~ModalBottomSheet() override;

    QWidget* content() const { return m_content; }
    double fraction() const;            // the sheet's current share of the layer's height
    void setFraction(double fraction);  // clamped to [minFraction, maxFraction]

    void open();
    // Closes once; later calls do nothing.
    void dismiss();
    bool isDismissed() const { return m_dismissed; }
    bool hasBlurredBackdrop() const { return !m_blurred.isNull(); }
    // Where the sheet's content sits, in the backdrop's coordinates.
    QRect sheetRect() const;

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The first widget inside the content that Tab reaches, shown and enabled; null if none.
    QWidget* firstEntry() const;
    void place();

    QPointer<QWidget> m_layer;  // what it covers: its parent
    QWidget* m_content;
    Options m_options;
    double m_fraction = 0;
    bool m_dismissed = false;
    int m_dragStartY = -1;
    double m_dragStartFraction = 0;
    int m_dragOffset = 0;  // how far the sheet is pulled below its smallest size
    bool m_dragging = false;
    bool m_backdropPress = false;
    QPointer<QWidget> m_previousFocus;
    QImage m_blurred;
};

}  // namespace zuvaro::app
