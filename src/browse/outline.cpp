// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/outline.h"

#include "base/atomicfile.h"
#include "base/errorlog.h"
#include "base/htmlview.h"
#include "browse/textops.h"
#include "browse/treefile.h"
#include "store/datamodule.h"

#include <QDir>
#include <QFile>

namespace sj {

QByteArray blankPageBytes() {
    // Head lines joined by LF, the closing lines by CR LF, as the page has always been written.
    const QByteArray head = "<html>\n"
                            "<head>\n"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
                            "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 4.0\">\n"
                            "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\n"
                            "<title>video</title>\n";
    return head + "</head>\r\n<body>\r\n</body>\r\n</html>";
}

bool createhtml(const QString& path) {
    return writeFileAtomically(path, blankPageBytes());
}

QString blankPagePath(const QString& workFolder, const QTime& now) {
    return workFolder + now.toString(QStringLiteral("h")) + now.toString(QStringLiteral("m")) +
           now.toString(QStringLiteral("s")) + QStringLiteral(".htm");
}

QString gethtmdata(Tdm1& dm, const QString& workFolder, const QString& nodeKey) {
    return dm.DBToDisk(QStringLiteral("select * from nldata where jdid=?"), QStringLiteral("nl"),
                       workFolder + QStringLiteral("htmtmp"), {nodeKey});
}

QString OutlinePages::showhtml(const QString& workFolder, const QString& nodeKey, const NodeRecord* current,
                               const QTime& now) {
    if (view_.isLoading() && !loadingNode_.isNull() && loadingNode_ == nodeKey) return pagePath_;
    if (view_.hasDocument()) view_.saveBack();
    pagePath_ = gethtmdata(dm_, workFolder, nodeKey);
    if (pagePath_.isEmpty()) return naviblank(workFolder, now);
    if (current && current->noCopy) htmlgdcopy(pagePath_);
    loadingNode_ = nodeKey;
    view_.navigate(pagePath_);
    return pagePath_;
}

QString OutlinePages::naviblank(const QString& workFolder, const QTime& now) {
    const QString path = blankPagePath(workFolder, now);
    // The view shows its own error page when the file is missing; the cause goes to the log.
    if (!QDir().mkpath(workFolder) || !createhtml(path))
        saveerror(QStringLiteral("cannot write the blank page ") + path);
    pagePath_ = path;
    loadingNode_ = QString();
    view_.navigate(path);
    return path;
}

void OutlinePages::documentComplete() {
    // Only the page the view now shows: a late completion of an earlier page must not delete the file
    // of the page being loaded.
    if (!pagePath_.isEmpty() && view_.url().toLocalFile() == pagePath_) QFile::remove(pagePath_);
}

ViewSwitch pressOutline(bool outlineHasNodes, bool contentHasDocument) {
    ViewSwitch s;
    s.outlineTreeInFront = true;
    s.contentPageInFront = true;
    s.selectFirstOutlineNode = outlineHasNodes && !contentHasDocument;
    return s;
}

ViewSwitch pressBank() {
    return ViewSwitch{};
}

} // namespace sj
