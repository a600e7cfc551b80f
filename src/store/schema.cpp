#include "store/schema.h"

#include "store/sqlengine.h"

#include <QSet>

namespace sj::schema {

namespace {

constexpr auto kId = "id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";

// Builds a table from "name TYPE" column specs; a spec ending in '?' is a column the reader does not
// read (the check does not require it).
struct BankSpec {
    QString name;
    QStringList specs;
};

TableDef makeTable(const QString& name, const QStringList& specs, const QStringList& zeroLength = {}) {
    TableDef t;
    t.name = name;
    QStringList parts;
    for (QString s : specs) {
        if (s.endsWith(u'?')) s.chop(1);
        if (s == u"id") s = QString::fromLatin1(kId);
        parts << s;
        t.columns << s.section(u' ', 0, 0);
    }
    t.ddl = QStringLiteral("CREATE TABLE %1(%2)").arg(name, parts.join(QStringLiteral(", ")));
    t.zeroLengthColumns = zeroLength;
    return t;
}

const QList<BankSpec>& bankSpecs() {
    static const QList<BankSpec> specs = {
        {"tk",
         {"id",
          "glid INTEGER",
          "fsdi TEXT",
          "jddata TEXT",
          "treedata TEXT",
          "username VARCHAR(16)",
          "username1 VARCHAR(20)?",
          "txmark VARCHAR(10)",
          "tx VARCHAR(20)",
          "gjz VARCHAR(255)",
          "gjzpy TEXT",
          "zsd TEXT",
          "nd TEXT",
          "ndxs REAL",
          "fz REAL",
          "xtnum INTEGER",
          "danum INTEGER",
          "stps INTEGER",
          "istx VARCHAR(1)",
          "istmtx2 VARCHAR(1)",
          "isdatx VARCHAR(1)",
          "iszstx VARCHAR(1)",
          "tm BLOB",
          "da BLOB",
          "zs BLOB",
          "datx BLOB",
          "sd TEXT?",
          "usecs TEXT?",
          "saveman TEXT?",
          "lltime TEXT?",
          "savetime TEXT?"}},
        {"init", {"mark TEXT", "nl BLOB", "saveman TEXT?", "savetime TEXT?"}},
        {"nldata", {"id", "jdid TEXT", "nl BLOB"}},
        {"tx", {"ps INTEGER", "tx TEXT", "txmark TEXT", "sjts TEXT?"}},
        {"sjtable",
         {"id", "sjname TEXT", "stuxx TEXT", "iswj TEXT", "islym TEXT", "kstime INTEGER", "issavemm TEXT",
          "opmm TEXT?", "pgmm TEXT?", "tsinfo TEXT", "isbfb TEXT", "memo1 TEXT", "memo2 TEXT",
          "saveman TEXT?", "savetime TEXT?"}},
        {"sjzj", {"sjinfoid INTEGER", "tkid INTEGER", "stps INTEGER"}},
        {"sjpy", {"fs REAL", "py TEXT"}},
        // Tables of the editing tool; this program never reads them.
        {"zsd", {"jgdata TEXT?", "jd TEXT?", "zsdata TEXT?", "saveman TEXT?", "savetime TEXT?"}},
        {"stuxx", {"id?", "stuname TEXT?", "stuxh TEXT?", "stumm TEXT?"}},
        {"usert", {"id?", "username TEXT?", "usermm TEXT?", "userqx TEXT?"}},
        {"ndtable", {"id?", "nd TEXT?", "ndxs REAL?"}},
    };
    return specs;
}

TableDef sjxx() {
    return {"sjxx",
            "CREATE TABLE sjxx(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, sjid VARCHAR(20) NULL, "
            "stuname VARCHAR(16) NULL, stuxh VARCHAR(20) NULL)",
            {"id", "sjid", "stuname", "stuxh"},
            {"stuname", "stuxh"}};
}

TableDef sjda() {
    return {"sjda",
            "CREATE TABLE sjda(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, tmid INTEGER, tmid1 INTEGER, "
            "treeid VARCHAR(41) NULL, userans1 TEXT NULL, anspg VARCHAR(4) NULL, ttbz VARCHAR(1) NULL)",
            {"id", "tmid", "tmid1", "treeid", "userans1", "anspg", "ttbz"},
            {"userans1", "anspg", "ttbz"}};
}

TableDef sjsc() {
    return {
        "sjsc",
        "CREATE TABLE sjsc(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, gjz VARCHAR(255) NULL, "
        "tmid INTEGER, tmid1 INTEGER, tx VARCHAR(20) NULL, txmark VARCHAR(10) NULL, treeid VARCHAR(41) NULL, "
        "long1 INTEGER, long2 INTEGER, sjfl VARCHAR(10) NULL, sjmemo1 VARCHAR(20) NULL, "
        "sjmemo2 VARCHAR(30) NULL)",
        {"id", "gjz", "tmid", "tmid1", "tx", "txmark", "treeid", "long1", "long2", "sjfl", "sjmemo1",
         "sjmemo2"},
        {"sjfl", "sjmemo1", "sjmemo2", "gjz", "tx", "txmark"}};
}

TableDef sjrecord() {
    return {
        "sjrecord",
        "CREATE TABLE sjrecord(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, sjid INTEGER, tmid INTEGER, "
        "sjmemo2 VARCHAR(30) NULL)",
        {"id", "sjid", "tmid", "sjmemo2"},
        {"sjmemo2"}};
}

TableDef stucjLong() {
    return {"stucj",
            "CREATE TABLE stucj(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, sjname VARCHAR(50) NULL, "
            "stucj REAL, stuname VARCHAR(16) NULL, stuxh VARCHAR(20) NULL, dttime VARCHAR(20) NULL, "
            "rightnum INTEGER, errornum INTEGER, savetime VARCHAR(20) NULL)",
            {"id", "sjname", "stucj", "stuname", "stuxh", "dttime", "rightnum", "errornum", "savetime"},
            {"sjname", "stuname", "stuxh", "dttime", "savetime"}};
}

TableDef stucjShort() {
    return {"stucj",
            "CREATE TABLE stucj(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, stucj REAL, "
            "stuname VARCHAR(16) NULL, stuxh VARCHAR(20) NULL, dttime VARCHAR(20) NULL, "
            "savetime VARCHAR(20) NULL)",
            {"id", "stucj", "stuname", "stuxh", "dttime", "savetime"},
            {"stuname", "stuxh", "dttime", "savetime"}};
}

TableDef tjsj() {
    return {"tjsj",
            "CREATE TABLE tjsj(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, tmid INTEGER, tmid1 INTEGER, "
            "tm VARCHAR(255) NULL, anum INTEGER, bnum INTEGER, cnum INTEGER, dnum INTEGER, enum INTEGER, "
            "fnum INTEGER, gnum INTEGER, dtnum INTEGER, ddnum INTEGER, dcnum INTEGER)",
            {"id", "tmid", "tmid1", "tm", "anum", "bnum", "cnum", "dnum", "enum", "fnum", "gnum", "dtnum",
             "ddnum", "dcnum"},
            {"tm"}};
}

TableDef otherdb() {
    return {
        "otherdb",
        "CREATE TABLE otherdb(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, tmid INTEGER, tmid1 INTEGER, "
        "tm VARCHAR(100) NULL, stuname VARCHAR(16) NULL, stuxh VARCHAR(20) NULL, rightda1 VARCHAR(255) NULL, "
        "rightda2 TEXT NULL, userans1 VARCHAR(255) NULL, userans2 TEXT NULL)",
        {"id", "tmid", "tmid1", "tm", "stuname", "stuxh", "rightda1", "rightda2", "userans1", "userans2"},
        {"tm", "stuname", "stuxh", "userans1", "userans2", "rightda1", "rightda2"}};
}

} // namespace

const QList<TableDef>& bankTables() {
    static const QList<TableDef> tables = [] {
        QList<TableDef> out;
        for (const BankSpec& s : bankSpecs())
            out << makeTable(s.name, s.specs);
        return out;
    }();
    return tables;
}

QStringList bankDdl() {
    return ddlOf(bankTables());
}

const QList<TableDef>& answerTables() {
    static const QList<TableDef> tables = {sjxx(),      sjda(), sjsc(),   sjrecord(),
                                           stucjLong(), tjsj(), otherdb()};
    return tables;
}

const TableDef& classOutboxTable() {
    static const TableDef t{
        "classoutbox",
        "CREATE TABLE classoutbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL "
        "UNIQUE, classcode TEXT NOT NULL, payload TEXT NOT NULL)",
        {"seq", "id", "classcode", "payload"},
        {}};
    return t;
}

const QList<TableDef>& keptAnswerTables() {
    static const QList<TableDef> tables = {classOutboxTable()};
    return tables;
}

const QList<TableDef>& statsTables() {
    static const QList<TableDef> tables = {stucjShort(), tjsj(), otherdb()};
    return tables;
}

const TableDef& workingPaperTable() {
    static const TableDef zjt{
        "zjt",
        "CREATE TABLE zjt(oid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, id INTEGER, username VARCHAR(16) "
        "NULL, "
        "txmark VARCHAR(10) NULL, tx VARCHAR(20) NULL, gjz VARCHAR(255) NULL, fz REAL, xtnum INTEGER, "
        "istx VARCHAR(1) NULL, istmtx2 VARCHAR(1) NULL, isdatx VARCHAR(1) NULL, iszstx VARCHAR(1) NULL, "
        "stps INTEGER, danum INTEGER, mark VARCHAR(16) NULL, num1 INTEGER, memo1 VARCHAR(16) NULL)",
        {"oid", "id", "username", "txmark", "tx", "gjz", "fz", "xtnum", "istx", "istmtx2", "isdatx", "iszstx",
         "stps", "danum", "mark", "num1", "memo1"},
        {"mark", "username", "memo1", "txmark", "tx", "gjz", "istx", "istmtx2", "isdatx", "iszstx"}};
    return zjt;
}

QStringList ddlOf(const QList<TableDef>& tables) {
    QStringList out;
    for (const TableDef& t : tables)
        out << t.ddl;
    return out;
}

void addMissingTables(Database& db, const QList<TableDef>& tables) {
    const ResultSet existing =
        db.query(QStringLiteral("select lower(name) from sqlite_master where type='table'"));
    QSet<QString> present;
    for (int r = 0; r < existing.rowCount(); ++r)
        present << existing.valueAt(r, 0).toString();
    QStringList missing;
    for (const TableDef& t : tables)
        if (!present.contains(t.name.toLower())) missing << t.ddl;
    if (missing.isEmpty()) return;
    Transaction tx(db);
    for (const QString& ddl : missing)
        db.exec(ddl);
    tx.commit();
}

void addLookupIndexes(Database& db) {
    struct Lookup {
        const char* index;
        const char* table;
        const char* column;
    };
    static const Lookup lookups[] = {
        {"sjda_tmid", "sjda", "tmid"},         {"sjda_tmid1", "sjda", "tmid1"},
        {"tjsj_tmid", "tjsj", "tmid"},         {"otherdb_tmid", "otherdb", "tmid"},
        {"sjrecord_sjid", "sjrecord", "sjid"},
    };
    const ResultSet existing = db.query(QStringLiteral("select type,name from sqlite_master"));
    QSet<QString> tables, indexes;
    for (int r = 0; r < existing.rowCount(); ++r)
        (existing.valueAt(r, 0).toString() == QStringLiteral("index") ? indexes : tables)
            << existing.valueAt(r, 1).toString().toLower();
    QStringList missing;
    for (const Lookup& l : lookups) {
        const QString index = QString::fromLatin1(l.index);
        if (indexes.contains(index) || !tables.contains(QString::fromLatin1(l.table))) continue;
        // Fixed names from the table above, no outside text.
        missing << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                       .arg(index, QString::fromLatin1(l.table), QString::fromLatin1(l.column));
    }
    if (missing.isEmpty()) return;
    // One commit for all of them (each commit of the user databases syncs the journal and the file).
    Transaction tx(db);
    for (const QString& statement : std::as_const(missing))
        db.exec(statement);
    tx.commit();
}

QStringList tableColumns(Database& db, const QString& table) {
    QStringList cols;
    // PRAGMA table_info takes no bound parameter; the name is quoted as an identifier.
    QString quoted = table;
    quoted.replace(u'"', QStringLiteral("\"\""));
    ResultSet rs = db.query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    for (rs.first(); !rs.eof(); rs.next())
        cols << rs.asString(QStringLiteral("name"));
    return cols;
}

QString checkBankSchema(Database& db) {
    try {
        ResultSet rs = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
        QStringList tables;
        for (rs.first(); !rs.eof(); rs.next()) {
            const QString type = rs.asString(QStringLiteral("type"));
            const QString name = rs.asString(QStringLiteral("name"));
            const QString sql = rs.asString(QStringLiteral("sql")).simplified();
            if (type == u"trigger") return QStringLiteral("the bank holds a trigger (%1)").arg(name);
            if (type == u"view") return QStringLiteral("the bank holds a view (%1)").arg(name);
            if (type == u"table" && sql.startsWith(u"CREATE VIRTUAL", Qt::CaseInsensitive))
                return QStringLiteral("the bank holds a virtual table (%1)").arg(name);
            if (type == u"table") tables << name.toLower();
        }
        for (const BankSpec& spec : bankSpecs()) {
            QStringList required;
            for (const QString& s : spec.specs)
                if (!s.endsWith(u'?')) required << s.section(u' ', 0, 0);
            if (required.isEmpty()) continue;
            if (!tables.contains(spec.name)) return QStringLiteral("the bank has no table %1").arg(spec.name);
            QStringList have;
            for (const QString& c : tableColumns(db, spec.name))
                have << c.toLower();
            for (const QString& c : required)
                if (!have.contains(c))
                    return QStringLiteral("table %1 of the bank has no column %2").arg(spec.name, c);
        }
    } catch (const SqlError& e) {
        return QStringLiteral("the bank's schema cannot be read: ") + e.message();
    }
    return QString();
}

} // namespace sj::schema
