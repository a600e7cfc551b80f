#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace sj {

class Database;

// The practice questions of every chapter of a bank, read in one pass on a connection of its own while the
// window starts. A bank without an index on its chapter column costs a scan of the whole file for every
// chapter's query; this pass pays that once, and opening a chapter afterwards is a look-up. A bank with such
// an index needs no pass: the query is a look-up already.
class ChapterIndex {
public:
    ChapterIndex() = default;
    ChapterIndex(const ChapterIndex&) = delete;
    ChapterIndex& operator=(const ChapterIndex&) = delete;
    ~ChapterIndex();

    // Starts reading the bank at `bankPath` on another thread; a read already started is dropped. With
    // `derivedKey` the thread waits for the bank's key derived elsewhere (see OpenOptions::derivedKey).
    void start(const QString& bankPath, const QString& password,
               std::shared_future<QByteArray> derivedKey = {});
    // Forgets the read, stopping it when it still runs.
    void clear();

    // The ids "select id from tk where glid=0 and jddata=? and id=fsdi order by stps,username,id limit
    // `cap`" gives for `chapter` in the bank at `bankPath`, waiting for the read when it still runs.
    // Nothing when no read of that bank was started or the read failed: then only the query can say.
    std::optional<QList<qlonglong>> practiceIds(const QString& bankPath, const QString& chapter, int cap);

    // The pass itself, on an open bank connection. Not usable when the chapter column does not compare as
    // plain text, so that a hash of its texts would not be the query's test, nor made when the bank's own
    // index answers the query.
    struct Lists {
        QHash<QString, QList<qlonglong>> byChapter;
        bool usable = false;
        bool bankIndexed = false; // not made: the query finds a chapter through an index of the bank
        QString error;            // why the read gave nothing, for the log
    };
    static Lists read(Database& bank);

    // Where a failed read is reported (once); unset: nowhere.
    std::function<void(const QString&)> log;

private:
    std::future<Lists> ahead_;
    std::shared_ptr<std::atomic<bool>> stop_;
    QString bankPath_;
    std::optional<Lists> lists_;
};

} // namespace sj
