// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/schema.h"

#include "store/sqlengine.h"

#include <QSet>

namespace sj::schema {

namespace {

// A bare "id" spec in bankSpecs is replaced by this full key column.
constexpr auto kId = "id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";

// Builds a table from "name TYPE" column specs; a spec ending in '?' is a column the reader does not
// read (the check does not require it).
struct BankSpec {
    // Lower-case table name; checkBankSchema compares it with the lower-cased names from the scan.
    QString name;
    // Each spec is "name TYPE", or just "name"; a trailing '?' marks a column that is created but
    // not required.
    QStringList specs;
};

// For each spec, the '?' is dropped, "id" is expanded, and the column name is taken as the first
// word. For example, "username1 VARCHAR(20)?" adds "username1 VARCHAR(20)" to the DDL and
// "username1" to the columns. bankTables passes no zero-length columns.
TableDef makeTable(const QString& name, const QStringList& specs, const QStringList& zeroLength = {}) {
    TableDef t;
    t.name = name;
    QStringList parts;
    for (QString s : specs) {
        if (s.endsWith(u'?')) s.chop(1);
        // The '?' is removed first, so "id?" is expanded too, giving the key column without
        // requiring it.
        if (s == u"id") s = QString::fromLatin1(kId);
        parts << s;
        t.columns << s.section(u' ', 0, 0);
    }
    // For example, nldata becomes "CREATE TABLE nldata(id INTEGER PRIMARY KEY AUTOINCREMENT NOT
    // NULL, jdid TEXT, nl BLOB)".
    t.ddl = QStringLiteral("CREATE TABLE %1(%2)").arg(name, parts.join(QStringLiteral(", ")));
    t.zeroLengthColumns = zeroLength;
    return t;
}

// This single list drives both the tables that are created and the columns checkBankSchema
// requires. It is built on first call; local static initialisation is thread-safe.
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

// This table and the ones below are written out in full rather than built by makeTable, each with
// its name, statement, column list and zero-length columns.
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

// The longer of the two stucj layouts, used by answerTables; it adds sjname, rightnum and
// errornum.
TableDef stucjLong() {
    return {"stucj",
            "CREATE TABLE stucj(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, sjname VARCHAR(50) NULL, "
            "stucj REAL, stuname VARCHAR(16) NULL, stuxh VARCHAR(20) NULL, dttime VARCHAR(20) NULL, "
            "rightnum INTEGER, errornum INTEGER, savetime VARCHAR(20) NULL)",
            {"id", "sjname", "stucj", "stuname", "stuxh", "dttime", "rightnum", "errornum", "savetime"},
            {"sjname", "stuname", "stuxh", "dttime", "savetime"}};
}

// The shorter stucj layout, used by statsTables. It has the same table name, so a database holds
// only one of the two layouts.
TableDef stucjShort() {
    return {"stucj",
            "CREATE TABLE stucj(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, stucj REAL, "
            "stuname VARCHAR(16) NULL, stuxh VARCHAR(20) NULL, dttime VARCHAR(20) NULL, "
            "savetime VARCHAR(20) NULL)",
            {"id", "stucj", "stuname", "stuxh", "dttime", "savetime"},
            {"stuname", "stuxh", "dttime", "savetime"}};
}

// Shared by answerTables and statsTables.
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

// Built once from bankSpecs, keeping the same order.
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

// Seven tables; tjsj and otherdb also appear in statsTables.
const QList<TableDef>& answerTables() {
    static const QList<TableDef> tables = {sjxx(),      sjda(), sjsc(),   sjrecord(),
                                           stucjLong(), tjsj(), otherdb()};
    return tables;
}

// Here seq is the key and id is a UNIQUE text column. The engine's index for that UNIQUE has no
// statement, which is the case scanSchema skips.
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

// oid is the key here, and id is an ordinary integer column.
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

// Names are compared in lower case because the engine's table names ignore case. A table that
// already exists is left as it is, even when its columns differ from the definition. Missing
// tables are created in one transaction that is committed only after every statement has run.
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
    // Any entry that is not an index (tables, views, triggers) goes into the tables set; names are
    // lower-cased for comparison.
    const ResultSet existing = db.query(QStringLiteral("select type,name from sqlite_master"));
    QSet<QString> tables, indexes;
    for (int r = 0; r < existing.rowCount(); ++r)
        (existing.valueAt(r, 0).toString() == QStringLiteral("index") ? indexes : tables)
            << existing.valueAt(r, 1).toString().toLower();
    QStringList missing;
    for (const Lookup& l : lookups) {
        const QString index = QString::fromLatin1(l.index);
        // An index is skipped when it already exists, or when its table is absent, since it could
        // not be created without the table.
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

namespace {

// A token of statement text as the engine's tokenizer sees it; only what a plain table or index needs is
// told apart, everything else is Other (and then fails the grammar below).
struct Token {
    // Word covers names and keywords, Number covers digit runs, and Punct covers only ( ) and the
    // comma.
    enum class Type { Word, Number, Punct, Other };
    Type type;
    QString text; // words in lower case
};

// These are the six ASCII whitespace characters; any other space character becomes an Other token.
bool isSqlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Only ASCII letters and the underscore start a word, so a non-ASCII letter becomes an Other
// token.
bool isWordStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

QList<Token> tokenize(const QString& sql) {
    QList<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (isSqlSpace(c)) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // To the end of the line, as the engine reads it.
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            // An unclosed block comment runs to the end of the text.
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (isWordStart(c)) {
            const qsizetype from = i;
            // A word continues through ASCII letters, digits and underscores. The unicode() < 128
            // test keeps non-ASCII digits out, so "tëst" splits into Word "t", Other "ë" and Word
            // "st", which the grammar then refuses.
            while (i < n && (isWordStart(sql.at(i)) || sql.at(i).isDigit()) && sql.at(i).unicode() < 128)
                ++i;
            out.append({Token::Type::Word, sql.mid(from, i - from).toLower()});
        } else if (c >= u'0' && c <= u'9') {
            const qsizetype from = i;
            while (i < n && sql.at(i) >= u'0' && sql.at(i) <= u'9')
                ++i;
            out.append({Token::Type::Number, sql.mid(from, i - from)});
        } else if (c == u'(' || c == u')' || c == u',') {
            out.append({Token::Type::Punct, QString(c)});
            ++i;
        } else {
            // Quotes, dots, semicolons, operators, letters the engine takes into names: not plain.
            out.append({Token::Type::Other, QString(c)});
            ++i;
        }
    }
    return out;
}

// Reads tokens left to right; `pos_` advances only on a match. Any mismatch makes the whole read
// return nullopt, so no backtracking is needed.
class PlainGrammar {
public:
    explicit PlainGrammar(QList<Token> tokens) : t_(std::move(tokens)) {}

    // Accepts only CREATE TABLE and CREATE [UNIQUE] INDEX. "create temp table" fails here because
    // "temp" is neither keyword.
    std::optional<PlainObject> read() {
        if (!word(u"create")) return std::nullopt;
        if (word(u"table")) return table();
        // UNIQUE is consumed when present, so "create unique table" then finds no "index" and is
        // refused.
        word(u"unique");
        if (word(u"index")) return index();
        return std::nullopt;
    }

private:
    bool atEnd() const { return pos_ >= t_.size(); }
    // Token words are stored in lower case, so `w` must be given in lower case.
    bool word(QStringView w) {
        if (atEnd() || t_[pos_].type != Token::Type::Word || t_[pos_].text != w) return false;
        ++pos_;
        return true;
    }
    bool punct(QChar p) {
        if (atEnd() || t_[pos_].type != Token::Type::Punct || t_[pos_].text != QString(p)) return false;
        ++pos_;
        return true;
    }
    // Any word that is not reserved counts as a name, so type words such as "text" can name
    // columns. Because "if" is reserved, "create table if not exists" fails at the table's name.
    std::optional<QString> name() {
        static const QSet<QString> reserved = {"constraint", "primary", "unique", "check", "foreign",
                                               "create",     "table",   "index",  "on",    "if"};
        if (atEnd() || t_[pos_].type != Token::Type::Word || reserved.contains(t_[pos_].text))
            return std::nullopt;
        return t_[pos_++].text;
    }
    bool number() {
        if (atEnd() || t_[pos_].type != Token::Type::Number) return false;
        ++pos_;
        return true;
    }

    // name [type [(n[, n])]] {PRIMARY KEY [ASC|DESC] [AUTOINCREMENT] | NOT NULL | NULL | UNIQUE}
    std::optional<QString> column() {
        static const QSet<QString> types = {"integer", "int",  "text",    "real",   "blob",
                                            "varchar", "char", "numeric", "double", "float",
                                            "boolean", "date", "datetime"};
        const std::optional<QString> n = name();
        if (!n) return std::nullopt;
        if (!atEnd() && t_[pos_].type == Token::Type::Word && types.contains(t_[pos_].text)) {
            ++pos_;
            if (punct(u'(')) {
                if (!number()) return std::nullopt;
                // A comma inside the brackets must be followed by a second number.
                if (punct(u',') && !number()) return std::nullopt;
                if (!punct(u')')) return std::nullopt;
            }
        }
        // Constraints may come in any order and may repeat; the first token that is no constraint
        // ends the column.
        for (;;) {
            if (word(u"primary")) {
                if (!word(u"key")) return std::nullopt;
                // The order word is optional: ASC is tried first, then DESC.
                if (!word(u"asc")) word(u"desc");
                word(u"autoincrement");
            } else if (word(u"not")) {
                if (!word(u"null")) return std::nullopt;
            } else if (word(u"unique")) {
                // Only the engine's own index; a conflict clause after it is not read, so it is refused.
            } else if (!word(u"null")) {
                return n;
            }
        }
    }

    // Only column definitions are allowed. A table constraint such as "PRIMARY KEY(a,b)" fails
    // because "primary" is reserved, and anything after the closing bracket, even ';' or WITHOUT
    // ROWID, is refused.
    std::optional<PlainObject> table() {
        PlainObject o;
        o.kind = PlainObject::Kind::Table;
        const std::optional<QString> n = name();
        if (!n || !punct(u'(')) return std::nullopt;
        // For a table, the object's name and its table are the same.
        o.name = o.table = *n;
        do {
            const std::optional<QString> c = column();
            if (!c) return std::nullopt;
            o.columns << *c;
        } while (punct(u','));
        if (!punct(u')') || !atEnd()) return std::nullopt;
        return o;
    }

    // IF must be followed by NOT EXISTS. Index columns are bare names with an optional order word,
    // so expressions, COLLATE and a WHERE clause after ')' are refused.
    std::optional<PlainObject> index() {
        PlainObject o;
        o.kind = PlainObject::Kind::Index;
        if (word(u"if") && !(word(u"not") && word(u"exists"))) return std::nullopt;
        const std::optional<QString> n = name();
        if (!n || !word(u"on")) return std::nullopt;
        const std::optional<QString> table = name();
        if (!table || !punct(u'(')) return std::nullopt;
        o.name = *n;
        o.table = *table;
        do {
            const std::optional<QString> c = name();
            if (!c) return std::nullopt;
            if (!word(u"asc")) word(u"desc");
            o.columns << *c;
        } while (punct(u','));
        if (!punct(u')') || !atEnd()) return std::nullopt;
        return o;
    }

    QList<Token> t_;
    qsizetype pos_ = 0;
};

// What a statement that is not plain makes, for the log.
QString kindOf(const QString& sql) {
    const QList<Token> t = tokenize(sql);
    QStringList words;
    for (const Token& k : t) {
        // Collects only the leading words, and at most four of them.
        if (k.type != Token::Type::Word) break;
        words << k.text;
        if (words.size() == 4) break;
    }
    if (words.contains(u"trigger")) return QStringLiteral("a trigger");
    if (words.contains(u"view")) return QStringLiteral("a view");
    if (words.contains(u"virtual")) return QStringLiteral("a virtual table");
    if (words.contains(u"table")) return QStringLiteral("a table that is not plain");
    if (words.contains(u"index")) return QStringLiteral("an index that is not plain");
    return QStringLiteral("an object of unknown kind");
}

} // namespace

std::optional<PlainObject> readPlainObject(const QString& sql) {
    return PlainGrammar(tokenize(sql)).read();
}

// The name is lower-cased to match the parsed names. The pointer refers into `objects` and stays
// valid only while this scan is alive and unchanged.
const PlainObject* SchemaScan::table(const QString& name) const {
    for (const PlainObject& o : objects)
        if (o.kind == PlainObject::Kind::Table && o.name == name.toLower()) return &o;
    return nullptr;
}

// Every schema entry is read. Scanning goes on after a problem so that `objects` still fills, but
// only the first problem is kept; callers decide by whether `problem` is empty.
SchemaScan scanSchema(Database& db, const QSet<QString>& tables) {
    SchemaScan out;
    const auto refuse = [&](const QString& why) {
        if (out.problem.isEmpty()) out.problem = why;
    };
    try {
        ResultSet rs = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
        for (rs.first(); !rs.eof(); rs.next()) {
            const QString type = rs.asString(QStringLiteral("type"));
            const QString name = rs.asString(QStringLiteral("name"));
            const QString sql = rs.asString(QStringLiteral("sql"));
            if (sql.isEmpty()) {
                // The engine's own index of a PRIMARY KEY or UNIQUE column has no statement.
                if (type == u"index" && name.startsWith(u"sqlite_autoindex_")) continue;
                refuse(QStringLiteral("the schema holds an entry without a statement (%1)").arg(name));
                continue;
            }
            const std::optional<PlainObject> o = readPlainObject(sql);
            if (!o) {
                refuse(QStringLiteral("the schema holds %1 (%2)").arg(kindOf(sql), name));
                continue;
            }
            const QString kind =
                o->kind == PlainObject::Kind::Table ? QStringLiteral("table") : QStringLiteral("index");
            // The engine's type and name must match what the statement itself creates; the name is
            // lower-cased because parsed names are lower case.
            if (type != kind || o->name != name.toLower()) {
                refuse(QStringLiteral("the schema entry %1 (%2) disagrees with its statement (%3 %4)")
                           .arg(name, type, kind, o->name));
                continue;
            }
            // The names in `tables` must be lower case. sqlite_sequence is passed over silently
            // only with exactly the columns name and seq, and it is never added to `objects`.
            if (o->kind == PlainObject::Kind::Table && !tables.contains(o->name)) {
                if (o->name != u"sqlite_sequence" || o->columns != QStringList{"name", "seq"})
                    refuse(QStringLiteral("the schema holds a table of no known kind (%1)").arg(name));
                continue;
            }
            // An index is checked against the allowed set of tables, not against the tables found
            // so far.
            if (o->kind == PlainObject::Kind::Index && !tables.contains(o->table)) {
                refuse(QStringLiteral("the schema holds an index on an unknown table (%1)").arg(name));
                continue;
            }
            out.objects << *o;
        }
        // Index columns are checked only after all rows are read, because an index entry may come
        // before its table. An index on a table that was not kept is refused once for each of its
        // columns.
        for (const PlainObject& o : std::as_const(out.objects)) {
            if (o.kind != PlainObject::Kind::Index) continue;
            const PlainObject* t = out.table(o.table);
            for (const QString& c : o.columns)
                if (!t || !t->columns.contains(c))
                    refuse(QStringLiteral("the index %1 names a column its table does not have (%2)")
                               .arg(o.name, c));
        }
    } catch (const SqlError& e) {
        // A read failure still returns whatever objects were collected before it, with the problem
        // set.
        refuse(QStringLiteral("the schema cannot be read: ") + e.message());
    }
    return out;
}

// Returns an empty string when the schema passes; otherwise returns the first problem found,
// prefixed for the user.
QString checkBankSchema(Database& db) {
    QSet<QString> names;
    for (const BankSpec& spec : bankSpecs())
        names << spec.name;
    const SchemaScan scan = scanSchema(db, names);
    if (!scan.problem.isEmpty()) return QStringLiteral("the bank: ") + scan.problem;
    for (const BankSpec& spec : bankSpecs()) {
        QStringList required;
        // Specs without '?' are required, including a bare "id", whose first word is "id".
        for (const QString& s : spec.specs)
            if (!s.endsWith(u'?')) required << s.section(u' ', 0, 0);
        // Tables whose specs are all optional (zsd, stuxx, usert, ndtable) may be missing
        // entirely.
        if (required.isEmpty()) continue;
        const PlainObject* table = scan.table(spec.name);
        // A required table that is missing is reported before any of its columns are checked.
        if (!table) return QStringLiteral("the bank has no table %1").arg(spec.name);
        for (const QString& c : required)
            if (!table->columns.contains(c))
                return QStringLiteral("table %1 of the bank has no column %2").arg(spec.name, c);
    }
    return QString();
}

} // namespace sj::schema
