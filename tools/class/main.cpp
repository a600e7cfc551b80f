// SPDX-License-Identifier: GPL-3.0-or-later
// shijuan-class: the teacher's tool of class mode. Makes a class on a PostgreSQL server (roles, tables,
// row-level security), adds students with their first passwords, writes the class file for the students'
// readers, and reports the class's scores.
#include "base/atomicfile.h"
#include "base/gbk.h"
#include "base/version.h"
#include "classmode/classfile.h"
#include "classmode/classreport.h"
#include "classmode/classserver.h"
#include "classmode/pgconnection.h"
#include "common/toolmain.h"
#include "store/datamodule.h"
#include "store/secrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStringDecoder>
#include <QStringList>
#include <cstdio>

namespace {

using sj::tool::err;
using sj::tool::out;

// Printed by usage() and handed to runTool, so "--help", a missing command and every argument
// error show the same text.
const char kUsage[] =
    "usage:\n"
    "  shijuan-class init --class CODE [--server CONNINFO]\n"
    "        make the class's roles and tables; prints the teacher account's password once\n"
    "  shijuan-class add-students FILE.csv --class CODE [--server CONNINFO]\n"
    "        one student per line, \"number,name\" (UTF-8 or GBK); prints each first password once\n"
    "  shijuan-class class-file -o class.ini --class CODE --host HOST [--port PORT] --database DB --ca FILE\n"
    "        the class file for the students (no passwords in it)\n"
    "  shijuan-class report [--by student|chapter|question|score] [--xls FILE] [--bank FOLDER]\n"
    "                       [--server CONNINFO]\n"
    "        the class's scores; chapters and question texts come from the bank folder\n"
    "  shijuan-class --help | --version\n"
    "CONNINFO is a libpq connection string (\"host=... dbname=... user=...\"); without it the PG*\n"
    "environment variables apply. Passwords come from PGPASSWORD or ~/.pgpass, never from the command "
    "line.\n";

// Status 2 marks a usage error, the same status runTool returns when no arguments are given.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// "--name value" pairs after the command; one bare argument allowed (the CSV file).
struct Options {
    // Keyed by the option exactly as typed, dash included; a repeated option keeps its last value,
    // since insert replaces.
    QMap<QString, QString> values;
    // Arguments that do not start with '-', in order; each command decides how many it accepts.
    QStringList bare;
    // Set to false on the first unknown option or an option with no value after it; parsing stops
    // there.
    bool ok = true;
};
// Starts at index 1 because args[0] is the command name that run() has already matched.
Options parse(const QStringList& args, const QStringList& known) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1Char('-'))) {
            // An option must be in `known` and have a following argument; "--class" as the last
            // argument fails here.
            if (!known.contains(a) || i + 1 >= args.size()) {
                err(QStringLiteral("unknown or incomplete option: %1\n").arg(a));
                o.ok = false;
                return o;
            }
            // The next argument is taken as the value even if it begins with '-', so "--server
            // --class" stores "--class" as the server string.
            o.values.insert(a, args[++i]);
        } else {
            o.bare << a;
        }
    }
    return o;
}

// An empty or absent --server passes an empty string, which leaves the connection to the PG*
// environment variables, as the usage text says.
void connectServer(sj::PgConnection& c, const Options& o) {
    // The whole string goes to libpq as one value, which it parses itself.
    c.open({{QStringLiteral("dbname"), o.values.value(QStringLiteral("--server"))},
            {QStringLiteral("application_name"), QStringLiteral("shijuan-class")}},
           true);
}

QString classCode(const Options& o) {
    const QString code = o.values.value(QStringLiteral("--class"));
    // Checked before any connection is opened, so a bad code fails without touching the server.
    if (!sj::isValidClassCode(code))
        throw sj::ClassError(QStringLiteral("--class needs a class code: a letter, then letters and digits, "
                                            "lower case, 16 at most"));
    return code;
}

// The teacher password is printed only here, after initClass returns; if initClass throws, nothing
// is printed.
int init(const Options& o) {
    const QString code = classCode(o);
    sj::PgConnection c;
    connectServer(c, o);
    const QString password = sj::classserver::newPassword();
    sj::classserver::initClass(c, code, password);
    out(QStringLiteral("class %1 ready\nteacher account: %2\npassword: %3\n")
            .arg(code, sj::teacherRole(code), password));
    return 0;
}

int addStudents(const Options& o) {
    // Exactly one bare argument, the CSV path, is required; none or several print the usage text.
    if (o.bare.size() != 1) return usage();
    const QString code = classCode(o);
    QFile f(o.bare[0]);
    if (!f.open(QIODevice::ReadOnly)) throw sj::ClassError(QStringLiteral("cannot read ") + o.bare[0]);
    QByteArray bytes = f.readAll();
    QString text;
    // A UTF-8 byte-order mark is dropped first, so it can neither break the header check nor count
    // as a decoding error.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    text = decoder(bytes);
    // The file is read as UTF-8 first; only if that fails is the whole file decoded again as GBK.
    if (decoder.hasError()) text = sj::gbk::decode(bytes);
    sj::PgConnection c;
    connectServer(c, o);
    // Standard output carries only the CSV of new accounts, and every diagnostic goes to standard
    // error, so the output can be redirected to a file and kept.
    int line = 0, added = 0;
    out(QStringLiteral("number,name,account,password\n"));
    // Lines are counted before blank lines are skipped, so the numbers in error messages match the
    // file's own line numbers; trimmed() also removes a trailing '\r' from CRLF files.
    for (const QString& raw : text.split(u'\n')) {
        ++line;
        const QString l = raw.trimmed();
        if (l.isEmpty()) continue;
        const QStringList fields = l.split(u',');
        if (line == 1 && (fields.value(0).trimmed() == QStringLiteral("number") ||
                          fields.value(0).trimmed() == QStringLiteral("学号")))
            continue;
        // Malformed lines are reported and skipped; the remaining lines are still processed.
        if (fields.size() < 2) {
            err(QStringLiteral("%1:%2: expected \"number,name\"\n").arg(o.bare[0]).arg(line));
            continue;
        }
        // Fields after the second are ignored.
        const QString number = fields[0].trimmed(), name = fields[1].trimmed();
        // A ClassError for one student is reported with its line and does not stop the loop; other
        // exceptions go on to runTool.
        try {
            const QString password = sj::classserver::newPassword();
            sj::classserver::addStudent(c, code, name, number, password);
            out(QStringLiteral("%1,%2,%3,%4\n").arg(number, name, sj::studentRole(code, number), password));
            ++added;
        } catch (const sj::ClassError& e) {
            err(QStringLiteral("%1:%2: %3\n").arg(o.bare[0]).arg(line).arg(e.message()));
        }
    }
    err(QStringLiteral("%1 students added\n").arg(added));
    // Exit status 1 when no student was added, including for a file that has only a header or
    // blank lines.
    return added > 0 ? 0 : 1;
}

int classFile(const Options& o) {
    sj::ClassFile file;
    file.code = classCode(o);
    file.host = o.values.value(QStringLiteral("--host"));
    file.database = o.values.value(QStringLiteral("--database"));
    // With no --port the port is 5432.
    file.port = o.values.value(QStringLiteral("--port"), QStringLiteral("5432")).toInt();
    const QString target = o.values.value(QStringLiteral("-o"));
    QFile ca(o.values.value(QStringLiteral("--ca")));
    // Missing -o, --host or --database, or a --ca file that cannot be opened, is treated as a
    // usage error, not as a ClassError.
    if (target.isEmpty() || file.host.isEmpty() || file.database.isEmpty() || !ca.open(QIODevice::ReadOnly))
        return usage();
    // Reads at most 1 MiB (1 << 20 bytes) of the CA file.
    file.caPem = ca.read(1 << 20);
    QString error;
    // Only the PEM begin marker is checked; the certificate itself is not parsed here.
    if (!file.caPem.contains("-----BEGIN CERTIFICATE-----"))
        throw sj::ClassError(QStringLiteral("--ca is no certificate (PEM)"));
    if (!file.write(target, &error)) throw sj::ClassError(error);
    out(QStringLiteral("wrote %1\n").arg(target));
    return 0;
}

int report(const Options& o) {
    // Without --by the report is grouped by student.
    const QString by = o.values.value(QStringLiteral("--by"), QStringLiteral("student"));
    if (!QStringList{QStringLiteral("student"), QStringLiteral("chapter"), QStringLiteral("question"),
                     QStringLiteral("score")}
             .contains(by))
        return usage();
    sj::PgConnection c;
    connectServer(c, o);
    QHash<QString, sj::QuestionInfo> bank;
    const QString bankFolder = o.values.value(QStringLiteral("--bank"));
    // Checked before the bank is opened; "question" works without a bank, and bank stays empty in
    // that case.
    if (by == QStringLiteral("chapter") && bankFolder.isEmpty())
        throw sj::ClassError(
            QStringLiteral("--by chapter needs --bank FOLDER (chapters come from the bank)"));
    if (!bankFolder.isEmpty()) {
        sj::Tdm1 dm;
        const QString path = bankFolder + QStringLiteral("/data/kydata.gdb");
        // A return value other than 1 from connectda1 counts as failure.
        if (dm.connectda1(path, sj::Secrets::get().bank, 1) != 1)
            throw sj::ClassError(QStringLiteral("cannot open the bank ") + path);
        bank = sj::bankQuestions(dm.ADOConnection1, sj::report::answeredQuestions(c),
                                 sj::chapterNames(dm.ADOConnection1));
    }
    sj::ReportTable table;
    if (by == QStringLiteral("student"))
        table = sj::report::byStudent(c);
    else if (by == QStringLiteral("chapter"))
        table = sj::report::byChapter(c, bank);
    else if (by == QStringLiteral("question"))
        table = sj::report::byQuestion(c, bank);
    else
        table = sj::report::scores(c);
    const QString xls = o.values.value(QStringLiteral("--xls"));
    if (!xls.isEmpty()) {
        QString error;
        // The workbook is written before the table is printed, so if writing fails the error is
        // reported and no table appears.
        if (!sj::writeFileAtomically(xls, sj::workbookOf({table}).toFile(), &error))
            throw sj::ClassError(error);
        // Goes to standard error so that standard output holds only the table text.
        err(QStringLiteral("wrote %1\n").arg(xls));
    }
    out(sj::textOf(table));
    return 0;
}

int run(const QStringList& args) {
    // runTool calls run only when args is not empty, so args[0] always exists.
    const QString& cmd = args[0];
    const QStringList common{QStringLiteral("--server"), QStringLiteral("--class")};
    Options o;
    if (cmd == QLatin1String("init")) {
        o = parse(args, common);
        // init, class-file and report accept no bare arguments; add-students checks its own count.
        return o.ok && o.bare.isEmpty() ? init(o) : usage();
    }
    if (cmd == QLatin1String("add-students")) {
        o = parse(args, common);
        return o.ok ? addStudents(o) : usage();
    }
    if (cmd == QLatin1String("class-file")) {
        o = parse(args, {QStringLiteral("-o"), QStringLiteral("--class"), QStringLiteral("--host"),
                         QStringLiteral("--port"), QStringLiteral("--database"), QStringLiteral("--ca")});
        return o.ok && o.bare.isEmpty() ? classFile(o) : usage();
    }
    if (cmd == QLatin1String("report")) {
        o = parse(args, common + QStringList{QStringLiteral("--by"), QStringLiteral("--xls"),
                                             QStringLiteral("--bank")});
        return o.ok && o.bare.isEmpty() ? report(o) : usage();
    }
    return usage();
}

} // namespace

// Errors thrown by a command become one "shijuan-class: cause" line with status 1 inside runTool.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sj::initCoreResources();
    QStringList args = app.arguments();
    // Drops the program path so that args[0] is the command or "--help"/"--version".
    args.removeFirst();
    return sj::tool::runTool("shijuan-class", kUsage, args, run);
}
