#pragma once

#include "app/core/router/page_route.h"
#include "app/core/services/chat/chat_search_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace zuvaro {
class ProviderContainer;
class Timestamp;
}  // namespace zuvaro

namespace zuvaro::app {

// Searching one chat's messages on the server as the user types. A tapped hit closes the page
// with its message id; the back arrow closes it with nothing.
class ChatSearchMessagesPage : public QWidget {
    Q_OBJECT

public:
    ChatSearchMessagesPage(ProviderContainer& container, QString chatId, QString chatName,
                           PageCloser close = {}, QWidget* parent = nullptr);
    ~ChatSearchMessagesPage() override;

    // "HH:mm" today, "MM-dd HH:mm" this year, "yyyy-MM-dd HH:mm" otherwise, against `now`.
    static QString _formatDate(const Timestamp& time, const Timestamp& now);
    // English for the English interface, the Chinese text for both Chinese ones.
    static QString _text(const QString& chinese, const QString& english);

    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    const QList<SearchMessageItem>& results() const { return m_results; }
    QLineEdit* searchField() const { return m_field; }

    // Runs on every change of the field.
    void _search(const QString& query);
    // Closes the page with a hit's id, or with nothing.
    void closeWith(const std::optional<QString>& messageId);

private:
    QCoro::Task<void> runSearch(QString query);
    void rebuildBody();

    ProviderContainer& m_container;
    QString m_chatId;
    QString m_chatName;
    PageCloser m_close;
    bool m_loading = false;
    bool m_failed = false;  // the last search that counted did not get an answer
    QString m_pendingQuery;
    QList<SearchMessageItem> m_results;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    QPointer<QWidget> m_body;
    QVBoxLayout* m_bodyLayout = nullptr;
    bool m_closed = false;
};

}  // namespace zuvaro::app
