// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the navigator's cells in step with the page: the inputs are read when a paper is shown, once a
// second while it is answered (one read at a time), and after a grading run, which adds right and wrong.
#include "answering/navigator.h"

#include <QObject>
#include <memory>

namespace sj {

class HtmlView;
class PaperSession;

class PaperNavigator : public QObject {
    Q_OBJECT
public:
    PaperNavigator(PaperSession& session, HtmlView& view, QObject* parent = nullptr);
    ~PaperNavigator() override { *alive_ = false; }

    const QVector<NavigatorCell>& cells() const { return cells_; }
    // Reads the page now (unless a read is on its way).
    void refresh();
    // A cell was chosen: the page scrolls to its question.
    void jumpTo(const QString& id);

signals:
    void cellsChanged(const QVector<sj::NavigatorCell>& cells, const QString& caption);

private:
    PaperSession& session_;
    HtmlView& view_;
    QVector<NavigatorCell> cells_;
    bool reading_ = false;
    bool readAgain_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace sj
