// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drafts: the answers of ungraded papers, kept in the user's data so that a switch to another chapter, a
// new paper, a reload, a close or a crash loses nothing. One file per bank holds the drafts of the last
// papers (the newest first); it is replaced whole on every write (base/atomicfile.h), so a crash during a
// write leaves the last whole file. A file that cannot be read as drafts is ignored with a log line.
#include "base/htmlview.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace sj {

inline bool operator==(const InputState& a, const InputState& b) {
    return a.exists == b.exists && a.checked == b.checked && a.value == b.value;
}

struct Draft {
    QString key;           // the paper: its kind, its title and its questions (see draftKey)
    QString title;         // the paper's title
    int chapterNode = -1;  // a chapter practice: its node in the question tree (-1: another paper)
    QStringList questions; // tk.id of the paper's rows, in page order
    QHash<QString, InputState> inputs; // the answer inputs as read from the page
    int elapsedSeconds = 0;            // the clock of the attempt
    QDateTime savedAt;

    // True when some answer was typed or ticked.
    bool hasAnswers() const;
    friend bool operator==(const Draft&, const Draft&) = default;
};

// The key of a paper: the same title with the same questions in the same order is the same paper.
QString draftKey(const QString& title, const QStringList& questionIds);

// A script that puts the inputs of a draft back into the page (elements the page lacks are passed over).
QString restoreInputsScript(const QHash<QString, InputState>& inputs);

class DraftStore {
public:
    // `path`: the bank's draft file in the user's data folder.
    explicit DraftStore(QString path) : path_(std::move(path)) {}
    static QString pathFor(const QString& userDataFolder, const QString& bankId);

    // The drafts kept, newest first; none when the file is missing or damaged (logged).
    QVector<Draft> all() const;
    std::optional<Draft> find(const QString& key) const;
    std::optional<Draft> newest() const;
    // Keeps `draft` as the newest (replacing the one of the same key). False, with the cause logged, when
    // the file could not be written; the file then holds what it held.
    bool put(const Draft& draft);
    // Ends the draft of `key` (graded, cleared).
    bool remove(const QString& key);

    const QString& path() const { return path_; }
    std::function<void(const QString& line)> log;
    // At most this many drafts are kept (the oldest go).
    static constexpr int kMaxDrafts = 20;

private:
    bool writeAll(const QVector<Draft>& drafts);
    QString path_;
};

} // namespace sj
