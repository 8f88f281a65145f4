#pragma once

#include "app/features/auth/widgets/auth_icons.h"

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <optional>

class QToolButton;

namespace zuvaro::app {

class ClockAnimation;

// The error and success red and green of the sign-in forms.
inline constexpr QRgb kAuthErrorRed = 0xFFE53935;
inline constexpr QRgb kAuthSuccessGreen = 0xFF4FAE4E;

// A spinning arc on the app's clock; spins only while shown. The colour is the theme's
// primary one unless set.
class SpinnerRing : public QWidget {
    Q_OBJECT

public:
    explicit SpinnerRing(int diameter = 24, qreal stroke = 2, QWidget* parent = nullptr);
    ~SpinnerRing() override;

    void setColor(std::optional<QColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    qreal m_stroke;
    std::optional<QColor> m_color;
    ClockAnimation* m_spin;
};

// A text field of the sign-in forms: an icon in front, an optional widget at its end, and no
// help from the input method (no correction, suggestions or learning) unless allowed.
class AuthLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit AuthLineEdit(AuthIcon icon, QWidget* parent = nullptr);

    void setLeadingIcon(AuthIcon icon);
    // Placed inside the field's right end; the field keeps its text clear of it.
    void setTrailingWidget(QWidget* widget);
    QWidget* trailingWidget() const { return m_trailing; }
    // Turns the input method's correction and suggestions on (the nickname field).
    void allowSuggestions(bool allow);

    // The hint's lines as the empty field shows them: one line when it fits, else wrapped over
    // as many as it needs, the field growing to hold them.
    QStringList hintLines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyIcon();
    void placeTrailing();
    // Where the hint is drawn, and its lines for that width.
    QRect hintArea() const;
    QStringList wrappedHint(int width) const;
    // Grows the field for a wrapped hint (or back), and hides Qt's one-line hint meanwhile.
    void fitHint();

    AuthIcon m_icon;
    QAction* m_iconAction = nullptr;
    QPointer<QWidget> m_trailing;
    QString m_fittedHint;
    int m_fittedWidth = -1;
    bool m_hintWrapped = false;
};

// A password field: bullets while hidden, and an eye button at its end that flips that.
class PasswordLineEdit : public AuthLineEdit {
    Q_OBJECT

public:
    explicit PasswordLineEdit(QWidget* parent = nullptr);

    bool isPasswordHidden() const { return m_hidden; }
    void setPasswordHidden(bool hidden);
    QToolButton* eyeButton() const { return m_eye; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyEye();

    QToolButton* m_eye;
    bool m_hidden = true;
};

// The one message line under a form: centred, shown and hidden by a height animation.
class MessageLine : public QWidget {
    Q_OBJECT

public:
    explicit MessageLine(std::chrono::milliseconds duration, qreal fontSize = 14, QWidget* parent = nullptr);

    // Shows `text` in `color`; nothing hides the line.
    void showMessage(const QString& text, const QColor& color);
    void clear();
    bool hasMessage() const { return m_hasMessage; }
    QString text() const;
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int targetHeight() const;
    void animate();

    QLabel* m_label;
    ClockAnimation* m_height;
    QColor m_color;
    bool m_hasMessage = false;
};

// A full-width filled button that shows a small progress ring in place of its text while busy
// (and is disabled meanwhile).
class BusyButton : public QPushButton {
    Q_OBJECT

public:
    explicit BusyButton(int height = 48, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const { return m_label; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    SpinnerRing* ring() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_label;
    SpinnerRing* m_ring;
    bool m_busy = false;
};

// A square check box drawn from the theme: rounded corners, a thin border in the control-border
// colour, filled with the primary colour and an on-primary tick when checked.
class TickBox : public QCheckBox {
    Q_OBJECT

public:
    explicit TickBox(int size = 18, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int m_size;
};

// One line of text, cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A text that acts when clicked: the links of the agreement sentence and the parts around them.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);
    // In the link colour with a hand cursor.
    void setLinkStyle(bool link);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();
    bool m_link = false;
};

// The agreement sentence with its check box: a tap on a link opens that agreement, a tap
// anywhere else on the row flips the tick.
class AgreementRow : public QWidget {
    Q_OBJECT

public:
    // "prefix", "link 1", "joiner", "link 2"
    struct Texts {
        QString prefix;
        QString userAgreement;
        QString joiner;
        QString privacyPolicy;
    };

    explicit AgreementRow(qreal fontSize, int boxSize = 18, QWidget* parent = nullptr);

    void setTexts(const Texts& texts);
    bool isTicked() const;
    void setTicked(bool ticked);
    QCheckBox* checkBox() const { return m_box; }
    ClickableLabel* userAgreementLink() const { return m_userLink; }
    ClickableLabel* privacyPolicyLink() const { return m_privacyLink; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Every change of the tick, from the box or from the row.
    void tickChanged(bool ticked);
    void userAgreementRequested();
    void privacyPolicyRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the box and the four texts in centred lines, wrapping before a text that does
    // not fit; the height used.
    int arrange(int width, bool apply) const;

    QCheckBox* m_box;
    ClickableLabel* m_prefix;
    ClickableLabel* m_userLink;
    ClickableLabel* m_joiner;
    ClickableLabel* m_privacyLink;
};

// A text button in the link colour ("Register Now", "Recover Password", "Back to Login").
QPushButton* makeLinkButton(QWidget* parent, const QString& objectName);
// A label with a font of `size` pixels and `weight`.
QLabel* makeLabel(QWidget* parent, qreal size, int weight = 400, Qt::Alignment align = Qt::AlignLeft);
void setFontPixelSize(QWidget* widget, qreal size, int weight = 400, qreal letterSpacing = 0);
// Sets the style sheet only when it differs: a new sheet changes the palette, and views that
// restyle on palette changes would otherwise never stop.
void setStyleSheetIfChanged(QWidget* widget, const QString& styleSheet);
// The style sheet colour form of `color`.
QString cssColor(const QColor& color);

}  // namespace zuvaro::app
