#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class SpinnerRing;

enum class AgreementType { userAgreement, privacyPolicy };

// The user agreement or the privacy policy as the service publishes it, in Markdown, loaded
// anew on every opening. A back arrow closes it (closeRequested).
class AgreementPage : public QWidget {
    Q_OBJECT

public:
    AgreementPage(ProviderContainer& container, AgreementType type, QWidget* parent = nullptr);
    ~AgreementPage() override;

    AgreementType type() const { return m_type; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& loadedTitle() const { return m_title; }
    const QString& loadedContent() const { return m_content; }
    // The top bar's title: the loaded one, or the type's own.
    QString shownTitle() const;
    QTextBrowser* body() const { return m_body; }

    // Loads again (the Retry button).
    void reload();

    // Pushes the page of `type` onto the app's router, above the current page; its back arrow
    // pops it again.
    static void open(ProviderContainer& container, AgreementType type);
    // The name of the pushed page on the router's stack.
    static QString pageName();

Q_SIGNALS:
    void closeRequested();
    // After every load, good or bad.
    void loadFinished();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _loadAgreement();
    void render();
    void applyStyle();

    api::ApiClient& m_client;
    AgreementType m_type;
    bool m_loading = true;
    QString m_title;
    QString m_content;
    std::optional<QString> m_error;

    QToolButton* m_back;
    QLabel* m_titleLabel;
    QStackedWidget* m_stack;
    SpinnerRing* m_ring;
    QLabel* m_errorIcon;
    QLabel* m_errorText;
    QPushButton* m_retry;
    QTextBrowser* m_body;
};

}  // namespace zuvaro::app
