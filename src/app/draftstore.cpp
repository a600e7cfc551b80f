// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/draftstore.h"

#include "base/atomicfile.h"
#include "base/bankid.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sj {

namespace {

// all() rejects a file whose "format" differs from this, and writeAll() stamps it on every write.
constexpr int kFormat = 1;

QJsonObject toJson(const Draft& d) {
    QJsonObject inputs;
    for (auto it = d.inputs.cbegin(); it != d.inputs.cend(); ++it) {
        // Inputs not present on the page are not stored.
        if (!it->exists) continue;
        QJsonObject one;
        // "c" is written only when checked and "v" only when not empty. An untouched input is
        // stored as an empty object and is read back as existing, unchecked and empty.
        if (it->checked) one.insert(QStringLiteral("c"), true);
        if (!it->value.isEmpty()) one.insert(QStringLiteral("v"), it->value);
        inputs.insert(it.key(), one);
    }
    QJsonObject o;
    o.insert(QStringLiteral("key"), d.key);
    o.insert(QStringLiteral("title"), d.title);
    o.insert(QStringLiteral("chapter"), d.chapterNode);
    o.insert(QStringLiteral("questions"), QJsonArray::fromStringList(d.questions));
    o.insert(QStringLiteral("inputs"), inputs);
    o.insert(QStringLiteral("elapsed"), d.elapsedSeconds);
    o.insert(QStringLiteral("saved"), d.savedAt.toString(Qt::ISODate));
    return o;
}

// A draft of the file, or nothing when one of its parts has the wrong form.
std::optional<Draft> fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue key = o.value(QStringLiteral("key")), title = o.value(QStringLiteral("title")),
                     chapter = o.value(QStringLiteral("chapter")),
                     questions = o.value(QStringLiteral("questions")),
                     inputs = o.value(QStringLiteral("inputs")), elapsed = o.value(QStringLiteral("elapsed"));
    // "saved" is not checked; an unreadable date becomes an invalid QDateTime. toInt(-1) turns a
    // negative or non-integer elapsed (2.5) into -1, and the draft is rejected.
    if (!key.isString() || key.toString().isEmpty() || !title.isString() || !chapter.isDouble() ||
        !questions.isArray() || !inputs.isObject() || !elapsed.isDouble() || elapsed.toInt(-1) < 0)
        return std::nullopt;
    Draft d;
    d.key = key.toString();
    d.title = title.toString();
    // A chapter number that is not an integer becomes -1, the "another paper" value.
    d.chapterNode = chapter.toInt(-1);
    for (const QJsonValue& q : questions.toArray()) {
        // One non-string id rejects the whole draft, and all() then discards the whole file.
        if (!q.isString()) return std::nullopt;
        d.questions << q.toString();
    }
    const QJsonObject in = inputs.toObject();
    for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
        if (!it->isObject()) return std::nullopt;
        const QJsonObject one = it->toObject();
        InputState s;
        // Every stored input counts as existing; a missing "c" reads as unchecked and a missing
        // "v" as empty.
        s.exists = true;
        s.checked = one.value(QStringLiteral("c")).toBool();
        s.value = one.value(QStringLiteral("v")).toString();
        d.inputs.insert(it.key(), s);
    }
    d.elapsedSeconds = elapsed.toInt();
    d.savedAt = QDateTime::fromString(o.value(QStringLiteral("saved")).toString(), Qt::ISODate);
    return d;
}

} // namespace

// Whitespace alone is no answer: a value of "  " gives false, while a ticked box gives true.
bool Draft::hasAnswers() const {
    for (const InputState& s : inputs)
        if (s.exists && (s.checked || !s.value.trimmed().isEmpty())) return true;
    return false;
}

// Title and ids are hashed with a "\n" before each id, so ids ["a","b"] and ["ab"] give different
// keys and order matters. The key is SHA-256 written as 64 hex characters.
QString draftKey(const QString& title, const QStringList& questionIds) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(title.toUtf8());
    for (const QString& id : questionIds) {
        hash.addData(QByteArrayView("\n"));
        hash.addData(id.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Unlike the file form, "c" and "v" are always written. Radio buttons and checkboxes take "c";
// other elements take "v" and get a bubbling input event so that the page's own listeners see the
// value.
QString restoreInputsScript(const QHash<QString, InputState>& inputs) {
    // The values travel as one JSON object: no text of an answer is ever read as script.
    QJsonObject values;
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
        if (!it->exists) continue;
        QJsonObject one;
        one.insert(QStringLiteral("c"), it->checked);
        one.insert(QStringLiteral("v"), it->value);
        values.insert(it.key(), one);
    }
    const QString data = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    // A page still being parsed gets them once its elements are there.
    return QStringLiteral(
               "(function(d){function put(){for(var id in d){var e=document.getElementById(id);"
               "if(!e)continue;if(e.type==='radio'||e.type==='checkbox'){e.checked=d[id].c;}else{"
               "e.value=d[id].v;try{e.dispatchEvent(new Event('input',{bubbles:true}));}catch(x){}}}}"
               "if(document.readyState==='loading')document.addEventListener('DOMContentLoaded',put);"
               "else put();})(") +
           data + QStringLiteral(");\r\n");
}

// An empty folder or a bank id failing isSafeBankId gives an empty path, which turns drafts off. A
// missing slash is added, so "/data" and "/data/" give the same file.
QString DraftStore::pathFor(const QString& userDataFolder, const QString& bankId) {
    if (userDataFolder.isEmpty() || !isSafeBankId(bankId)) return {};
    QString folder = userDataFolder;
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("draft") + bankId + QStringLiteral(".json");
}

QVector<Draft> DraftStore::all() const {
    QVector<Draft> drafts;
    if (path_.isEmpty()) return drafts;
    QFile file(path_);
    if (!file.exists()) return drafts;
    // Logs the cause and yields no drafts. A following put() then rewrites the file with only its
    // own draft.
    const auto damaged = [&](const QString& why) {
        if (log) log(QStringLiteral("the draft file %1 was ignored: %2").arg(path_, why));
        return QVector<Draft>{};
    };
    if (!file.open(QIODevice::ReadOnly)) return damaged(file.errorString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) return damaged(error.errorString());
    // A document that is not an object gives an empty object here, so the format check reports it
    // as not a draft file.
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toInt() != kFormat ||
        !root.value(QStringLiteral("drafts")).isArray())
        return damaged(QStringLiteral("not a draft file of this version"));
    for (const QJsonValue& v : root.value(QStringLiteral("drafts")).toArray()) {
        std::optional<Draft> d = fromJson(v);
        if (!d) return damaged(QStringLiteral("a draft has the wrong form"));
        drafts << *d;
    }
    return drafts;
}

// Each call reads and parses the whole file again.
std::optional<Draft> DraftStore::find(const QString& key) const {
    for (const Draft& d : all())
        if (d.key == key) return d;
    return std::nullopt;
}

std::optional<Draft> DraftStore::newest() const {
    const QVector<Draft> drafts = all();
    if (drafts.isEmpty()) return std::nullopt;
    // put() always prepends, so the first entry is the draft written last.
    return drafts.first();
}

bool DraftStore::put(const Draft& draft) {
    QVector<Draft> drafts = all();
    // Any older copy of the same paper is dropped, so a key appears at most once.
    drafts.removeIf([&](const Draft& d) { return d.key == draft.key; });
    drafts.prepend(draft);
    // With 20 kept and a new key put, the last entry (the oldest) is dropped.
    if (drafts.size() > kMaxDrafts) drafts.resize(kMaxDrafts);
    return writeAll(drafts);
}

bool DraftStore::remove(const QString& key) {
    QVector<Draft> drafts = all();
    // Nothing matched: the file is left untouched and the call still counts as success.
    if (drafts.removeIf([&](const Draft& d) { return d.key == key; }) == 0) return true;
    // The last draft gone: the file is deleted rather than written with an empty list.
    if (drafts.isEmpty()) {
        if (QFile::remove(path_)) return true;
        if (log) log(QStringLiteral("the draft file %1 could not be removed").arg(path_));
        return false;
    }
    return writeAll(drafts);
}

bool DraftStore::writeAll(const QVector<Draft>& drafts) {
    // Drafts off: no write and no log line.
    if (path_.isEmpty()) return false;
    QJsonArray list;
    for (const Draft& d : drafts)
        list.append(toJson(d));
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("drafts"), list);
    QString error;
    // Private to the user: the answers typed are the student's own.
    if (writeFileAtomically(path_, QJsonDocument(root).toJson(QJsonDocument::Compact), &error, 0600))
        return true;
    if (log) log(QStringLiteral("the draft file %1 was not written: %2").arg(path_, error));
    return false;
}

} // namespace sj
