// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/sourcewriter.h"

#include "base/atomicfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <yaml-cpp/yaml.h>

namespace sj::authoring {

namespace {

// The message takes the form "path: message" and leaves as a SourceError, so the caller sees which
// file a failure concerns.
[[noreturn]] void fail(const QString& path, const QString& message) {
    throw SourceError(QStringLiteral("%1: %2").arg(path, message).toStdString());
}

void copyFile(const QString& from, const QString& to) {
    // Copying a file onto itself would delete it through the QFile::remove below, so a source that
    // is already in place is left alone.
    if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath()) return;
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) fail(to, QStringLiteral("cannot create the folder"));
    // QFile::copy does not overwrite an existing target, so an older copy is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) fail(from, QStringLiteral("cannot copy to %1").arg(to));
}

void copyTree(const QString& from, const QString& to) {
    // Hidden entries are included. Symbolic links, whether to files or to folders, are skipped;
    // subfolders are copied by recursion.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString src = it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink()) continue;
        const QString dst = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir())
            copyTree(src, dst);
        else
            copyFile(src, dst);
    }
}

// The companion folder of a page ("page.files", else "page_files"); empty when none.
QString companionOf(const QString& mainPath) {
    const QFileInfo fi(mainPath);
    // ".files" is tried before "_files"; the first folder that exists wins.
    for (const QString& suffix : {QStringLiteral(".files"), QStringLiteral("_files")}) {
        const QString dir = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + suffix;
        if (QFileInfo(dir).isDir()) return dir;
    }
    return {};
}

// Copies content files into the target folder under names that do not meet; the page keeps its own name,
// since its HTML refers to its companion folder by it.
class FilePlacer {
public:
    // targetDir is the folder that every relative path returned by place() is measured from.
    explicit FilePlacer(QString targetDir) : target_(std::move(targetDir)) {}

    // Returns the path relative to the target folder.
    QString place(const QString& path, const QString& folder, const QString& fallbackFolder) {
        const QString name = QFileInfo(path).fileName();
        // Names are compared in lower case, so files that differ only in case still get separate
        // places. Example with fallbackFolder "3": the first img.png becomes content/img.png, the
        // second content/3/img.png, and the third content/3-2/img.png.
        QString rel = folder + QLatin1Char('/') + name;
        if (used_.contains(rel.toLower()))
            rel = folder + QLatin1Char('/') + fallbackFolder + QLatin1Char('/') + name;
        for (int n = 2; used_.contains(rel.toLower()); ++n)
            rel = folder + QStringLiteral("/%1-%2/").arg(fallbackFolder).arg(n) + name;
        used_.insert(rel.toLower());
        const QString companion = companionOf(path);
        copyFile(path, target_ + QLatin1Char('/') + rel);
        if (!companion.isEmpty()) {
            const QString relDir = QFileInfo(rel).path() + QLatin1Char('/') + QFileInfo(companion).fileName();
            // The companion folder's path is reserved too, so a later file cannot be placed at
            // that same path.
            used_.insert(relDir.toLower());
            copyTree(companion, target_ + QLatin1Char('/') + relDir);
        }
        return rel;
    }

private:
    QString target_;
    // Lower-cased relative paths already handed out, files and companion folders alike.
    QSet<QString> used_;
};

std::string s(const QString& text) {
    return text.toStdString();
}

void emitText(YAML::Emitter& e, const QString& text) {
    // A plain YAML scalar would lose the line breaks and the leading or trailing blanks, and an
    // empty plain value would read back as null, so such texts are written double-quoted.
    if (text.contains(QLatin1Char('\n')) || text != text.trimmed() || text.isEmpty())
        e << YAML::DoubleQuoted << s(text);
    else
        e << s(text);
}

void emitContent(YAML::Emitter& e, const char* key, const Content& c) {
    // Unset contents leave their key out. Text goes inline; a file becomes the flow map {file:
    // PATH}.
    if (!c.isSet()) return;
    e << YAML::Key << key << YAML::Value;
    if (c.kind == Content::Text)
        emitText(e, c.text);
    else
        e << YAML::Flow << YAML::BeginMap << YAML::Key << "file" << YAML::Value << s(c.path) << YAML::EndMap;
}

QString number(double v) {
    // Twelve significant digits, no trailing zeros: 2.5 gives "2.5" and 10 gives "10". The result
    // is written as a string.
    return QString::number(v, 'g', 12);
}

void emitQuestion(YAML::Emitter& e, const Question& q, bool sub) {
    // Sub-questions (sub true) omit chapter, difficulty, coefficient and stored. number is always
    // double-quoted, so a value like "01" stays a string.
    e << YAML::BeginMap;
    if (!sub) e << YAML::Key << "chapter" << YAML::Value << s(q.chapter);
    e << YAML::Key << "kind" << YAML::Value << s(q.kind);
    e << YAML::Key << "type" << YAML::Value << s(q.type);
    e << YAML::Key << "number" << YAML::Value << YAML::DoubleQuoted << s(q.number);
    if (!sub) {
        e << YAML::Key << "difficulty" << YAML::Value << s(q.difficulty);
        e << YAML::Key << "coefficient" << YAML::Value << s(number(q.coefficient));
    }
    e << YAML::Key << "score" << YAML::Value << s(number(q.score));
    e << YAML::Key << "options" << YAML::Value << q.options;
    if (q.order) e << YAML::Key << "order" << YAML::Value << *q.order;
    if (!q.points.isEmpty()) {
        e << YAML::Key << "points" << YAML::Value << YAML::Flow << YAML::BeginSeq;
        for (const QString& p : q.points)
            e << s(p);
        e << YAML::EndSeq;
    }
    // stored is written only when false.
    if (!sub && !q.stored) e << YAML::Key << "stored" << YAML::Value << false;
    emitContent(e, "question", q.question);
    emitContent(e, "answer", q.answer);
    emitContent(e, "explanation", q.explanation);
    // answer_text is written when it was given explicitly, or when it is non-empty and differs
    // from a text answer. With answer "B" and answerText "B" it is left out unless answerTextGiven
    // is set.
    const bool sameAsAnswer = q.answer.kind == Content::Text && q.answerText == q.answer.text;
    if (q.answerTextGiven || (!sameAsAnswer && !q.answerText.isEmpty())) {
        e << YAML::Key << "answer_text" << YAML::Value;
        emitText(e, q.answerText);
    }
    if (!q.subquestions.isEmpty()) {
        e << YAML::Key << "subquestions" << YAML::Value << YAML::BeginSeq;
        for (const Question& subq : q.subquestions)
            emitQuestion(e, subq, true);
        e << YAML::EndSeq;
    }
    e << YAML::EndMap;
}

void emitFlags(YAML::Emitter& e, const NodeFlags& f) {
    // Flag names come out in a fixed order, and the key is left out when no flag is set.
    QStringList names;
    if (f.takePassword) names << QStringLiteral("take_password");
    if (f.gradePassword) names << QStringLiteral("grade_password");
    if (f.noCopy) names << QStringLiteral("no_copy");
    if (f.expandOnLoad) names << QStringLiteral("expand_on_load");
    if (f.expandOnSelect) names << QStringLiteral("expand_on_select");
    if (names.isEmpty()) return;
    e << YAML::Key << "flags" << YAML::Value << YAML::Flow << YAML::BeginSeq;
    for (const QString& n : names)
        e << s(n);
    e << YAML::EndSeq;
}

void emitTree(YAML::Emitter& e, const BankSource& src, int parent) {
    // The tree is a flat list linked by parent indices, with -1 for top-level nodes. Each level
    // scans the whole list, so children keep their list order, and a node gets a children key only
    // when some node names its index as parent.
    e << YAML::BeginSeq;
    for (int i = 0; i < src.tree.size(); ++i) {
        const ChapterNode& n = src.tree[i];
        if (n.parent != parent) continue;
        e << YAML::BeginMap;
        e << YAML::Key << "text" << YAML::Value << s(n.text);
        e << YAML::Key << "key" << YAML::Value << YAML::DoubleQuoted << s(n.key);
        if (!n.questionNode) e << YAML::Key << "kind" << YAML::Value << "data";
        emitFlags(e, n.flags);
        if (!n.pagePath.isEmpty()) e << YAML::Key << "page" << YAML::Value << s(n.pagePath);
        bool hasChildren = false;
        for (const ChapterNode& c : src.tree)
            hasChildren = hasChildren || c.parent == i;
        if (hasChildren) {
            e << YAML::Key << "children" << YAML::Value;
            emitTree(e, src, i);
        }
        e << YAML::EndMap;
    }
    e << YAML::EndSeq;
}

} // namespace

QString bankSourceYaml(const BankSource& src) {
    YAML::Emitter e;
    e.SetIndent(2);
    e << YAML::BeginMap;
    const BankHeader& b = src.bank;
    e << YAML::Key << "bank" << YAML::Value << YAML::BeginMap;
    e << YAML::Key << "id" << YAML::Value << YAML::DoubleQuoted << s(b.id);
    e << YAML::Key << "title" << YAML::Value << YAML::DoubleQuoted << s(b.title);
    e << YAML::Key << "program_version" << YAML::Value << YAML::DoubleQuoted << s(b.programVersion);
    e << YAML::Key << "data_version" << YAML::Value << YAML::DoubleQuoted << s(b.dataVersion);
    e << YAML::Key << "mode" << YAML::Value << (b.paperMode ? "paper" : "editing");
    e << YAML::Key << "start_kind" << YAML::Value << b.startKind;
    e << YAML::Key << "tree_width" << YAML::Value << b.treeWidth;
    e << YAML::Key << "background" << YAML::Value << b.background;
    e << YAML::Key << "font" << YAML::Value << YAML::BeginMap;
    e << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted << s(b.font.name);
    e << YAML::Key << "size" << YAML::Value << b.font.size;
    e << YAML::Key << "color" << YAML::Value << b.font.color;
    // Style bits 1, 2, 4 and 8 map to bold, italic, underline and strikeout; style 5 gives [bold,
    // underline].
    if (b.font.style) {
        e << YAML::Key << "style" << YAML::Value << YAML::Flow << YAML::BeginSeq;
        if (b.font.style & 1) e << "bold";
        if (b.font.style & 2) e << "italic";
        if (b.font.style & 4) e << "underline";
        if (b.font.style & 8) e << "strikeout";
        e << YAML::EndSeq;
    }
    e << YAML::EndMap;
    // The passwords map appears only when at least one password is set, and holds only the ones
    // that are set.
    if (!b.takePassword.isEmpty() || !b.gradePassword.isEmpty()) {
        e << YAML::Key << "passwords" << YAML::Value << YAML::BeginMap;
        if (!b.takePassword.isEmpty())
            e << YAML::Key << "take" << YAML::Value << YAML::DoubleQuoted << s(b.takePassword);
        if (!b.gradePassword.isEmpty())
            e << YAML::Key << "grade" << YAML::Value << YAML::DoubleQuoted << s(b.gradePassword);
        e << YAML::EndMap;
    }
    e << YAML::EndMap;

    e << YAML::Key << "tree" << YAML::Value;
    emitTree(e, src, -1);

    e << YAML::Key << "types" << YAML::Value << YAML::BeginSeq;
    for (const QuestionType& t : src.types)
        e << YAML::Flow << YAML::BeginMap << YAML::Key << "name" << YAML::Value << s(t.name) << YAML::Key
          << "kind" << YAML::Value << s(t.kind) << YAML::EndMap;
    e << YAML::EndSeq;

    e << YAML::Key << "questions" << YAML::Value << YAML::BeginSeq;
    for (const Question& q : src.questions)
        emitQuestion(e, q, false);
    e << YAML::EndSeq;

    if (!src.remarks.isEmpty()) {
        e << YAML::Key << "remarks" << YAML::Value << YAML::BeginSeq;
        for (const Remark& r : src.remarks)
            e << YAML::Flow << YAML::BeginMap << YAML::Key << "below" << YAML::Value << s(number(r.below))
              << YAML::Key << "text" << YAML::Value << s(r.text) << YAML::EndMap;
        e << YAML::EndSeq;
    }
    // The paper block is written only when present is set; its questions are quoted strings in a
    // flow sequence.
    if (src.paper.present) {
        const Paper& p = src.paper;
        e << YAML::Key << "paper" << YAML::Value << YAML::BeginMap;
        e << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted << s(p.name);
        e << YAML::Key << "minutes" << YAML::Value << p.minutes;
        e << YAML::Key << "prompt" << YAML::Value << YAML::DoubleQuoted << s(p.prompt);
        e << YAML::Key << "login" << YAML::Value << p.login;
        e << YAML::Key << "any_name" << YAML::Value << p.anyName;
        e << YAML::Key << "save_password" << YAML::Value << p.savePassword;
        e << YAML::Key << "hide_ranges" << YAML::Value << p.hideRanges;
        e << YAML::Key << "percentage" << YAML::Value << p.percentage;
        e << YAML::Key << "options" << YAML::Value << YAML::DoubleQuoted << s(p.options);
        e << YAML::Key << "options2" << YAML::Value << YAML::DoubleQuoted << s(p.options2);
        e << YAML::Key << "questions" << YAML::Value << YAML::Flow << YAML::BeginSeq;
        for (const QString& n : p.questions)
            e << YAML::DoubleQuoted << s(n);
        e << YAML::EndSeq << YAML::EndMap;
    }
    if (!src.settingsPath.isEmpty()) e << YAML::Key << "settings" << YAML::Value << s(src.settingsPath);
    if (!src.banner.pagePath.isEmpty()) {
        e << YAML::Key << "banner" << YAML::Value << YAML::BeginMap;
        e << YAML::Key << "page" << YAML::Value << s(src.banner.pagePath);
        e << YAML::Key << "height" << YAML::Value << src.banner.height;
        e << YAML::EndMap;
    }
    e << YAML::EndMap;
    // Emitter errors become a SourceError. A final newline is added to the emitted text.
    if (!e.good()) throw SourceError(std::string("cannot write the source: ") + e.GetLastError());
    return QString::fromUtf8(e.c_str()) + QLatin1Char('\n');
}

void writeBankSource(const BankSource& source, const QString& yamlPath) {
    const QString dir = QFileInfo(yamlPath).absolutePath();
    if (!QDir().mkpath(dir)) fail(dir, QStringLiteral("cannot create the folder"));
    // The paths are rewritten in a copy, so the caller's source keeps its original paths.
    BankSource out = source;
    FilePlacer placer(dir);
    auto placeContent = [&](Content& c, const QString& fallback) {
        if (c.kind == Content::File) c.path = placer.place(c.path, QStringLiteral("content"), fallback);
    };
    // Placement order decides clashes: question files claim names first, then outline pages, then
    // the banner. The first claimant of a name keeps content/NAME; later ones move to their
    // fallback folder.
    for (Question& q : out.questions) {
        placeContent(q.question, q.number);
        placeContent(q.answer, q.number);
        placeContent(q.explanation, q.number);
        for (Question& sub : q.subquestions) {
            // A sub-question's fallback joins both numbers, so sub-question 1 of question 5 gets
            // "5-1".
            const QString fallback = q.number + QLatin1Char('-') + sub.number;
            placeContent(sub.question, fallback);
            placeContent(sub.answer, fallback);
            placeContent(sub.explanation, fallback);
        }
    }
    for (ChapterNode& n : out.tree)
        if (!n.pagePath.isEmpty()) n.pagePath = placer.place(n.pagePath, QStringLiteral("outline"), n.key);
    if (!out.banner.pagePath.isEmpty())
        out.banner.pagePath =
            placer.place(out.banner.pagePath, QStringLiteral("banner"), QStringLiteral("b"));
    if (!out.settingsPath.isEmpty()) {
        // The settings file does not go through the placer and always becomes softpz.ini beside
        // the YAML file.
        copyFile(out.settingsPath, dir + QStringLiteral("/softpz.ini"));
        out.settingsPath = QStringLiteral("softpz.ini");
    }
    QString error;
    // The YAML is written only after every copy has succeeded. A failed copy throws first and
    // leaves any existing YAML file as it was.
    if (!writeFileAtomically(yamlPath, bankSourceYaml(out).toUtf8(), &error)) fail(yamlPath, error);
}

} // namespace sj::authoring
