#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace zuvaro::app {

// What the chat list body shows besides its rows: the failed first load with Retry, the warning
// strip above rows that could not be refreshed, the empty list, and a skeleton row. Each only
// reports its button; the page decides what it does.

// Fills the body: a cloud-off mark, "Failed to load chats", the error in full (centred) and a
// filled Retry button with a refresh mark.
class ChatListErrorState : public QWidget {
    Q_OBJECT

public:
    ChatListErrorState(const QString& title, const QString& error, const QString& retry, bool dark,
                       QWidget* parent = nullptr);
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryPressed();

private:
    QPushButton* m_retry;
};

// A warning strip: a wifi-off mark, the error cut to two lines with an ellipsis, and a Retry
// text button.
class ChatListErrorBanner : public QWidget {
    Q_OBJECT

public:
    ChatListErrorBanner(const QString& error, const QString& retry, bool dark, QWidget* parent = nullptr);
    QString shownText() const;
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_error;
    QLabel* m_text;
    QPushButton* m_retry;
};

// The looping hatched chick (100 x 100), "No chats" and a "Start a new chat" text button.
class ChatListEmptyState : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAnimationSize = 100;

    ChatListEmptyState(const QString& text, const QString& action, bool dark, QWidget* parent = nullptr);
    QPushButton* startButton() const { return m_start; }

Q_SIGNALS:
    void startPressed();

private:
    QPushButton* m_start;
};

// One skeleton row of the first load over a 0.5-px divider indented 82 px.
class ChatListSkeletonRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDividerIndent = 82;

    explicit ChatListSkeletonRow(bool dark, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dark;
};

// `text` cut to at most `lines` lines of `width` pixels in `font`, the last one ending in an
// ellipsis when cut.
QString elideToLines(const QString& text, const QFont& font, int width, int lines);

}  // namespace zuvaro::app
