#include "app/shared/widgets/root_dialog.h"

#include "app/shared/widgets/line_clamp_label.h"
#include "framework/completion.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuvaro::app {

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
    m_title->setObjectName(QStringLiteral("dialogTitle"));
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
        if (widget && widget->window() != this && !isAncestorOf(widget))
            close();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zuvaro::app

#include "moc_root_dialog.cpp"
