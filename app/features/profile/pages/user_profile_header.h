#pragma once
// The pieces of the user profile's header and details card: the 450 px background block with
// its gradient and tinted pattern, the white ring around the avatar, and the card of the bio
// and the username.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace zuvaro::app {

// The gradient from top to bottom with the pattern "assets/images/backgrounds/bg5.svg" over it,
// tinted in the foreground colour at an opacity. The tinted pattern is kept per size and colour.
class UserProfileHeaderBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr auto kPatternAsset = u"assets/images/backgrounds/bg5.svg";

    explicit UserProfileHeaderBackground(QWidget* parent = nullptr);

    void setLook(const QList<QColor>& gradient, const QColor& foreground, qreal patternOpacity);
    const QList<QColor>& gradient() const { return m_gradient; }
    QColor foreground() const { return m_foreground; }
    qreal patternOpacity() const { return m_patternOpacity; }
    // How many times the tinted pattern was drawn afresh.
    int patternRenders() const { return m_patternRenders; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& tintedPattern();

    QList<QColor> m_gradient;
    QColor m_foreground = Qt::white;
    qreal m_patternOpacity = 0.2;
    QPixmap m_pattern;
    QSize m_patternSize;
    QColor m_patternColor;
    int m_patternRenders = 0;
    QPixmap m_composed;
    QSize m_composedSize;
    QList<QColor> m_composedGradient;
    QColor m_composedForeground;
    qreal m_composedOpacity = -1;
    QColor m_composedBase;
};

// The screen's scroll bar, which lies over the header block: it keeps its last drawing and
// draws that again while nothing about it changed, so a repaint of the header does not draw the
// whole bar afresh. Any event but a paint, and every change of its range, value or steps, lets
// the next paint draw it anew.
class ProfileScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit ProfileScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    // How many times the bar was drawn afresh.
    int drawCount() const { return m_draws; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    QPixmap m_drawn;
    int m_draws = 0;
};

// A white ring around the avatar: 2 px at 96 % with a membership, 4 px without.
class UserProfileAvatarRing : public QWidget {
    Q_OBJECT

public:
    UserProfileAvatarRing(QWidget* avatar, qreal avatarSize, QWidget* parent = nullptr);
    void setVip(bool vip);
    qreal ringWidth() const { return m_vip ? 2 : 4; }
    qreal outerSize() const { return m_avatarSize + 2 * ringWidth(); }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();

    QWidget* m_avatar;
    qreal m_avatarSize;
    bool m_vip = false;
};

// One block of the details card: a value over its label.
class ProfileDetailsText : public QWidget {
    Q_OBJECT

public:
    ProfileDetailsText(QString value, QString label, int maxLines, QWidget* parent = nullptr);
    void setTexts(const QString& value, const QString& label);
    QString value() const { return m_valueText; }
    QString label() const;
    QLabel* valueLabel() const { return m_value; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyValue();

    QString m_valueText;
    int m_maxLines;
    QLabel* m_value;
    QLabel* m_label;
};

// The rounded card (radius 16) of the bio and, when there is one, the username with its QR
// button. A tap on the username line elsewhere than the button copies it.
class ProfileDetailsCard : public QWidget {
    Q_OBJECT

public:
    explicit ProfileDetailsCard(QWidget* parent = nullptr);

    // `username` is shown as "@" + it when its trimmed form is not empty.
    void setDetails(const QString& bio, const std::optional<QString>& username);
    ProfileDetailsText* bioBlock() const { return m_bio; }
    ProfileDetailsText* usernameBlock() const { return m_username; }
    QToolButton* qrButton() const { return m_qr; }
    bool showsUsername() const;

Q_SIGNALS:
    void qrRequested();
    void usernameTapped(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProfileDetailsText* m_bio;
    QWidget* m_usernameRow;
    ProfileDetailsText* m_username;
    QToolButton* m_qr;
};

}  // namespace zuvaro::app
