// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/studytools.h"

#include "answering/favourites.h"
#include "answering/ui/favouritepanel.h"
#include "answering/ui/favouriteswindow.h"
#include "app/runpaths.h"
#include "app/ui/papercontroller.h"
#include "assembly/assembler.h"
#include "assembly/passwordgate.h"
#include "base/prompter.h"
#include "browse/chaptertree.h"
#include "browse/find.h"
#include "browse/ui/findwindow.h"
#include "store/datamodule.h"

#include <QWidget>

namespace sj {

StudyTools::StudyTools(Tdm1& dm, Prompter& prompter, RunPaths& paths, ChapterTree& tree,
                       PaperController& paper, QWidget* window)
    : QObject(window), dm_(dm), prompter_(prompter), paths_(paths), tree_(tree), paper_(paper),
      window_(window) {
    // The panel gets callbacks, not values, so the answer database path and the selected node key
    // are read when it uses them and follow later changes of paths_ and of the tree's selection.
    panel_ = new FavouritePanel(
        dm_, prompter_, paper_.questions(), [this] { return paths_.answerDbPath; },
        [this] { return nodeKey(); }, window);
    // "收藏本题" answers: the link says "已收藏" with the category.
    connect(panel_, &FavouritePanel::added, this, [this](const QString& id, const QString& category) {
        // Marks the question's link in the shown page; the status caption is set only when the
        // paper controller has an onStatus handler.
        paper_.runPageScript(favouriteDoneScript(id, category));
        if (paper_.onStatus) paper_.onStatus(favouriteDoneCaption(category));
    });
}

QString StudyTools::nodeKey() const {
    return selectionOf(tree_).nodeKey;
}

void StudyTools::openFind(bool throughGate) {
    // A refused password ends here. Once the gate accepts, it calls rerun(), which comes back with
    // throughGate false, so the password is not asked twice.
    if (throughGate && !paper_.passwordGate(purpose::kFind)) return;
    // Made on the first call, parented to the main window and kept; later calls only open it
    // again.
    if (!find_) {
        find_ = new FindWindow(
            dm_.bank(), prompter_,
            [this](FindRequest& r) {
                // The chapter is read when a search is made, so it follows the tree's selection at
                // that moment.
                const ChapterSelection s = selectionOf(tree_);
                r.nodeKey = s.nodeKey;
                r.rootName = s.rootName;
            },
            window_);
        connect(find_, &FindWindow::showList, this, &StudyTools::showList);
    }
    find_->open();
}

void StudyTools::openFavourites(bool throughGate) {
    // Checked before the gate, so without a favourites database no password is asked.
    if (!favouritesDatabaseExists(paths_.answerDbPath)) {
        prompter_.message(kMsgNoFavourites);
        return;
    }
    if (throughGate && !paper_.passwordGate(purpose::kFavourites)) return;
    if (!favourites_) {
        favourites_ = new FavouritesWindow(
            dm_, prompter_, [this] { return paths_.answerDbPath; }, window_);
        connect(favourites_, &FavouritesWindow::showList, this, &StudyTools::showList);
    }
    favourites_->open();
}

void StudyTools::favouriteLink(int rowNumber, const QString& id) {
    panel_->openFor(id, rowNumber);
}

// Purposes other than find and favourites belong to other actions; false lets the caller try them.
bool StudyTools::rerun(int promptPurpose) {
    switch (promptPurpose) {
    case purpose::kFind:
        openFind(false);
        return true;
    case purpose::kFavourites:
        openFavourites(false);
        return true;
    default:
        return false;
    }
}

void StudyTools::showList(const QVector<qlonglong>& ids, const QString& title) {
    paper_.showQuestionList(ids, title);
}

} // namespace sj
