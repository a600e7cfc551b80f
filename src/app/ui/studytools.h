// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The study tools of the main window: the find window ("查找"), the favourites add panel opened by a
// question's "收藏本题" link, and the favourites window ("收藏"). Both windows are opened through the
// password gate, made on first use and kept; the lists they hand back become papers through the paper
// controller.
#include <QObject>
#include <QVector>

class QWidget;

namespace sj {

class ChapterTree;
class FavouritePanel;
class FavouritesWindow;
class FindWindow;
class PaperController;
class Prompter;
class Tdm1;
struct RunPaths;

class StudyTools : public QObject {
    Q_OBJECT
public:
    // The panel is made with `window` as parent; the main window places it (favouritePanel()).
    StudyTools(Tdm1& dm, Prompter& prompter, RunPaths& paths, ChapterTree& tree, PaperController& paper,
               QWidget* window);

    // "查找" and "收藏"; throughGate false when the gate itself runs the action again.
    void openFind(bool throughGate = true);
    void openFavourites(bool throughGate = true);
    // The "收藏本题" link of a question of the shown paper.
    void favouriteLink(int rowNumber, const QString& id);
    // Runs a guarded action of these tools again after the gate accepted a password; false for another one.
    bool rerun(int promptPurpose);

    FavouritePanel* favouritePanel() const { return panel_; }
    FindWindow* findWindow() const { return find_; }
    FavouritesWindow* favouritesWindow() const { return favourites_; }

private:
    void showList(const QVector<qlonglong>& ids, const QString& title);
    QString nodeKey() const;

    Tdm1& dm_;
    Prompter& prompter_;
    RunPaths& paths_;
    ChapterTree& tree_;
    PaperController& paper_;
    QWidget* window_;
    FavouritePanel* panel_ = nullptr;
    FindWindow* find_ = nullptr;
    FavouritesWindow* favourites_ = nullptr;
};

} // namespace sj
