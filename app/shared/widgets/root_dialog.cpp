#include "app/shared/widgets/root_dialog.h"

#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/modal_cover.h"
#include "app/shared/widgets/overlay_layer.h"
#include "framework/completion.h"

#include <QApplication>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuvaro::app {

namespace {

// The shade over the pages beneath a dialog, as the sign-out confirmation's.
constexpr QColor kShade(0, 0, 0, 102);
// The least room left between the card and the cover's edges.
constexpr int kEdgeMargin = 24;
constexpr int kMinCardWidth = 280;

// The dimmed cover of a layer beneath a dialog's card: every click, key and wheel turn meant for
// the pages below stops here. It follows its layer's size and goes once its dialog has gone.
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QWidget* layer, std::function<void()> placeCard)
        : QWidget(layer), m_placeCard(std::move(placeCard)) {
        setObjectName(QStringLiteral("rootDialogBarrier"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        layer->installEventFilter(this);
        setGeometry(layer->rect());
        hide();
    }

    void adopt(QObject* dialog) { m_dialog = dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void childEvent(QChildEvent* event) override {
        QWidget::childEvent(event);
        // The dialog deleted on its own (closed): its cover goes too.
        if (event->removed() && event->child() == m_dialog) {
            m_dialog = nullptr;
            m_placeCard = nullptr;
            hide();
            deleteLater();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (m_placeCard)
            m_placeCard();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kShade);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }

private:
    std::function<void()> m_placeCard;
    QObject* m_dialog = nullptr;
};

// Whether a dialog of `parent` lies in its window's layers: a plain window or a marked layer
// takes the cover and the card; a dialog opened over a dialog window stays a window of its own.
QWidget* layerForDialog(QWidget* parent) {
    QWidget* layer = overlayLayerFor(parent);
    if (!layer || (layer->isWindow() && (qobject_cast<QDialog*>(layer) || layer->windowType() == Qt::Popup)))
        return nullptr;
    return layer;
}

// Whether a press meant for `watched` lands on what a modal covers (the control that opened the
// dialog from above its layer): what takes no click closes nothing either.
bool landsBeneathModal(QWidget* watched, const QMouseEvent* press) {
    QWidget* top = watched->window();
    QWidget* hit = top->childAt(top->mapFromGlobal(press->globalPosition().toPoint()));
    return hit && isBeneathModal(hit);
}

}  // namespace

// How the dialog closed, kept apart from it so that a waiter outlives the dialog's deletion.
struct RootDialog::Closing {
    Completion done;
    QString button;

    void finish() {
        if (!done.isDone()) {
            done.complete();
        }
    }
};

RootDialog::RootDialog(const QString& title, const QString& text, QList<Button> buttons,
                       bool barrierDismissible, QWidget* parent)
    : QDialog(parent)
    , m_title(new QLabel(title, this))
    , m_text(new QLabel(text, this))
    , m_barrierDismissible(barrierDismissible)
    , m_closing(std::make_shared<Closing>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // Not dismissible: only its buttons close it.
    setModal(!barrierDismissible);
    if (QWidget* layer = layerForDialog(parent)) {
        auto* barrier = new DialogBarrier(layer, [this] { place(); });
        m_barrier = barrier;
        setParent(barrier, Qt::Widget);
        barrier->adopt(this);
        // The card's own fill, rounded: the theme's dialog rule would draw a square one.
        setStyleSheet(QStringLiteral("QDialog { background: transparent; }"));
        setFocusPolicy(Qt::StrongFocus);
        // A window is named by its title; a card needs the name given.
        setAccessibleName(title);
        // Opened by a widget outside its layer (a page, a chip): it goes with that widget.
        if (parent && !parent->isAncestorOf(barrier)) {
            connect(parent, &QObject::destroyed, barrier, [barrier] { delete barrier; });
        }
    }
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    // A title reads as one, above the text in the body's type.
    m_title->setFont(AppTheme::forBrightness(AppColors::brightnessOf(this)).textTheme.titleLarge.font());
    m_text->setObjectName(QStringLiteral("dialogText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (Button& entry : buttons) {
        auto* button = new QPushButton(entry.text, this);
        button->setObjectName(entry.objectName);
        button->setAutoDefault(false);
        // The theme's push button is its filled one; the others are drawn as its text buttons,
        // so that the action asked for stands apart from Cancel. Own style sheets: the
        // application's sheet would win over a palette.
        if (!entry.filled)
            button->setProperty("buttonStyle", QStringLiteral("text"));
        if (entry.destructive) {
            button->setStyleSheet(entry.filled ? QStringLiteral("background-color: #E53935; color: white;")
                                               : QStringLiteral("color: #E53935;"));
            button->setProperty("destructive", true);
        }
        button->setProperty("filled", entry.filled);
        connect(button, &QPushButton::clicked, this,
                [this, button, closes = entry.closes, action = std::move(entry.action)] {
                    if (!closes) {
                        if (action)
                            action();
                        return;
                    }
                    m_closing->button = button->objectName();
                    close();
                    if (action)
                        action();
                });
        row->addWidget(button);
        m_buttons.append(button);
    }
    layout->addLayout(row);
    if (m_barrier)
        layout->setContentsMargins(24, 20, 24, 16);
    if (m_barrierDismissible)
        qApp->installEventFilter(this);
    connect(this, &QDialog::finished, this, [closing = m_closing] { closing->finish(); });
}

RootDialog::~RootDialog() {
    m_closing->finish();
}

void RootDialog::setContent(QWidget* content) {
    if (m_content) {
        m_content->deleteLater();
    }
    m_content = content;
    if (!content) {
        return;
    }
    content->setParent(this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(2, content);
    m_text->setVisible(!m_text->text().isEmpty());
}

void RootDialog::setTextMaxLines(int lines) {
    auto* cut = new LineClampLabel(m_text->text(), lines, this);
    cut->setObjectName(m_text->objectName());
    cut->setVisible(!m_text->isHidden());
    delete layout()->replaceWidget(m_text, cut);
    delete m_text;
    m_text = cut;
}

QCoro::Task<QString> RootDialog::waitClosed() {
    const std::shared_ptr<Closing> closing = m_closing;
    Completion::Awaiter done = closing->done.wait();
    co_await done;
    QString button = closing->button;
    co_return button;
}

void RootDialog::closeWith(const QString& objectName) {
    m_closing->button = objectName;
    close();
}

QString RootDialog::titleText() const {
    return m_title->text();
}

QString RootDialog::bodyText() const {
    return m_text->text();
}

QPushButton* RootDialog::button(const QString& objectName) const {
    for (QPushButton* button : m_buttons) {
        if (button->objectName() == objectName)
            return button;
    }
    return nullptr;
}

RootDialog::ButtonKind RootDialog::buttonKind(const QString& objectName) const {
    const QPushButton* found = button(objectName);
    if (!found)
        return ButtonKind::plain;
    const bool filled = found->property("filled").toBool();
    if (found->property("destructive").toBool())
        return filled ? ButtonKind::filledDestructive : ButtonKind::destructive;
    return filled ? ButtonKind::filled : ButtonKind::plain;
}

bool RootDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != this && widget->window() != this && !isAncestorOf(widget) &&
            !landsBeneathModal(widget, static_cast<QMouseEvent*>(event)))
            close();
    }
    return QDialog::eventFilter(watched, event);
}

void RootDialog::setVisible(bool visible) {
    if (!m_barrier) {
        QDialog::setVisible(visible);
        return;
    }
    if (visible) {
        if (!isAncestorOf(QApplication::focusWidget()))
            m_previousFocus = QApplication::focusWidget();
        m_barrier->show();
        m_barrier->raise();
        QDialog::setVisible(true);
        place();
        // The keys go to the dialog, not to the page beneath: the control its caller chose, else
        // its first text field, else its first control.
        if (!isAncestorOf(QApplication::focusWidget())) {
            QWidget* chosen = focusWidget() && isAncestorOf(focusWidget()) ? focusWidget() : nullptr;
            QWidget* firstControl = nullptr;
            QWidget* firstField = nullptr;
            for (QWidget* next = nextInFocusChain(); next != this && !chosen && !firstField;
                 next = next->nextInFocusChain()) {
                if (!isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) ||
                    !next->isVisibleTo(this) || !next->isEnabled())
                    continue;
                if (!firstControl)
                    firstControl = next;
                if (next->testAttribute(Qt::WA_InputMethodEnabled))
                    firstField = next;
            }
            QWidget* target = chosen ? chosen : firstField ? firstField : firstControl ? firstControl : this;
            target->setFocus(Qt::PopupFocusReason);
            // The window keeps the keyboard's focus mark from any earlier Tab: the control given
            // the keys on opening is drawn without a focus frame until a Tab moves the focus.
            window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        }
        // What lies beneath the cover takes no input and leaves the accessibility tree.
        coverBeneathModal(m_barrier);
        return;
    }
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    // Live again before the keys go back to it.
    uncoverBeneathModal(m_barrier);
    QDialog::setVisible(false);
    m_barrier->hide();
    if (hadFocus && m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

bool RootDialog::event(QEvent* event) {
    if (m_barrier) {
        // No shortcut of the page beneath fires while the dialog has the keys; Escape is its own.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::LayoutRequest) {
            const bool handled = QDialog::event(event);
            place();
            return handled;
        }
    }
    return QDialog::event(event);
}

void RootDialog::keyPressEvent(QKeyEvent* event) {
    // Return presses the button that has the keys. The buttons are no default buttons, so that
    // Return in a field of the dialog presses none of them.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        for (QPushButton* button : std::as_const(m_buttons)) {
            if (button->hasFocus() && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

void RootDialog::showEvent(QShowEvent* event) {
    // A window is placed by its window system; a card is centred on its cover.
    if (!m_barrier) {
        QDialog::showEvent(event);
        return;
    }
    QWidget::showEvent(event);
    place();
}

void RootDialog::paintEvent(QPaintEvent* event) {
    if (!m_barrier) {
        QDialog::paintEvent(event);
        return;
    }
    const DialogTokens tokens = AppTheme::forBrightness(AppColors::brightnessOf(this)).dialog;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.background);
    painter.drawRoundedRect(QRectF(rect()), tokens.radius, tokens.radius);
}

bool RootDialog::focusNextPrevChild(bool next) {
    if (!m_barrier || !isVisible())
        return QDialog::focusNextPrevChild(next);
    // Tab cycles inside the card: the page beneath is covered.
    return focusNextInModal(this, next);
}

void RootDialog::place() {
    if (!m_barrier)
        return;
    const QRect area = m_barrier->rect().adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
    if (area.width() <= 0 || area.height() <= 0) {
        setGeometry(m_barrier->rect());
        return;
    }
    const QSize hint = sizeHint();
    int width = std::max({hint.width(), minimumWidth(), std::min(kMinCardWidth, area.width())});
    width = std::min({width, maximumWidth(), area.width()});
    int height = hasHeightForWidth() ? heightForWidth(width) : hint.height();
    height = std::max(height, minimumHeight());
    height = std::min({height, maximumHeight(), area.height()});
    const QRect card(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
                     width, height);
    if (geometry() != card)
        setGeometry(card);
}

}  // namespace zuvaro::app

#include "moc_root_dialog.cpp"
