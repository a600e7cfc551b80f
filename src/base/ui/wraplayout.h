// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bar's layout that wraps rather than clips: its items keep the width of their size hint and go left to
// right, onto a new row when the next one does not fit (large text, a narrow window); an item aligned
// Qt::AlignRight goes to the right end of its row.
#include <QLayout>
#include <QList>

namespace sj {

class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr) : QLayout(parent) {}
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One row of everything.
    QSize sizeHint() const override;
    // The widest item: narrower, it would be clipped.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int gap() const;
    // The rows in `rect`; their items placed when `apply`. Returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

} // namespace sj
