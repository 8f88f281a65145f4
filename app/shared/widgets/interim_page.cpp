/*
 * Shows a title in a centred label that is the widget's child and is deleted with it; title()
 * reads the text back from that label, so no second copy exists.
 */
#include "app/shared/widgets/interim_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zuvaro::app {

InterimPage::InterimPage(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)) {
    setObjectName(QStringLiteral("interimPage"));
    m_title->setObjectName(QStringLiteral("interimPageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
}

QString InterimPage::title() const {
    return m_title->text();
}

}  // namespace zuvaro::app

#include "moc_interim_page.cpp"
