// SPDX-License-Identifier: GPL-3.0-or-later
// shijuan-bank: builds, inspects and checks question banks.
#include "app/runpaths.h"
#include "bank/bankbuilder.h"
#include "bank/bankexport.h"
#include "bank/bankinspect.h"
#include "bank/banksource.h"
#include "bank/import/importer.h"
#include "browse/pinyin.h"
#include "common/toolmain.h"
#include "store/secrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

using sj::tool::err;
using sj::tool::out;

// Printed by usage() on stderr and handed to runTool.
const char kUsage[] =
    "usage:\n"
    "  shijuan-bank build SOURCE.yaml -o BANK   build a bank from its source\n"
    "  shijuan-bank info BANK                   start-up block, tree and table sizes\n"
    "  shijuan-bank check BANK                  checksum and consistency record\n"
    "  shijuan-bank pack MAIN -o FILE           pack a page with its companion folder\n"
    "  shijuan-bank unpack FILE -d DIR          unpack a packed page, print the main file\n"
    "  shijuan-bank pinyin TEXT                 pinyin initials of a text\n"
    "  shijuan-bank import FILE... -o BANK|SOURCE.yaml [--title TEXT] [--id ID]\n"
    "               [--format text|docx|xlsx|xls|gift|moodle] [--skip-bad]\n"
    "                                           a bank from question files\n"
    "  shijuan-bank export BANK -o SOURCE.yaml|FILE.txt\n"
    "                                           a bank back to its source or the text template\n"
    "  shijuan-bank --help | --version\n";

// Why a file cannot be read at all; empty when it can.
QString unreadable(const QString& path) {
    // Existence is tested first, then the file type, then an actual open, so the message is the
    // most specific one; a folder gives "not a file" rather than an open error.
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("no such file");
    if (!info.isFile()) return QStringLiteral("not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    return {};
}

// Exit status 2 marks a bad command line, the same status the check command uses for an unreadable
// file.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// "CMD ARG -X VALUE" in either order of ARG and the option; false when the shape is different.
bool argWithOption(const QStringList& args, const QString& option, QString& arg, QString& value) {
    // args[0] is the command, so exactly four items are needed: "build src.yaml -o out" gives arg
    // "src.yaml" and value "out", and "build -o out src.yaml" gives the same. Only arg may not
    // start with '-'; value may.
    if (args.size() != 4) return false;
    if (args[2] == option) {
        arg = args[1];
        value = args[3];
    } else if (args[1] == option) {
        value = args[2];
        arg = args[3];
    } else {
        return false;
    }
    return !arg.isEmpty() && !value.isEmpty() && !arg.startsWith(QLatin1Char('-'));
}

// "import FILE... -o OUT [--title T] [--id ID] [--format F] [--skip-bad]"
int runImport(const QStringList& args) {
    QStringList files;
    QString outPath;
    sj::authoring::ImportOptions options;
    // Item 0 is the command. hasValue stops an option with nothing after it from taking a value,
    // so a trailing "-o" falls to the startsWith('-') branch and ends in usage().
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("-o") && hasValue)
            outPath = args[++i];
        else if (a == QLatin1String("--title") && hasValue)
            options.title = args[++i];
        else if (a == QLatin1String("--id") && hasValue)
            options.id = args[++i];
        else if (a == QLatin1String("--format") && hasValue) {
            options.format = sj::authoring::importFormatNamed(args[++i]);
            // An unrecognised format name is a usage error (exit status 2), not an import problem.
            if (options.format == sj::authoring::ImportFormat::Unknown) return usage();
        } else if (a == QLatin1String("--skip-bad"))
            options.skipBad = true;
        else if (a.startsWith(QLatin1Char('-')))
            return usage();
        else
            files << a;
    }
    // At least one input file and an -o path are required; the other options are optional.
    if (files.isEmpty() || outPath.isEmpty()) return usage();
    const sj::authoring::ImportResult r = sj::authoring::importToPath(files, options, outPath);
    // Each problem is reported on stderr and counted as skipped; the exit status stays 0 as long
    // as importToPath returns.
    for (const sj::authoring::ImportProblem& p : r.problems)
        err(QStringLiteral("跳过：%1\n").arg(p.text()));
    // The question count goes to stdout, separate from the problem lines on stderr.
    out(QStringLiteral("%1 questions\n").arg(r.questionCount));
    return 0;
}

int run(const QStringList& args) {
    const QString& cmd = args[0];
    QString arg, value;
    if (cmd == QLatin1String("build")) {
        if (!argWithOption(args, QStringLiteral("-o"), arg, value)) return usage();
        sj::authoring::buildBank(arg, value);
        return 0;
    }
    if (cmd == QLatin1String("info")) {
        if (args.size() != 2) return usage();
        out(sj::authoring::bankInfo(args[1]));
        return 0;
    }
    // Exit statuses here: 0 when every check passes, 1 when c.ok() is false, 2 for bad usage or an
    // unreadable file.
    if (cmd == QLatin1String("check")) {
        if (args.size() != 2) return usage();
        // A file that cannot be read is not a bank that fails its checks: one line, exit status 2.
        if (const QString cause = unreadable(args[1]); !cause.isEmpty()) {
            err(QStringLiteral("shijuan-bank: cannot read %1: %2\n").arg(args[1], cause));
            return 2;
        }
        const sj::authoring::BankCheck c = sj::authoring::checkBank(args[1]);
        out(QStringLiteral("checksum %1\n")
                .arg(c.checksumOk ? QStringLiteral("ok") : QStringLiteral("FAILED")));
        out(QStringLiteral("consistency record %1\n")
                .arg(c.consistencyOk ? QStringLiteral("ok") : QStringLiteral("FAILED")));
        out(c.bankIdOk ? QStringLiteral("bank id ok\n")
                       : QStringLiteral("bank id FAILED: %1\n").arg(c.bankIdProblem));
        return c.ok() ? 0 : 1;
    }
    if (cmd == QLatin1String("pack")) {
        if (!argWithOption(args, QStringLiteral("-o"), arg, value)) return usage();
        sj::authoring::packPageFile(arg, value);
        return 0;
    }
    if (cmd == QLatin1String("unpack")) {
        if (!argWithOption(args, QStringLiteral("-d"), arg, value)) return usage();
        // The main file path that unpackPageFile returns is printed on its own line.
        out(sj::authoring::unpackPageFile(arg, value) + QLatin1Char('\n'));
        return 0;
    }
    if (cmd == QLatin1String("import")) return runImport(args);
    if (cmd == QLatin1String("export")) {
        if (!argWithOption(args, QStringLiteral("-o"), arg, value)) return usage();
        sj::authoring::exportBank(arg, value);
        return 0;
    }
    if (cmd == QLatin1String("pinyin")) {
        if (args.size() != 2) return usage();
        // The resources are loaded only for this command, the only one here that calls cConvert.
        sj::initCoreResources();
        out(sj::cConvert(args[1]) + QLatin1Char('\n'));
        return 0;
    }
    // Any command not matched above is a usage error.
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Same settings folder as the reader, so that a delivery's secrets.ini applies to both.
    QCoreApplication::setApplicationName(QStringLiteral("shijuan"));
    // The first argument is the program itself; removing it makes args[0] the command that run()
    // dispatches on.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return sj::tool::runTool("shijuan-bank", kUsage, args, run);
}
