/*
 * Lays out placeholder shapes for one chat row and wraps the whole row in a single ShimmerLoading
 * widget, so that one effect covers them together.
 */
#include "app/shared/views/chat_list_skeleton_item.h"

#include "app/shared/views/shimmer_loading.h"
#include "app/shared/views/skeleton_box.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zuvaro::app {

ChatListSkeletonItem::ChatListSkeletonItem(QWidget* parent) : QWidget(parent) {
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 12, 16, 12);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(new SkeletonBox(54, 54, true), 0, Qt::AlignVCenter);
    rowLayout->addSpacing(12);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SkeletonBox(120, 16), 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(new SkeletonBox(200, 14), 0, Qt::AlignLeft);
    // The column alone has a stretch factor, so it takes the spare width and pushes the last box
    // to the right edge.
    rowLayout->addLayout(column, 1);
    rowLayout->addWidget(new SkeletonBox(40, 12), 0, Qt::AlignVCenter);

    m_shimmer = new ShimmerLoading(row, ShimmerLoading::kDefaultDuration, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shimmer);
    // The row widens with the list while its height stays at the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace zuvaro::app

#include "moc_chat_list_skeleton_item.cpp"
