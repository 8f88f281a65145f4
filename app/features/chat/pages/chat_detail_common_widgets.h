#pragma once

// Small views of the conversation page: the scroll-down button, the pinned bar's stack indicator,
// icon button and list tile, and the message list's pills. None of them reads the page state.

#include "app/shared/accessibility/accessible_text.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

namespace zuvaro::app {

class ClockAnimation;

// A 40 px circle with a downward arrow; scales in over 200 ms when it first shows.
class ScrollToBottomButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 40;
    // Room around the circle for its shadow: the widget is the circle plus this on every side.
    static constexpr int kShadowMargin = 4;
    static constexpr int kScaleInMs = 200;

    explicit ScrollToBottomButton(std::function<void()> onTap, QWidget* parent = nullptr);
    ~ScrollToBottomButton() override;

    qreal scale() const;
    QSize sizeHint() const override { return {kSize + 2 * kShadowMargin, kSize + 2 * kShadowMargin}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    ClockAnimation* m_scale;
    bool m_shownOnce = false;
};

// The pinned bar's column of at most four bars; the active one marks the shown entry.
class AnnouncementStackIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 12;
    static constexpr int kHeight = 48;
    static constexpr int kMaxBars = 4;

    AnnouncementStackIndicator(int count, int currentIndex, QWidget* parent = nullptr);

    void setState(int count, int currentIndex);
    // `count` kept within 1 to 4.
    int barCount() const;
    // `currentIndex` kept within 0 to barCount() - 1.
    int activeBar() const;
    // A bar's rectangle in the view's coordinates.
    QRectF barRect(int bar) const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    int m_currentIndex;
};

// A 34 px round tap target with an icon of 21 px.
class AnnouncementIconButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 34;
    static constexpr int kIconSize = 21;

    AnnouncementIconButton(QIcon icon, bool isDark, std::function<void()> onTap, QWidget* parent = nullptr);

    QColor iconColor() const;
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QIcon m_icon;
    bool m_dark;
    std::function<void()> m_onTap;
};

// One entry of the pinned list: a marker, then the text in at most two lines.
class AnnouncementSheetTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMarkerWidth = 4;
    static constexpr int kMarkerHeight = 38;
    static constexpr int kGap = 10;
    static constexpr int kMaxLines = 2;

    AnnouncementSheetTile(const QString& text, bool isSelected, bool isDark, std::function<void()> onTap,
                          QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    bool isSelected() const { return m_selected; }
    // The lines drawn at a width, the last cut with an ellipsis when the text is longer.
    QStringList linesForWidth(int width) const;
    QColor markerColor() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont textFont() const;

    QString m_text;
    bool m_selected;
    bool m_dark;
    std::function<void()> m_onTap;
};

// A centred pill in the message list: the date divider or a system or revoke notice; a screen
// reader reads its text.
class ChatNoticePill : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    enum class Kind { dateDivider, systemNotice };

    ChatNoticePill(Kind kind, const QString& text, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

    QString accessibleTextName() const override { return m_text; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    int verticalSpace() const { return m_kind == Kind::dateDivider ? 16 : 8; }
    QRect pillRectForWidth(int width) const;

    Kind m_kind;
    QString m_text;
};

}  // namespace zuvaro::app
