#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/settings/widgets/page_glyphs.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>

class QLineEdit;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;

struct FAQItem {
    QString question;
    QString answer;

    friend bool operator==(const FAQItem&, const FAQItem&) = default;
};

struct FAQCategory {
    QString title;
    PageGlyph icon = PageGlyph::padlock;
    QRgb accent = 0;
    QList<FAQItem> items;  // never empty

    friend bool operator==(const FAQCategory&, const FAQCategory&) = default;
};

// The help centre: the built-in questions and answers in the interface language, a search over
// them, and the service's support channels (an online page, a QQ number) from the server
// settings. It stores nothing and sends nothing. A page of its own (`inDesktopPanel` false: the
// back arrow, the title and a floating support button) or the body alone in the side panel.
class FAQPage : public QWidget {
    Q_OBJECT

public:
    FAQPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~FAQPage() override;

    bool desktopPanel() const { return m_desktopPanel; }

    // Made anew from the constants at every call.
    static QList<FAQCategory> buildCategories(AppLanguage language);
    // The query lower-cased as typed (not trimmed), inside a lower-cased question or answer;
    // categories left empty are dropped; an empty query keeps everything.
    static QList<FAQCategory> filteredCategories(AppLanguage language, const QString& query);

    QLineEdit* searchField() const;
    const QString& query() const { return m_query; }
    QToolButton* floatingButton() const;

    void showAnswer(const FAQItem& item);
    // The support sheet, with the settings read once as it opens.
    void contactSupport();
    ModalBottomSheet* openSheet() const;
    QCoro::Task<void> openOnlineService(QString link);
    void copyQQAndHint(const QString& number);
    void showSupportNotConfigured();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Ui;
    void rebuild();
    void applyThemeColours();
    void placeFloatingButton();
    QWidget* buildSupportEntry(bool dark);
    QWidget* buildEmptyState(bool dark);

    ProviderContainer& m_container;
    bool m_desktopPanel;
    QString m_query;
    bool m_builtDark = false;
    bool m_themed = false;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
