#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace zuvaro::app {

class ClockAnimation;

// The little drawings of the in-app browser, on a 24-unit grid scaled into `box`.
enum class BrowserIcon { close, more, lock, copy, refresh };
void drawBrowserIcon(QPainter& painter, const QRectF& box, BrowserIcon icon, const QColor& color);

// A 36-pixel round button with a 20-pixel icon.
class BrowserRoundButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kDiameter = 36;
    static constexpr int kIconSize = 20;

    BrowserRoundButton(BrowserIcon icon, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(kDiameter, kDiameter); }

    static QColor fillColor(const QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrowserIcon m_icon;
};

// The address pill: lock mark for secure pages, the domain, a spinner while loading.
class BrowserAddressPill : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 36;
    static constexpr int kPadding = 14;

    explicit BrowserAddressPill(QWidget* parent = nullptr);

    void setDomain(const QString& domain);
    void setSecure(bool secure);
    void setLoading(bool loading);
    const QString& domain() const { return m_domain; }
    bool showsLock() const { return m_secure; }
    bool showsSpinner() const { return m_loading; }
    // The domain as drawn, cut with an ellipsis to the room there is.
    QString elidedDomain() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont domainFont() const;
    int textRoom() const;

    QString m_domain;
    bool m_secure = false;
    bool m_loading = false;
    ClockAnimation* m_spin;
};

// The 2-pixel progress line under the header; an empty strip when not loading.
class BrowserProgressLine : public QWidget {
    Q_OBJECT

public:
    explicit BrowserProgressLine(QWidget* parent = nullptr);

    void setLoading(bool loading);
    void setProgress(double progress);
    bool isLoading() const { return m_loading; }
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_loading = false;
    double m_progress = 0.0;
};

// A floating note above everything else of the window, the web view included (which is why it
// is a window of its own), gone after `duration`.
class FloatingToast : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRadius = 10;

    // Shows `message` near the bottom of `anchor`'s window.
    static FloatingToast* show(QWidget* anchor, const QString& message, std::chrono::milliseconds duration);

    const QString& message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FloatingToast(QWidget* anchor, QString message);

    QString m_message;
};

}  // namespace zuvaro::app
