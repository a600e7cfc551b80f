#include "store/chapterindex.h"

#include "store/schema.h"
#include "store/sqlengine.h"

#include <sqlcipher/sqlite3.h>

namespace sj {

namespace {

// The chapter column compares as text under the binary collation: only then is a hash of its texts the
// same test as the query's "jddata=?".
bool chapterColumnIsPlainText(Database& bank) {
    const char* type = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(bank.handle(), "main", "tk", "jddata", &type, &collation, nullptr,
                                      nullptr, nullptr) != SQLITE_OK)
        return false;
    const QString declared = QString::fromUtf8(type ? type : "").toUpper();
    const bool textAffinity =
        !declared.contains(QLatin1String("INT")) &&
        (declared.contains(QLatin1String("CHAR")) || declared.contains(QLatin1String("CLOB")) ||
         declared.contains(QLatin1String("TEXT")));
    return textAffinity && collation && QByteArray(collation).compare("BINARY", Qt::CaseInsensitive) == 0;
}

const QString kPracticeQuery =
    QStringLiteral("select id from tk where glid=0 and jddata=? and id=fsdi order by stps,username,id");

// The engine's plan for a chapter's practice query looks the chapter up in an index instead of reading
// every row.
bool practiceQueryUsesAnIndex(Database& bank) {
    const ResultSet plan = bank.query(QStringLiteral("explain query plan ") + kPracticeQuery, {QString()});
    for (int r = 0; r < plan.rowCount(); ++r) {
        const QString detail = plan.valueAt(r, plan.columnCount() - 1).toString();
        // "SEARCH tk USING INDEX i (jddata=?)"; engines before 3.36 say "SEARCH TABLE tk".
        if (detail.startsWith(QLatin1String("SEARCH ")) && detail.contains(QLatin1String(" tk USING ")) &&
            detail.contains(QLatin1String("INDEX")) && detail.contains(QLatin1String("(jddata=?")))
            return true;
    }
    return false;
}

} // namespace

ChapterIndex::~ChapterIndex() {
    clear();
}

void ChapterIndex::start(const QString& bankPath, const QString& password,
                         std::shared_future<QByteArray> derivedKey) {
    clear();
    stop_ = std::make_shared<std::atomic<bool>>(false);
    bankPath_ = bankPath;
    ahead_ = std::async(
        std::launch::async, [bankPath, password, derivedKey = std::move(derivedKey), stop = stop_] {
            Database bank;
            OpenOptions options;
            options.bankFile = true;
            options.readOnly = true;
            try {
                if (derivedKey.valid()) options.derivedKey = derivedKey.get();
            } catch (const std::future_error&) {
                // the derivation did not end: the password derives the key here
            }
            Lists failed;
            if (!bank.open(bankPath, password, options)) {
                failed.error = bank.lastError();
                return failed;
            }
            // Nothing is read from a bank whose schema is not the builder's.
            failed.error = schema::checkBankSchema(bank);
            if (!failed.error.isEmpty()) return failed;
            // A read no longer wanted ends at the engine's next look at the flag.
            sqlite3_progress_handler(
                bank.handle(), 1000,
                [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }, stop.get());
            return read(bank);
        });
}

void ChapterIndex::clear() {
    if (stop_) *stop_ = true;
    if (ahead_.valid()) ahead_.wait();
    stop_.reset();
    bankPath_.clear();
    ahead_ = {};
    lists_.reset();
}

ChapterIndex::Lists ChapterIndex::read(Database& bank) {
    Lists out;
    try {
        if (practiceQueryUsesAnIndex(bank)) {
            out.bankIndexed = true;
            return out;
        }
        if (!chapterColumnIsPlainText(bank)) {
            out.error = QStringLiteral("the chapter column does not compare as plain text");
            return out;
        }
        ResultSet rs = bank.query(
            QStringLiteral("select id,jddata from tk where glid=0 and id=fsdi order by stps,username,id"));
        out.byChapter.reserve(rs.rowCount() / 4 + 1);
        for (rs.first(); !rs.eof(); rs.next()) {
            const QVariant chapter = rs.value(1);
            if (chapter.isNull()) continue; // "jddata=?" never holds for a NULL
            // A blob or number kept in the text column compares by the engine's rules, not as text; a text
            // that is not valid UTF-8 would not come back the same.
            if (chapter.typeId() != QMetaType::QString ||
                chapter.toString().contains(QChar::ReplacementCharacter)) {
                out.error = QStringLiteral("a chapter key is not text");
                out.byChapter.clear();
                return out;
            }
            out.byChapter[chapter.toString()] << rs.asInt(QStringLiteral("id"));
        }
        out.usable = true;
    } catch (const std::exception& e) {
        out.byChapter.clear();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

std::optional<QList<qlonglong>> ChapterIndex::practiceIds(const QString& bankPath, const QString& chapter,
                                                          int cap) {
    if (bankPath != bankPath_) return std::nullopt;
    if (!lists_) {
        if (!ahead_.valid()) return std::nullopt;
        lists_ = ahead_.get();
        if (!lists_->usable && !lists_->bankIndexed && log)
            log(QStringLiteral("chapter index: ") + lists_->error);
    }
    if (!lists_->usable) return std::nullopt;
    const auto it = lists_->byChapter.constFind(chapter);
    if (it == lists_->byChapter.cend()) return QList<qlonglong>{}; // a chapter of no practice questions
    return cap > 0 && it->size() > cap ? it->first(cap) : *it;
}

} // namespace sj
