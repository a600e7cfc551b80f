// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/bankinspect.h"

#include "assembly/passwordrecord.h"
#include "bank/banksource.h"
#include "base/atomicfile.h"
#include "base/bankid.h"
#include "browse/treefile.h"
#include "store/consistency.h"
#include "store/datamodule.h"
#include "store/packing.h"
#include "store/schema.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <cstdio>

namespace sj::authoring {

namespace {

// Throws SourceError as "PATH: message" and never returns.
[[noreturn]] void fail(const QString& path, const QString& message) {
    throw SourceError(QStringLiteral("%1: %2").arg(path, message).toStdString());
}

} // namespace

// Core resources are initialised before connecting. connectda1 returns 1 on success and 2 for a
// missing file; any other value is reported as a wrong password, a damaged file or a non-bank
// file.
void openBankFile(Tdm1& dm, const QString& bankPath) {
    initCoreResources();
    const int r = dm.connectda1(bankPath, Secrets::get().bank, 1);
    if (r == 2) fail(bankPath, QStringLiteral("no such file"));
    if (r != 1)
        fail(bankPath, QStringLiteral("cannot open the bank (wrong password, damaged, or not a bank)"));
}

// Unpacks the nl of init row 'tree' to "lzsoftini" in the work folder and parses it. An empty path
// means there is no such row. A parse error is rethrown as a SourceError carrying the bank path.
TreeFile readBankTreeFile(Tdm1& dm, const QString& bankPath) {
    const QString treePath = dm.DBToDisk(QStringLiteral("select * from init where mark='tree'"),
                                         QStringLiteral("nl"), dm.workFolder() + QStringLiteral("lzsoftini"));
    if (treePath.isEmpty()) fail(bankPath, QStringLiteral("the bank has no tree file (init row 'tree')"));
    QFile f(treePath);
    if (!f.open(QIODevice::ReadOnly)) fail(bankPath, QStringLiteral("cannot read the unpacked tree file"));
    TreeFile tree;
    try {
        tree = readTreeFile(f.readAll());
    } catch (const std::exception& e) {
        fail(bankPath, QStringLiteral("bad tree file: ") + QString::fromUtf8(e.what()));
    }
    return tree;
}

namespace {

// Gives the set flags in fixed order, joined by ", ", or an empty string when no flag is set.
QString flagNames(const NodeRecord& r) {
    QStringList names;
    if (r.needTakePassword) names << QStringLiteral("take_password");
    if (r.needGradePassword) names << QStringLiteral("grade_password");
    if (r.noCopy) names << QStringLiteral("no_copy");
    if (r.expandOnLoad) names << QStringLiteral("expand_on_load");
    if (r.expandOnSelect) names << QStringLiteral("expand_on_select");
    return names.join(QStringLiteral(", "));
}

// Gives "none" when no password is set, "set" when the record reads back, and "damaged" when it is
// set but cannot be read.
QString passwordState(const QByteArray& record) {
    if (!passwordIsSet(record)) return QStringLiteral("none");
    return readPasswordRecord(record) ? QStringLiteral("set") : QStringLiteral("damaged");
}

// The question types in table order with the ordering key (`stps`) of their main questions, the key a paper
// sorts by: "  1 单项选择题 (单选): order 1, questions: 40".
QString typeOrder(Tdm1& dm) {
    QString out = QStringLiteral("types (ordering key of their main questions):\n");
    try {
        // selectSql returns the row count, so zero or a failure gives "(none)". The types are
        // copied out of selectSql1 before the loop runs its per-type queries.
        if (dm.selectSql(QStringLiteral("select tx,txmark from tx order by ps")) <= 0)
            return out + QStringLiteral("  (none)\n");
        QList<QPair<QString, QString>> types;
        for (int r = 0; r < dm.selectSql1.rowCount(); ++r)
            types.append({dm.selectSql1.valueAt(r, 0).toString(), dm.selectSql1.valueAt(r, 1).toString()});
        for (int i = 0; i < types.size(); ++i) {
            out += QStringLiteral("  %1 %2 (%3): ").arg(i + 1).arg(types[i].first, types[i].second);
            const ResultSet keys = dm.ADOConnection1.query(
                QStringLiteral("select count(*),min(stps),max(stps) from tk where glid=0 and tx=?"),
                {types[i].first});
            const qlonglong count = keys.valueAt(0, 0).toLongLong();
            if (count == 0) {
                out += QStringLiteral("no questions\n");
                continue;
            }
            const qlonglong low = keys.valueAt(0, 1).toLongLong(), high = keys.valueAt(0, 2).toLongLong();
            // One key prints as a single number, and differing keys print as "low-high", for
            // example "order 3-5, questions: 12".
            out += QStringLiteral("order %1, questions: %2\n")
                       .arg(low == high ? QString::number(low) : QStringLiteral("%1-%2").arg(low).arg(high))
                       .arg(count);
        }
    } catch (const std::exception& e) {
        // An error adds one line and keeps the output written so far.
        out += QStringLiteral("  cannot read: %1\n").arg(QString::fromUtf8(e.what()));
    }
    return out;
}

} // namespace

// The bank is opened and its id is checked before anything is printed, so a refused bank gives no
// partial report.
QString bankInfo(const QString& bankPath) {
    QTemporaryDir work;
    if (!work.isValid()) fail(bankPath, QStringLiteral("cannot create a scratch folder"));
    Tdm1 dm(work.path());
    openBankFile(dm, bankPath);

    const TreeFile tree = readBankTreeFile(dm, bankPath);

    // The reader refuses such a bank at start-up; so does the tool.
    if (const QString problem = bankIdProblem(tree.block.bankId); !problem.isEmpty())
        fail(bankPath, QStringLiteral("bank id \"%1\" refused: %2").arg(tree.block.bankId, problem));

    QString out;
    QTextStream s(&out);
    const StartupBlock& b = tree.block;
    s << "bank id: " << b.bankId << '\n';
    s << "title: " << b.authorText << '\n';
    s << "program version: " << b.programVersion << '\n';
    s << "data version: " << b.dataVersion << '\n';
    s << "mode: " << (b.isPaperBank() ? "paper" : "editing") << " (" << b.modeByte << ")\n";
    s << "start kind: " << b.startKind << (b.isWholeBankPaper() ? " (whole bank is one paper)" : "") << '\n';
    s << "tree width: " << b.treePanelWidth << '\n';
    s << "background: " << b.backgroundColor << '\n';
    s << "font: " << (b.fontName.isEmpty() ? QStringLiteral("(designed)") : b.fontName) << ", size "
      << b.fontSize << ", color " << b.fontColor << ", style " << b.fontStyle << '\n';
    s << "take password: " << passwordState(b.takePasswordRecord) << '\n';
    s << "grade password: " << passwordState(b.gradePasswordRecord) << '\n';
    s << "tree (" << tree.nodes.size() << " nodes):\n";
    for (int i = 0; i < tree.nodes.size(); ++i) {
        const TreeNode& n = tree.nodes[i];
        const NodeRecord& r = tree.records[i];
        // Indents by two spaces for each level, counting from level 0 as two spaces.
        s << QString(2 * (n.level + 1), QLatin1Char(' ')) << n.text << "  ["
          << (r.isQuestionNode() ? "question" : "data") << ' ' << r.key;
        const QString flags = flagNames(r);
        if (!flags.isEmpty()) s << "; " << flags;
        s << "]\n";
    }
    s << typeOrder(dm);
    s << "tables:\n";
    for (const schema::TableDef& t : schema::bankTables()) {
        // -1 means the count query failed or returned no row, and is printed as "missing".
        qlonglong count = -1;
        try {
            if (dm.selectSql(QStringLiteral("select count(*) from ") + t.name) > 0)
                count = dm.selectSql1.value(0).toLongLong();
        } catch (const std::exception&) {
        }
        s << "  " << t.name << ": " << (count < 0 ? QStringLiteral("missing") : QString::number(count))
          << '\n';
    }
    s.flush();
    return out;
}

// The checksum is checked from the file alone, before the bank is opened. If the scratch folder
// cannot be made, only checksumOk is filled. After an exception, its message fills bankIdProblem
// only when the bank id has not already given a problem, and bankIdOk is not set to true.
BankCheck checkBank(const QString& bankPath) {
    BankCheck result;
    result.checksumOk =
        QFileInfo(bankPath).isFile() && pack::dbtototal(bankPath, pack::kChecksumStampPosition, 0) != 0;
    QTemporaryDir work;
    if (!work.isValid()) return result;
    Tdm1 dm(work.path());
    try {
        openBankFile(dm, bankPath);
        result.consistencyOk = filetojy(dm);
        const TreeFile tree = readBankTreeFile(dm, bankPath);
        result.bankIdProblem = bankIdProblem(tree.block.bankId);
        result.bankIdOk = result.bankIdProblem.isEmpty();
    } catch (const std::exception& e) {
        if (result.bankIdProblem.isEmpty()) result.bankIdProblem = QString::fromUtf8(e.what());
    }
    return result;
}

// The temporary name is reserved beside the target, and autoRemove is off so that the name
// survives the QTemporaryFile being closed at the end of the block. On every failure path the
// temporary file is deleted before throwing. On success, replaceWithFinishedFile puts it in place
// of the target.
void packPageFile(const QString& mainPath, const QString& packedPath) {
    if (!QFileInfo(mainPath).isFile()) fail(mainPath, QStringLiteral("no such file"));
    const QFileInfo target(packedPath);
    if (!QDir().mkpath(target.absolutePath()))
        fail(target.absolutePath(), QStringLiteral("cannot create the folder"));
    QString temp;
    {
        QTemporaryFile reserve(target.absoluteFilePath() + QStringLiteral(".packing-XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open()) fail(packedPath, QStringLiteral("cannot create a file beside it"));
        temp = reserve.fileName();
    }
    QFile::remove(temp); // saveallfile appends: start from nothing
    int r = 0;
    try {
        // The page's companion files are found from the main file's name without its extension.
        r = pack::saveallfile(temp, mainPath, pack::getnoextfile(mainPath, 1));
    } catch (const std::exception& e) {
        QFile::remove(temp);
        fail(mainPath, QString::fromUtf8(e.what()));
    }
    if (r <= 0) {
        QFile::remove(temp);
        fail(mainPath, QStringLiteral("cannot pack (a folder name in the companion folder is too long)"));
    }
    QString error;
    if (!replaceWithFinishedFile(temp, target.absoluteFilePath(), &error)) fail(packedPath, error);
}

// Unpacks into the absolute folder, which is created if needed, and returns the main file's path;
// an empty result counts as a failure.
QString unpackPageFile(const QString& packedPath, const QString& folder) {
    if (!QFileInfo(packedPath).isFile()) fail(packedPath, QStringLiteral("no such file"));
    if (!QDir().mkpath(folder)) fail(folder, QStringLiteral("cannot create the folder"));
    QString main;
    try {
        main = pack::getallfile(QDir(folder).absolutePath(), packedPath, 4);
    } catch (const std::exception& e) {
        fail(packedPath, QString::fromUtf8(e.what()));
    }
    if (main.isEmpty()) fail(packedPath, QStringLiteral("no main file in the packed page"));
    return main;
}

} // namespace sj::authoring
