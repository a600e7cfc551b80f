#include "app/runpaths.h"

#include "base/atomicfile.h"
#include "base/gbk.h"
#include "store/answerdbs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace sj {

namespace {

QString withSlash(const QString& folder) {
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.isEmpty() && !f.endsWith(u'/')) f += u'/';
    return f;
}

} // namespace

QString startParameterOf(const QString& commandLine) {
    static const QString mark = QStringLiteral("param:");
    const qsizetype at = commandLine.indexOf(mark);
    if (at < 0) return {};
    QString rest = commandLine.mid(at + mark.size()).toLower();
    qsizetype end = rest.size();
    while (end > 0 && rest.at(end - 1).isSpace())
        --end;
    rest.truncate(end);
    return rest;
}

StartArguments parseStartArguments(const QStringList& arguments, const QString& executableFolder) {
    StartArguments result;
    result.startParameter = startParameterOf(arguments.join(u' '));
    QString folder;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).contains(QStringLiteral("param:"))) break;
        if (!arguments.at(i).isEmpty()) {
            folder = arguments.at(i);
            break;
        }
    }
    result.folderGiven = !folder.isEmpty();
    result.programFolder =
        withSlash(QFileInfo(folder.isEmpty() ? executableFolder : folder).absoluteFilePath());
    return result;
}

QString defaultBankId(const QDateTime& now) {
    return now.toString(QStringLiteral("yyMMddhhmmsszzz"));
}

RunPaths RunPaths::make(const QString& programFolder, const QString& tempRoot, const QString& appDataFolder) {
    RunPaths p;
    p.programFolder = withSlash(programFolder);
    p.tempRoot = withSlash(tempRoot);
    p.userDataFolder = withSlash(appDataFolder) + QStringLiteral("lzsj/");
    p.answerDbFolder = userdb::answerFolder(p.tempRoot);
    p.paperRunList = p.tempRoot + QStringLiteral("readsjfile");
    p.errorLog = p.programFolder + QStringLiteral("lztest.txt");
    p.skinFile = p.programFolder + QStringLiteral("data/HTMLPZ/Skin");
    p.layoutSettings = p.programFolder + QStringLiteral("data/pzini.ini");
    p.toolbarSettings = p.programFolder + QStringLiteral("data/pzini2.ini");
    p.setWorkFolder(p.tempRoot + QStringLiteral("lzkssoft/"));
    return p;
}

RunPaths RunPaths::forSystem(const QString& programFolder) {
    return make(programFolder, QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void RunPaths::setWorkFolder(const QString& folder) {
    workFolder = folder;
    treeFile = workFolder + QStringLiteral("lzsoftini");
    settingsCopy = workFolder + QStringLiteral("softpz.ini");
    bannerPage = workFolder + QStringLiteral("bttmp");
}

bool RunPaths::ensureWorkFolder() const {
    return QDir().mkpath(workFolder);
}

void RunPaths::switchToPaperBank(const QString& bankId) {
    setWorkFolder(tempRoot + QStringLiteral("lzkssofttmp/"));
    answerDbPath = userdb::answerPath(tempRoot, bankId);
    statsDbPath = userdb::statsPath(tempRoot, bankId);
}

void RunPaths::resolveSavedFiles(const QString& bankId) {
    const auto pick = [&](const QString& prefix) {
        const QString inTemp = tempRoot + prefix + bankId;
        return QFileInfo::exists(inTemp) ? inTemp : userDataFolder + prefix + bankId;
    };
    savedLoginFile = pick(QStringLiteral("lzsj"));
    savedPasswordFile = pick(QStringLiteral("lzmm"));
}

void RunPaths::removeWorkFolder() const {
    if (workFolder.isEmpty()) return;
    QDir(workFolder).removeRecursively();
}

bool recordPaperRun(const QString& listPath, const QString& programPath, const QDateTime& now) {
    QByteArray content;
    {
        QFile in(listPath);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly)) return false;
            content = in.readAll();
        }
    }
    if (gbk::decode(content).contains(programPath)) return false;
    if (!content.isEmpty() && !content.endsWith('\n')) content += "\r\n";
    content += gbk::encode(programPath + u',' + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    content += "\r\n";
    if (!QDir().mkpath(QFileInfo(listPath).absolutePath())) return false;
    return writeFileAtomically(listPath, content);
}

} // namespace sj
