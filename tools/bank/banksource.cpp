// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/banksource.h"

#include "base/bankid.h"
#include "base/gbk.h"
#include "paper/plaintext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <cmath>
#include <optional>
#include <yaml-cpp/yaml.h>

namespace sj::authoring {

namespace {

// The six kinds are matched as exact UTF-8 text, and index i here pairs with index i of
// kStandardNames in standardTypes and standardTypeName, so the two arrays must keep the same order
// and length; callers pass the count 6 by hand.
const char* const kKinds[] = {"单选", "多选", "判断", "填空", "简答", "其它"};
const char* const kStandardNames[] = {"单项选择题", "多项选择题", "判断题", "填空题", "简答题", "问答题"};
// Four allowed difficulty values, checked by oneOf with the count 4 passed by hand.
const char* const kDifficulties[] = {"很难", "难", "中", "易"};

// yaml-cpp hands out std::string; fromStdString reads it as UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

int lineOf(const YAML::Node& node) {
    const YAML::Mark m = node.Mark();
    return m.is_null() ? 0 : m.line + 1;
}

// Carries the source name and absolute base folder for every check; all helpers are const and
// report problems only by throwing through fail, so a returned value has always passed its check.
class Reader {
public:
    Reader(QString sourceName, QString baseDir) : name_(std::move(sourceName)), base_(std::move(baseDir)) {}

    // Builds messages of the form "name:line: field: message", for example "bank.yaml:12: bank.id:
    // empty", and throws them as SourceError.
    [[noreturn]] void fail(int line, const QString& field, const QString& message) const {
        throw SourceError(
            QStringLiteral("%1:%2: %3: %4").arg(name_).arg(line).arg(field, message).toStdString());
    }
    [[noreturn]] void fail(const YAML::Node& node, const QString& field, const QString& message) const {
        fail(lineOf(node), field, message);
    }

    // Checks that `node` is a map whose keys are all in `allowed` and occur once each.
    void expectMap(const YAML::Node& node, const QString& field,
                   std::initializer_list<const char*> allowed) const {
        if (!node.IsMap()) fail(node, field, QStringLiteral("expected a mapping"));
        QSet<QString> seen;
        for (auto it = node.begin(); it != node.end(); ++it) {
            // A key that is not a scalar becomes an empty string, which no allowed list here
            // contains, so it is reported as unknown.
            const QString key = it->first.IsScalar() ? q(it->first.Scalar()) : QString();
            // At the document root the field is empty, so the key alone names the field, for
            // example "tree" rather than ".tree".
            const QString keyField = field.isEmpty() ? key : field + QLatin1Char('.') + key;
            bool known = false;
            for (const char* a : allowed)
                known = known || key == QLatin1String(a);
            // When both field and key are empty there is nothing better to name than the field
            // itself.
            if (!known) fail(it->first, keyField.isEmpty() ? field : keyField, QStringLiteral("unknown key"));
            if (seen.contains(key)) fail(it->first, keyField, QStringLiteral("duplicate key"));
            seen.insert(key);
        }
    }

    // Looking up through a const reference keeps operator[] from adding the key to the map. A
    // missing key gives nullopt, while a key written with no value is returned as a defined null
    // node, which text, textList and content then treat as empty.
    static std::optional<YAML::Node> get(const YAML::Node& map, const char* key) {
        const YAML::Node& cmap = map;
        YAML::Node n = cmap[key];
        if (!n.IsDefined()) return std::nullopt;
        return n;
    }

    // A null value reads as an empty string rather than failing, so callers that need a value
    // check for emptiness themselves. The byte limit uses gbk::byteLength, and -1 means no limit.
    QString text(const YAML::Node& node, const QString& field, qsizetype maxBytes = -1) const {
        if (node.IsNull()) return {};
        if (!node.IsScalar()) fail(node, field, QStringLiteral("expected a text"));
        const QString value = q(node.Scalar());
        if (maxBytes >= 0 && gbk::byteLength(value) > maxBytes)
            fail(node, field, QStringLiteral("longer than %1 bytes").arg(maxBytes));
        return value;
    }

    // Base 0 follows the C convention after trimming, so "0x1F" reads as 31 and "010" reads as 8,
    // not 10. Both bounds are inclusive.
    long long integer(const YAML::Node& node, const QString& field, long long min, long long max) const {
        if (!node.IsScalar()) fail(node, field, QStringLiteral("expected a whole number"));
        bool ok = false;
        const long long v = q(node.Scalar()).trimmed().toLongLong(&ok, 0);
        if (!ok) fail(node, field, QStringLiteral("expected a whole number"));
        if (v < min || v > max)
            fail(node, field, QStringLiteral("must be between %1 and %2").arg(min).arg(max));
        return v;
    }

    double number(const YAML::Node& node, const QString& field, double min, double max) const {
        if (!node.IsScalar()) fail(node, field, QStringLiteral("expected a number"));
        bool ok = false;
        const double v = q(node.Scalar()).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) fail(node, field, QStringLiteral("expected a number"));
        if (v < min || v > max)
            fail(node, field, QStringLiteral("must be between %1 and %2").arg(min).arg(max));
        return v;
    }

    // Accepts whatever spellings yaml-cpp's bool conversion accepts; anything else, including a
    // list or a map, fails.
    bool boolean(const YAML::Node& node, const QString& field) const {
        bool v = false;
        if (!node.IsScalar() || !YAML::convert<bool>::decode(node, v))
            fail(node, field, QStringLiteral("expected true or false"));
        return v;
    }

    // A null value gives an empty list. Each item goes through text with an indexed field name
    // such as "bank.font.style[2]", so a null item becomes an empty string.
    QStringList textList(const YAML::Node& node, const QString& field, qsizetype maxBytes = -1) const {
        QStringList out;
        if (node.IsNull()) return out;
        if (!node.IsSequence()) fail(node, field, QStringLiteral("expected a list"));
        for (std::size_t i = 0; i < node.size(); ++i)
            out << text(node[i], QStringLiteral("%1[%2]").arg(field).arg(i), maxBytes);
        return out;
    }

    // A path relative to the source's folder that must name an existing file.
    QString existingFile(const YAML::Node& node, const QString& field) const {
        const QString rel = text(node, field);
        if (rel.isEmpty()) fail(node, field, QStringLiteral("empty file name"));
        // The relative name is resolved against the source's folder, not the current working
        // folder, and cleanPath folds "." and ".." parts.
        const QString path = QDir::cleanPath(QDir(base_).absoluteFilePath(rel));
        // isFile rejects folders as well as missing paths.
        if (!QFileInfo(path).isFile()) fail(node, field, QStringLiteral("no such file: %1").arg(rel));
        return path;
    }

    // Accepts three shapes: null gives an unset Content, a scalar is inline text, and a map with
    // the single key "file" names a file whose extension picks the flag. For example, "file:
    // a.rtf" gives flag 2.
    Content content(const YAML::Node& node, const QString& field) const {
        Content c;
        if (node.IsNull()) return c;
        if (node.IsScalar()) {
            c.kind = Content::Text;
            c.text = q(node.Scalar());
            // Inline text takes the same flag as a .txt file.
            c.flag = 1;
            return c;
        }
        expectMap(node, field, {"file"});
        const auto file = get(node, "file");
        if (!file) fail(node, field + QStringLiteral(".file"), QStringLiteral("missing"));
        c.kind = Content::File;
        c.path = existingFile(*file, field + QStringLiteral(".file"));
        c.flag = formatFlagForPath(c.path);
        if (c.flag == 0)
            fail(*file, field + QStringLiteral(".file"),
                 QStringLiteral("unsupported file type (use .txt, .rtf, .htm, .doc or .xls)"));
        // Only plain-text files (flag 1) are checked for UTF-8; the other formats are taken as
        // they are.
        if (c.flag == 1) expectUtf8(*file, field + QStringLiteral(".file"), c.path);
        return c;
    }

    // Text files of the source are UTF-8; anything else would be stored garbled.
    void expectUtf8(const YAML::Node& node, const QString& field, const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) fail(node, field, QStringLiteral("cannot read %1").arg(path));
        QStringDecoder decoder(QStringDecoder::Utf8);
        [[maybe_unused]] const QString text = decoder.decode(f.readAll()); // decodes on conversion
        // The decoder keeps its error state across the whole decode call, so any bad sequence
        // anywhere in the file fails here.
        if (decoder.hasError()) fail(node, field, QStringLiteral("not UTF-8 text"));
    }

    // The match is exact, with no trimming and no case folding. On a mismatch the message lists
    // every allowed value; fail never returns, so the function needs no final return.
    QString oneOf(const YAML::Node& node, const QString& field, const char* const* values, int count) const {
        const QString v = text(node, field);
        for (int i = 0; i < count; ++i)
            if (v == QString::fromUtf8(values[i])) return v;
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QString::fromUtf8(values[i]);
        fail(node, field, QStringLiteral("must be one of %1").arg(names.join(QStringLiteral(", "))));
    }

    const QString& baseDir() const { return base_; }

private:
    QString name_;
    QString base_;
};

// Turns a list of flag words into NodeFlags. With childrenOnly, only the three flags that can pass
// down the tree are allowed, while the two expand flags apply only to the node that names them.
// Repeating a word is harmless, and a null value gives all flags false.
NodeFlags readFlags(const Reader& r, const YAML::Node& node, const QString& field, bool childrenOnly) {
    NodeFlags f;
    if (node.IsNull()) return f;
    if (!node.IsSequence()) r.fail(node, field, QStringLiteral("expected a list"));
    for (std::size_t i = 0; i < node.size(); ++i) {
        const QString itemField = QStringLiteral("%1[%2]").arg(field).arg(i);
        const QString v = r.text(node[i], itemField);
        if (v == QLatin1String("take_password"))
            f.takePassword = true;
        else if (v == QLatin1String("grade_password"))
            f.gradePassword = true;
        else if (v == QLatin1String("no_copy"))
            f.noCopy = true;
        else if (!childrenOnly && v == QLatin1String("expand_on_load"))
            f.expandOnLoad = true;
        else if (!childrenOnly && v == QLatin1String("expand_on_select"))
            f.expandOnSelect = true;
        else
            r.fail(node[i], itemField,
                   childrenOnly ? QStringLiteral("must be take_password, grade_password or no_copy")
                                : QStringLiteral("unknown flag"));
    }
    return f;
}

// One map is shared through the whole recursion, so keys must be unique across the entire tree,
// not just among siblings.
struct TreeContext {
    QHash<QString, int> keys; // node key -> index
};

// Walks the chapters depth-first and appends each node before its children. A parent's index is
// therefore always smaller than its children's, and its path is ready when they need it. Top-level
// nodes get level 0 and parent -1. `inherited` holds the apply_to_children flags of all ancestors.
void readTree(const Reader& r, const YAML::Node& list, const QString& field, int level, int parent,
              const NodeFlags& inherited, BankSource& out, TreeContext& ctx) {
    if (!list.IsSequence()) r.fail(list, field, QStringLiteral("expected a list of chapters"));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const YAML::Node n = list[i];
        const QString f = QStringLiteral("%1[%2]").arg(field).arg(i);
        r.expectMap(n, f, {"text", "key", "kind", "flags", "apply_to_children", "page", "children"});
        ChapterNode node;
        node.level = level;
        node.parent = parent;
        const auto text = Reader::get(n, "text");
        if (!text) r.fail(n, f + QStringLiteral(".text"), QStringLiteral("missing"));
        node.text = r.text(*text, f + QStringLiteral(".text"));
        // Text made only of blanks counts as empty. This check also guarantees that front() below
        // has a character to read.
        if (node.text.trimmed().isEmpty())
            r.fail(*text, f + QStringLiteral(".text"), QStringLiteral("empty"));
        if (node.text.contains(QLatin1Char('\n')) || node.text.contains(QLatin1Char('\r')))
            r.fail(*text, f + QStringLiteral(".text"), QStringLiteral("line breaks are not allowed"));
        // Leading blanks would change the level in the tree text.
        if (node.text.front().isSpace())
            r.fail(*text, f + QStringLiteral(".text"), QStringLiteral("must not start with a blank"));
        // A 1-based position in depth-first order, used only for the default key. For example, the
        // third node read gets the key "n3".
        const int position = out.tree.size() + 1;
        if (const auto key = Reader::get(n, "key")) {
            // A key is limited to 64 bytes.
            node.key = r.text(*key, f + QStringLiteral(".key"), 64);
            if (node.key.isEmpty()) r.fail(*key, f + QStringLiteral(".key"), QStringLiteral("empty"));
            if (node.key.contains(QLatin1Char('\'')))
                r.fail(*key, f + QStringLiteral(".key"), QStringLiteral("single quotes are not allowed"));
        } else {
            node.key = QStringLiteral("n%1").arg(position);
        }
        // A default key such as "n3" can collide with an explicit key written elsewhere. The error
        // points at the key entry when there is one, otherwise at the node's map.
        if (ctx.keys.contains(node.key))
            r.fail(Reader::get(n, "key") ? *Reader::get(n, "key") : n, f + QStringLiteral(".key"),
                   QStringLiteral("duplicate node key %1").arg(node.key));
        // Without a kind entry, questionNode keeps the ChapterNode default.
        if (const auto kind = Reader::get(n, "kind")) {
            const QString k = r.text(*kind, f + QStringLiteral(".kind"));
            if (k == QLatin1String("question"))
                node.questionNode = true;
            else if (k == QLatin1String("data"))
                node.questionNode = false;
            else
                r.fail(*kind, f + QStringLiteral(".kind"), QStringLiteral("must be question or data"));
        }
        NodeFlags own;
        if (const auto flags = Reader::get(n, "flags"))
            own = readFlags(r, *flags, f + QStringLiteral(".flags"), false);
        // `down` is read with childrenOnly set, so it can only hold the three passing flags.
        NodeFlags down;
        if (const auto a = Reader::get(n, "apply_to_children"))
            down = readFlags(r, *a, f + QStringLiteral(".apply_to_children"), true);
        // A flag applied to the children holds for the node itself as well.
        node.flags = own;
        // Each passing flag is the OR of the node's own flags, its apply_to_children flags and its
        // ancestors' flags. The expand flags come only from `own`, through the copy above. For
        // example, apply_to_children [no_copy] on a chapter sets noCopy on it and on every node
        // beneath it.
        node.flags.takePassword = own.takePassword || down.takePassword || inherited.takePassword;
        node.flags.gradePassword = own.gradePassword || down.gradePassword || inherited.gradePassword;
        node.flags.noCopy = own.noCopy || down.noCopy || inherited.noCopy;
        if (const auto page = Reader::get(n, "page")) {
            // This check depends on kind having been read above, so a page on a node whose kind is
            // left out is judged by the default.
            if (node.questionNode)
                r.fail(*page, f + QStringLiteral(".page"), QStringLiteral("only a data node has a page"));
            node.pagePath = r.existingFile(*page, f + QStringLiteral(".page"));
        }
        // Paths are the chain of texts, each followed by "->". Child "B" of top-level "A" gets
        // "A->B->". This relies on the parent having been appended already.
        node.path = (parent >= 0 ? out.tree[parent].path : QString()) + node.text + QStringLiteral("->");
        // The index is recorded before the append, so it equals the new node's position in
        // out.tree.
        ctx.keys.insert(node.key, out.tree.size());
        const int index = out.tree.size();
        out.tree.append(node);
        if (const auto children = Reader::get(n, "children")) {
            // `children:` with no value means no children.
            if (children->IsNull()) continue;
            // Children receive the ancestors' flags plus this node's apply_to_children flags; the
            // node's own `flags` do not pass down.
            NodeFlags next = inherited;
            next.takePassword = next.takePassword || down.takePassword;
            next.gradePassword = next.gradePassword || down.gradePassword;
            next.noCopy = next.noCopy || down.noCopy;
            readTree(r, *children, f + QStringLiteral(".children"), level + 1, index, next, out, ctx);
        }
    }
}

void readBankHeader(const Reader& r, const YAML::Node& n, BankHeader& b) {
    const QString f = QStringLiteral("bank");
    r.expectMap(n, f,
                {"id", "title", "program_version", "data_version", "mode", "start_kind", "tree_width",
                 "background", "font", "passwords"});
    const auto id = Reader::get(n, "id");
    if (!id) r.fail(n, QStringLiteral("bank.id"), QStringLiteral("missing"));
    // The 20-byte limit is checked first; blanks around an id still count toward it.
    b.id = r.text(*id, QStringLiteral("bank.id"), 20);
    if (b.id.trimmed().isEmpty()) r.fail(*id, QStringLiteral("bank.id"), QStringLiteral("empty"));
    // The id names files of the reader: the reader refuses one that could not name a file.
    if (const QString problem = bankIdProblem(b.id); !problem.isEmpty())
        r.fail(*id, QStringLiteral("bank.id"), problem);
    // Quotes are refused separately from the problems bankIdProblem reports.
    if (b.id.contains(QLatin1Char('\'')))
        r.fail(*id, QStringLiteral("bank.id"), QStringLiteral("must not contain '"));
    if (const auto v = Reader::get(n, "title")) b.title = r.text(*v, QStringLiteral("bank.title"), 30);
    if (const auto v = Reader::get(n, "program_version"))
        b.programVersion = r.text(*v, QStringLiteral("bank.program_version"), 10);
    if (const auto v = Reader::get(n, "data_version"))
        b.dataVersion = r.text(*v, QStringLiteral("bank.data_version"), 10);
    if (const auto v = Reader::get(n, "mode")) {
        const QString m = r.text(*v, QStringLiteral("bank.mode"));
        if (m == QLatin1String("paper"))
            b.paperMode = true;
        else if (m == QLatin1String("editing"))
            b.paperMode = false;
        else
            r.fail(*v, QStringLiteral("bank.mode"), QStringLiteral("must be paper or editing"));
    }
    if (const auto v = Reader::get(n, "start_kind"))
        b.startKind = int(r.integer(*v, QStringLiteral("bank.start_kind"), 0, 255));
    if (const auto v = Reader::get(n, "tree_width"))
        b.treeWidth = int(r.integer(*v, QStringLiteral("bank.tree_width"), 0, 10000));
    if (const auto v = Reader::get(n, "background"))
        b.background = int(r.integer(*v, QStringLiteral("bank.background"), 0, 0xFFFFFF));
    if (const auto font = Reader::get(n, "font")) {
        r.expectMap(*font, QStringLiteral("bank.font"), {"name", "size", "color", "style"});
        if (const auto v = Reader::get(*font, "name"))
            b.font.name = r.text(*v, QStringLiteral("bank.font.name"), 19);
        if (const auto v = Reader::get(*font, "size"))
            b.font.size = int(r.integer(*v, QStringLiteral("bank.font.size"), 1, 200));
        if (const auto v = Reader::get(*font, "color"))
            b.font.color = int(r.integer(*v, QStringLiteral("bank.font.color"), 0, 0xFFFFFF));
        // The style words are ORed into a bit mask: bold 1, italic 2, underline 4, strikeout 8.
        // For example, [bold, underline] gives 5, and repeating a word changes nothing.
        if (const auto v = Reader::get(*font, "style")) {
            const QStringList styles = r.textList(*v, QStringLiteral("bank.font.style"));
            for (int i = 0; i < styles.size(); ++i) {
                const QString& s = styles[i];
                if (s == QLatin1String("bold"))
                    b.font.style |= 1;
                else if (s == QLatin1String("italic"))
                    b.font.style |= 2;
                else if (s == QLatin1String("underline"))
                    b.font.style |= 4;
                else if (s == QLatin1String("strikeout"))
                    b.font.style |= 8;
                else
                    r.fail((*v)[i], QStringLiteral("bank.font.style[%1]").arg(i),
                           QStringLiteral("must be bold, italic, underline or strikeout"));
            }
        }
    }
    // Both passwords are optional and limited to 16 bytes each.
    if (const auto pw = Reader::get(n, "passwords")) {
        r.expectMap(*pw, QStringLiteral("bank.passwords"), {"take", "grade"});
        if (const auto v = Reader::get(*pw, "take"))
            b.takePassword = r.text(*v, QStringLiteral("bank.passwords.take"), 16);
        if (const auto v = Reader::get(*pw, "grade"))
            b.gradePassword = r.text(*v, QStringLiteral("bank.passwords.grade"), 16);
    }
}

// A given types list is used alone, so the standard types are not added. Each name is unique and
// at most 20 bytes, and each kind is one of the six in kKinds.
void readTypes(const Reader& r, const YAML::Node& n, BankSource& out) {
    if (!n.IsSequence()) r.fail(n, QStringLiteral("types"), QStringLiteral("expected a list"));
    QSet<QString> names;
    for (std::size_t i = 0; i < n.size(); ++i) {
        const QString f = QStringLiteral("types[%1]").arg(i);
        const YAML::Node t = n[i];
        r.expectMap(t, f, {"name", "kind"});
        const auto name = Reader::get(t, "name");
        const auto kind = Reader::get(t, "kind");
        if (!name) r.fail(t, f + QStringLiteral(".name"), QStringLiteral("missing"));
        if (!kind) r.fail(t, f + QStringLiteral(".kind"), QStringLiteral("missing"));
        QuestionType qt;
        qt.name = r.text(*name, f + QStringLiteral(".name"), 20);
        if (qt.name.isEmpty()) r.fail(*name, f + QStringLiteral(".name"), QStringLiteral("empty"));
        if (names.contains(qt.name))
            r.fail(*name, f + QStringLiteral(".name"), QStringLiteral("duplicate type name"));
        names.insert(qt.name);
        qt.kind = r.oneOf(*kind, f + QStringLiteral(".kind"), kKinds, 6);
        out.types.append(qt);
    }
}

// Built once by readQuestions and shared by every main question and sub-question: chapter keys to
// tree indexes, plus the set of type names.
struct QuestionContext {
    const BankSource* bank = nullptr;
    QHash<QString, int> nodeIndex;
    QSet<QString> typeNames;
};

// Reads one question; `main` is null for a main question, else the main question it belongs to.
Question readQuestion(const Reader& r, const YAML::Node& n, const QString& f, const Question* main,
                      const QuestionContext& ctx) {
    // Sub-questions may not have chapter, stored or subquestions keys, so nesting stops at one
    // level.
    if (main)
        r.expectMap(n, f,
                    {"kind", "type", "number", "difficulty", "coefficient", "score", "options", "order",
                     "points", "question", "answer", "explanation", "answer_text"});
    else
        r.expectMap(n, f,
                    {"chapter", "kind", "type", "number", "difficulty", "coefficient", "score", "options",
                     "order", "points", "stored", "question", "answer", "explanation", "answer_text",
                     "subquestions"});
    Question qn;
    qn.line = lineOf(n);
    // A sub-question starts with its main question's chapter, difficulty and coefficient. Its own
    // difficulty or coefficient entries, read further down, still replace them.
    if (main) {
        qn.chapter = main->chapter;
        qn.difficulty = main->difficulty;
        qn.coefficient = main->coefficient;
    } else {
        const auto chapter = Reader::get(n, "chapter");
        if (!chapter) r.fail(n, f + QStringLiteral(".chapter"), QStringLiteral("missing"));
        qn.chapter = r.text(*chapter, f + QStringLiteral(".chapter"));
        const auto it = ctx.nodeIndex.constFind(qn.chapter);
        if (it == ctx.nodeIndex.constEnd())
            r.fail(*chapter, f + QStringLiteral(".chapter"),
                   QStringLiteral("unknown chapter key %1").arg(qn.chapter));
        // Questions may hang only under question nodes.
        if (!ctx.bank->tree[*it].questionNode)
            r.fail(*chapter, f + QStringLiteral(".chapter"),
                   QStringLiteral("%1 is a data node, not a question node").arg(qn.chapter));
    }
    const auto kind = Reader::get(n, "kind");
    if (!kind) r.fail(n, f + QStringLiteral(".kind"), QStringLiteral("missing"));
    qn.kind = r.oneOf(*kind, f + QStringLiteral(".kind"), kKinds, 6);
    if (const auto v = Reader::get(n, "type")) {
        qn.type = r.text(*v, f + QStringLiteral(".type"), 20);
        if (!ctx.typeNames.contains(qn.type))
            r.fail(*v, f + QStringLiteral(".type"),
                   QStringLiteral("unknown question type %1 (not in types)").arg(qn.type));
    } else {
        // With no type given, the kind's standard name is used. oneOf has already checked the
        // kind, so standardTypeName finds a name; that name must still appear in types, which
        // fails when a types list leaves it out.
        qn.type = standardTypeName(qn.kind);
        if (!ctx.typeNames.contains(qn.type))
            r.fail(*kind, f + QStringLiteral(".type"),
                   QStringLiteral("the standard type %1 of kind %2 is not in types; name the type")
                       .arg(qn.type, qn.kind));
    }
    if (const auto v = Reader::get(n, "number")) {
        qn.number = r.text(*v, f + QStringLiteral(".number"), 16);
        if (qn.number.isEmpty()) r.fail(*v, f + QStringLiteral(".number"), QStringLiteral("empty"));
    }
    if (const auto v = Reader::get(n, "difficulty"))
        qn.difficulty = r.oneOf(*v, f + QStringLiteral(".difficulty"), kDifficulties, 4);
    if (const auto v = Reader::get(n, "coefficient")) {
        // Kept within 0.1 through 0.9 and rounded to two decimals: 0.456 becomes round(45.6) = 46,
        // so 0.46.
        qn.coefficient = r.number(*v, f + QStringLiteral(".coefficient"), 0.1, 0.9);
        qn.coefficient = std::round(qn.coefficient * 100) / 100;
    }
    if (const auto v = Reader::get(n, "score"))
        qn.score = r.number(*v, f + QStringLiteral(".score"), 0, 100000);
    const bool choice = qn.kind == QStringLiteral("单选") || qn.kind == QStringLiteral("多选");
    // The default option count is 4 for the first two kinds in kKinds, 2 for the third and 0 for
    // the rest. An options entry from 0 to 26 replaces it.
    qn.options = choice ? 4 : (qn.kind == QStringLiteral("判断") ? 2 : 0);
    if (const auto v = Reader::get(n, "options"))
        qn.options = int(r.integer(*v, f + QStringLiteral(".options"), 0, 26));
    if (const auto v = Reader::get(n, "order"))
        qn.order = int(r.integer(*v, f + QStringLiteral(".order"), -1000000, 1000000));
    if (const auto v = Reader::get(n, "points")) {
        qn.points = r.textList(*v, f + QStringLiteral(".points"));
        for (int i = 0; i < qn.points.size(); ++i)
            if (qn.points[i].contains(QStringLiteral("###")))
                r.fail((*v)[i], QStringLiteral("%1.points[%2]").arg(f).arg(i),
                       QStringLiteral("must not contain ###"));
    }
    if (const auto v = Reader::get(n, "stored")) qn.stored = r.boolean(*v, f + QStringLiteral(".stored"));
    const auto question = Reader::get(n, "question");
    if (!question) r.fail(n, f + QStringLiteral(".question"), QStringLiteral("missing"));
    qn.question = r.content(*question, f + QStringLiteral(".question"));
    // A null or missing question body is refused, while answer and explanation may stay unset.
    if (!qn.question.isSet()) r.fail(*question, f + QStringLiteral(".question"), QStringLiteral("empty"));
    if (const auto v = Reader::get(n, "answer")) qn.answer = r.content(*v, f + QStringLiteral(".answer"));
    if (const auto v = Reader::get(n, "explanation"))
        qn.explanation = r.content(*v, f + QStringLiteral(".explanation"));
    // An explicit answer_text wins and is marked as given. Otherwise, inline answer text is
    // copied; a file answer leaves answerText empty.
    if (const auto v = Reader::get(n, "answer_text")) {
        qn.answerText = r.text(*v, f + QStringLiteral(".answer_text"));
        qn.answerTextGiven = true;
    } else if (qn.answer.kind == Content::Text) {
        qn.answerText = qn.answer.text;
    }
    if (!main) {
        if (const auto subs = Reader::get(n, "subquestions"); subs && !subs->IsNull()) {
            if (!subs->IsSequence())
                r.fail(*subs, f + QStringLiteral(".subquestions"), QStringLiteral("expected a list"));
            QSet<QString> numbers;
            for (std::size_t i = 0; i < subs->size(); ++i) {
                const QString sf = QStringLiteral("%1.subquestions[%2]").arg(f).arg(i);
                Question sub = readQuestion(r, (*subs)[i], sf, &qn, ctx);
                // A missing number becomes the 1-based position padded to five digits; the third
                // sub-question gets "00003". Numbers only need to be unique among one main
                // question's sub-questions.
                if (sub.number.isEmpty())
                    sub.number = QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
                if (numbers.contains(sub.number))
                    r.fail((*subs)[i], sf + QStringLiteral(".number"),
                           QStringLiteral("duplicate number %1").arg(sub.number));
                numbers.insert(sub.number);
                qn.subquestions.append(sub);
            }
            // The reader treats a question with fewer than two sub-questions as a plain one.
            if (qn.subquestions.size() == 1)
                r.fail(*subs, f + QStringLiteral(".subquestions"),
                       QStringLiteral("a compound question needs at least two sub-questions"));
        }
    }
    return qn;
}

// The tree and types must already be read, because chapter keys and type names are looked up in
// them.
void readQuestions(const Reader& r, const YAML::Node& n, BankSource& out) {
    if (!n.IsSequence()) r.fail(n, QStringLiteral("questions"), QStringLiteral("expected a list"));
    QuestionContext ctx;
    ctx.bank = &out;
    for (int i = 0; i < out.tree.size(); ++i)
        ctx.nodeIndex.insert(out.tree[i].key, i);
    for (const QuestionType& t : out.types)
        ctx.typeNames.insert(t.name);
    QSet<QString> numbers;
    for (std::size_t i = 0; i < n.size(); ++i) {
        const QString f = QStringLiteral("questions[%1]").arg(i);
        Question qn = readQuestion(r, n[i], f, nullptr, ctx);
        // The default number comes from the list position. An explicit "00002" on the first
        // question therefore collides with the default of the second, and the error points at the
        // number entry when there is one.
        if (qn.number.isEmpty()) qn.number = QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        if (numbers.contains(qn.number)) {
            const auto num = Reader::get(n[i], "number");
            r.fail(num ? *num : n[i], f + QStringLiteral(".number"),
                   QStringLiteral("duplicate number %1").arg(qn.number));
        }
        numbers.insert(qn.number);
        out.questions.append(qn);
    }
}

// Remarks keep the written order. A bound may be any finite value within ±1e9, and two remarks may
// not have exactly equal bounds.
void readRemarks(const Reader& r, const YAML::Node& n, BankSource& out) {
    if (!n.IsSequence()) r.fail(n, QStringLiteral("remarks"), QStringLiteral("expected a list"));
    for (std::size_t i = 0; i < n.size(); ++i) {
        const QString f = QStringLiteral("remarks[%1]").arg(i);
        const YAML::Node m = n[i];
        r.expectMap(m, f, {"below", "text"});
        const auto below = Reader::get(m, "below");
        const auto text = Reader::get(m, "text");
        if (!below) r.fail(m, f + QStringLiteral(".below"), QStringLiteral("missing"));
        if (!text) r.fail(m, f + QStringLiteral(".text"), QStringLiteral("missing"));
        Remark rk;
        rk.below = r.number(*below, f + QStringLiteral(".below"), -1e9, 1e9);
        rk.text = r.text(*text, f + QStringLiteral(".text"));
        for (const Remark& other : out.remarks)
            if (other.below == rk.below)
                r.fail(*below, f + QStringLiteral(".below"), QStringLiteral("duplicate bound"));
        out.remarks.append(rk);
    }
}

// Any paper map, even an empty one, marks the paper as present. The questions it lists must be
// numbers of main questions already read, so a sub-question's number is refused, and each may
// appear once.
void readPaper(const Reader& r, const YAML::Node& n, BankSource& out) {
    const QString f = QStringLiteral("paper");
    r.expectMap(n, f,
                {"name", "minutes", "prompt", "login", "any_name", "save_password", "hide_ranges",
                 "percentage", "options", "options2", "questions"});
    Paper& p = out.paper;
    p.present = true;
    if (const auto v = Reader::get(n, "name")) p.name = r.text(*v, QStringLiteral("paper.name"));
    if (const auto v = Reader::get(n, "minutes"))
        p.minutes = int(r.integer(*v, QStringLiteral("paper.minutes"), 0, 100000));
    if (const auto v = Reader::get(n, "prompt")) p.prompt = r.text(*v, QStringLiteral("paper.prompt"));
    if (const auto v = Reader::get(n, "login")) p.login = r.boolean(*v, QStringLiteral("paper.login"));
    if (const auto v = Reader::get(n, "any_name"))
        p.anyName = r.boolean(*v, QStringLiteral("paper.any_name"));
    if (const auto v = Reader::get(n, "save_password"))
        p.savePassword = r.boolean(*v, QStringLiteral("paper.save_password"));
    if (const auto v = Reader::get(n, "hide_ranges"))
        p.hideRanges = r.boolean(*v, QStringLiteral("paper.hide_ranges"));
    if (const auto v = Reader::get(n, "percentage"))
        p.percentage = r.boolean(*v, QStringLiteral("paper.percentage"));
    if (const auto v = Reader::get(n, "options")) p.options = r.text(*v, QStringLiteral("paper.options"));
    if (const auto v = Reader::get(n, "options2")) p.options2 = r.text(*v, QStringLiteral("paper.options2"));
    if (const auto v = Reader::get(n, "questions")) {
        p.questions = r.textList(*v, QStringLiteral("paper.questions"));
        QSet<QString> mains, seen;
        for (const Question& qn : out.questions)
            mains.insert(qn.number);
        for (int i = 0; i < p.questions.size(); ++i) {
            const QString itemField = QStringLiteral("paper.questions[%1]").arg(i);
            if (!mains.contains(p.questions[i]))
                r.fail((*v)[i], itemField,
                       QStringLiteral("no main question has the number %1").arg(p.questions[i]));
            if (seen.contains(p.questions[i]))
                r.fail((*v)[i], itemField, QStringLiteral("question %1 is listed twice").arg(p.questions[i]));
            seen.insert(p.questions[i]);
        }
    }
}

BankSource parseDocument(const Reader& r, const YAML::Node& root, BankSource out) {
    if (!root.IsDefined() || root.IsNull())
        r.fail(1, QStringLiteral("bank"), QStringLiteral("the source is empty"));
    r.expectMap(root, QString(),
                {"bank", "tree", "types", "questions", "remarks", "paper", "settings", "banner"});
    const auto bank = Reader::get(root, "bank");
    if (!bank) r.fail(root, QStringLiteral("bank"), QStringLiteral("missing"));
    readBankHeader(r, *bank, out.bank);

    const auto tree = Reader::get(root, "tree");
    if (!tree) r.fail(root, QStringLiteral("tree"), QStringLiteral("missing"));
    TreeContext tctx;
    readTree(r, *tree, QStringLiteral("tree"), 0, -1, NodeFlags{}, out, tctx);
    if (out.tree.isEmpty())
        r.fail(*tree, QStringLiteral("tree"), QStringLiteral("needs at least one chapter"));

    // A missing or null types entry gives the six standard types. An explicit empty list gives
    // none, so every question then fails its type check.
    if (const auto types = Reader::get(root, "types"); types && !types->IsNull())
        readTypes(r, *types, out);
    else
        out.types = standardTypes();

    if (const auto questions = Reader::get(root, "questions"); questions && !questions->IsNull())
        readQuestions(r, *questions, out);
    if (const auto remarks = Reader::get(root, "remarks"); remarks && !remarks->IsNull())
        readRemarks(r, *remarks, out);
    if (const auto paper = Reader::get(root, "paper"); paper && !paper->IsNull()) readPaper(r, *paper, out);
    // The settings file must exist and be UTF-8; its content is not read further here.
    if (const auto settings = Reader::get(root, "settings"); settings && !settings->IsNull()) {
        out.settingsPath = r.existingFile(*settings, QStringLiteral("settings"));
        r.expectUtf8(*settings, QStringLiteral("settings"), out.settingsPath);
    }
    if (const auto banner = Reader::get(root, "banner"); banner && !banner->IsNull()) {
        r.expectMap(*banner, QStringLiteral("banner"), {"page", "height"});
        const auto page = Reader::get(*banner, "page");
        if (!page) r.fail(*banner, QStringLiteral("banner.page"), QStringLiteral("missing"));
        out.banner.pagePath = r.existingFile(*page, QStringLiteral("banner.page"));
        if (const auto h = Reader::get(*banner, "height"))
            out.banner.height = int(r.integer(*h, QStringLiteral("banner.height"), 0, 600));
    }
    return out;
}

} // namespace

// Returns the six standard pairs in array order, each with its standard name and its kind.
QList<QuestionType> standardTypes() {
    QList<QuestionType> out;
    for (int i = 0; i < 6; ++i)
        out.append({QString::fromUtf8(kStandardNames[i]), QString::fromUtf8(kKinds[i])});
    return out;
}

// Returns an empty string for text that is not one of the six kinds.
QString standardTypeName(const QString& kind) {
    for (int i = 0; i < 6; ++i)
        if (kind == QString::fromUtf8(kKinds[i])) return QString::fromUtf8(kStandardNames[i]);
    return {};
}

// Compares the last suffix without regard to case, so "A.TXT" gives 1 and "x.tar.doc" gives 4.
// ".html" and any other extension give 0, which content reports as unsupported.
int formatFlagForPath(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("txt")) return 1;
    if (ext == QLatin1String("rtf")) return 2;
    if (ext == QLatin1String("htm")) return 3;
    if (ext == QLatin1String("doc")) return 4;
    if (ext == QLatin1String("xls")) return 5;
    return 0;
}

BankSource parseBankSource(const QString& yamlText, const QString& baseDir, const QString& sourceName) {
    // The base folder is made absolute once, so resolved file paths do not depend on later changes
    // to the working folder.
    const Reader r(sourceName, QDir(baseDir).absolutePath());
    YAML::Node root;
    try {
        // Syntax errors from yaml-cpp are turned into SourceError with field "yaml" and the line
        // where the error was marked.
        root = YAML::Load(yamlText.toStdString());
    } catch (const YAML::Exception& e) {
        r.fail(e.mark.is_null() ? 0 : e.mark.line + 1, QStringLiteral("yaml"), q(e.msg));
    }
    BankSource out;
    out.sourceName = sourceName;
    out.baseDir = QDir(baseDir).absolutePath();
    // SourceError from the checks passes through unchanged. Only yaml-cpp exceptions raised while
    // walking the document are turned into SourceError here. Since fail never returns, nothing
    // follows the catch.
    try {
        return parseDocument(r, root, std::move(out));
    } catch (const YAML::Exception& e) {
        // A shape the checks above did not foresee; still report where.
        r.fail(e.mark.is_null() ? 0 : e.mark.line + 1, QStringLiteral("yaml"), q(e.msg));
    }
}

BankSource loadBankSource(const QString& yamlPath) {
    QFile f(yamlPath);
    if (!f.open(QIODevice::ReadOnly))
        throw SourceError(QStringLiteral("%1:0: source: cannot read the file (%2)")
                              .arg(yamlPath, f.errorString())
                              .toStdString());
    const QByteArray bytes = f.readAll();
    return parseBankSource(utf8FileText(bytes), QFileInfo(yamlPath).absolutePath(), yamlPath);
}

} // namespace sj::authoring
