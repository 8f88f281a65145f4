#pragma once

#include "app/core/i18n/app_language.h"

#include <QWidget>

class QLabel;

namespace zuvaro::app {

// What the content area shows for a tab without an open chat or panel: a looping 100 px
// animation, a title and a hint, centred, in the given language.
class HomeEmptyState : public QWidget {
    Q_OBJECT

public:
    HomeEmptyState(int navIndex, AppLanguage language, QWidget* parent = nullptr);

    int navIndex() const { return m_navIndex; }
    QString title() const;
    QString hint() const;
    const QString& animationAsset() const { return m_asset; }

    // The animation asset, title and hint of a tab.
    static QString animationAssetFor(int navIndex);
    static QString titleFor(int navIndex, AppLanguage language);
    static QString hintFor(int navIndex, AppLanguage language);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    int m_navIndex;
    QString m_asset;
    QLabel* m_title;
    QLabel* m_hint;
};

}  // namespace zuvaro::app
