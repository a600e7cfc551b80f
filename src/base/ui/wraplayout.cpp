// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/wraplayout.h"

#include <QWidget>
#include <algorithm>

namespace sj {

// Each item is taken out of the list and deleted; takeAt(0) returns nullptr once the list is
// empty, which ends the loop.
WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int WrapLayout::gap() const {
    // A negative spacing is treated as unset, and the layout falls back to a gap of 6 pixels.
    return spacing() >= 0 ? spacing() : 6;
}

int WrapLayout::heightForWidth(int width) const {
    // The rows are laid out in a rectangle of the given width without placing anything, so the
    // answer is the same height that setGeometry would use.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::sizeHint() const {
    // Every shown item counts as one row. For example, items 40, 50 and 60 wide with a gap of 6
    // give 150 + 2·6 = 162, plus the side margins.
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        width += s.width();
        height = std::max(height, s.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    return QSize(width + std::max(0, shown - 1) * gap() + m.left() + m.right(),
                 height + m.top() + m.bottom());
}

QSize WrapLayout::minimumSize() const {
    // expandedTo takes the widest width and the tallest height separately, so they may come from
    // different items.
    QSize widest;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) widest = widest.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int space = gap();
    struct Row {
        QList<QLayoutItem*> items;
        int height = 0;
    };
    QList<Row> rows;
    Row row;
    int x = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // An item wider than the area is clamped to the area's width, so it takes a row of its
        // own.
        const int w = std::min(item->sizeHint().width(), area.width());
        // The first item of a row is always placed, even when it is too wide. With an area 100
        // wide, a gap of 6 and widths 40, 50, 30, x goes 40 → 96, and then 96 + 6 + 30 = 132 > 100
        // starts a new row.
        if (!row.items.isEmpty() && x + space + w > area.width()) {
            rows.append(row);
            row = Row();
            x = 0;
        }
        x += (row.items.isEmpty() ? 0 : space) + w;
        row.items.append(item);
        row.height = std::max(row.height, item->sizeHint().height());
    }
    if (!row.items.isEmpty()) rows.append(row);

    int y = area.y();
    for (const Row& r : rows) {
        if (apply) {
            const auto place = [&](QLayoutItem* item, int left) {
                const QSize s = item->sizeHint();
                const int w = std::min(s.width(), area.width()), h = std::min(s.height(), r.height);
                // Items shorter than the row are centred vertically in it.
                item->setGeometry(QRect(left, y + (r.height - h) / 2, w, h));
                return w;
            };
            int left = area.x();
            for (QLayoutItem* item : r.items)
                if (!(item->alignment() & Qt::AlignRight)) left += place(item, left) + space;
            int right = area.x() + area.width();
            for (auto it = r.items.crbegin(); it != r.items.crend(); ++it)
                if ((*it)->alignment() & Qt::AlignRight) {
                    const int w = std::min((*it)->sizeHint().width(), area.width());
                    right -= w;
                    place(*it, std::max(left, right));
                    right -= space;
                }
        }
        y += r.height + space;
    }
    // The loop added a gap after the last row, so it is taken off again here.
    const int used = rows.isEmpty() ? 0 : y - space - area.y();
    return used + m.top() + m.bottom();
}

} // namespace sj
