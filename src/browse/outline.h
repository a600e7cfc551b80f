// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Outline pages: the page of a data node shown in the content view, the blank page, and the "大纲"/"题库"
// switch between the outline and the question bank.
#include <QByteArray>
#include <QString>
#include <QTime>

namespace sj {

class HtmlView;
class Tdm1;
struct NodeRecord;

// The blank page: head block lines separated by LF, the rest by CR LF, empty body (GBK bytes; the text
// is ASCII).
QByteArray blankPageBytes();
// createhtml: writes the blank page to the path; false when it cannot be written.
[[nodiscard]] bool createhtml(const QString& path);
// Blank page file name: work folder + hour, minutes, seconds without leading zeros + ".htm".
QString blankPagePath(const QString& workFolder, const QTime& now);

// gethtmdata: unpacks the data node's page (nldata.nl of jdid = key, hint workFolder + "htmtmp"); the main
// file's path, empty when the node has no page.
QString gethtmdata(Tdm1& dm, const QString& workFolder, const QString& nodeKey);

// The content view (WebBrowser1) and the page it shows.
class OutlinePages {
public:
    OutlinePages(Tdm1& dm, HtmlView& contentView) : dm_(dm), view_(contentView) {}

    // showhtml: save back the shown document, unpack the node's page, apply the no-copy script when the
    // record forbids copying, load it; a node without page gets the blank page. The caller shows the
    // content page panel in front. Returns the path loaded. The node whose page is still loading is not
    // written and loaded again: its file would be replaced under the engine and deleted by the first load.
    QString showhtml(const QString& workFolder, const QString& nodeKey, const NodeRecord* current,
                     const QTime& now = QTime::currentTime());
    // naviblank (content view): writes a blank page file and loads it; returns its path.
    QString naviblank(const QString& workFolder, const QTime& now = QTime::currentTime());
    // The view finished loading: the loaded page file is deleted (its companion folder stays) when it is
    // the one the view shows.
    void documentComplete();

    QString pagePath() const { return pagePath_; }

private:
    Tdm1& dm_;
    HtmlView& view_;
    QString pagePath_;
    QString loadingNode_; // node key of the last page loaded
};

// The "大纲" and "题库" buttons.
struct ViewSwitch {
    bool outlineTreeInFront = false;     // else the question tree
    bool contentPageInFront = false;     // else the paper area
    bool selectFirstOutlineNode = false; // select (and so dispatch) the outline tree's first node
};
// "大纲": outline tree and content page in front; the first outline node is selected when the outline
// tree has nodes and the content view has no document yet.
ViewSwitch pressOutline(bool outlineHasNodes, bool contentHasDocument);
// "题库": question tree and paper area in front.
ViewSwitch pressBank();

} // namespace sj
