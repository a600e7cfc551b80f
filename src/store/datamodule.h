// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data module: owns every database connection of the program and the query objects bound to them,
// and offers the helpers all other parts use to open databases, run statements and move blobs to files.
#include "store/sqlengine.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <future>
#include <optional>

namespace sj {

// Texts of the module's messages (box title kMsgTitle).
inline const QString kMsgTitle = QStringLiteral("提示");
inline const QString kDownloadPage = QStringLiteral("https://www.shijuan.example/download");
QString msgBankMissing(const QString& bankPath); // "不存在数据文件-" + path + "-请把数据文件放到正确的路径"
QString msgBankConnect(); // "数据连接错误!，请到" + page + "上下载数据连接组件安装后，再启动软件"
inline const QString kMsgCreateFailed = QStringLiteral("组卷表出错");
inline const QString kMsgCreateFailed4 = QStringLiteral("组卷表出错4");

class Tdm1 {
public:
    explicit Tdm1(const QString& workFolder = {});
    ~Tdm1();
    Tdm1(const Tdm1&) = delete;
    Tdm1& operator=(const Tdm1&) = delete;

    // ---- state
    QString bankPath;   // program folder + "data/kydata.gdb"
    QString answerPath; // current answer-database path: opened with the answer password whatever is passed
    QString statsPath;  // current statistics-database path
    bool bankMissing = false;
    // The bank opened, but its schema holds more than the builder's plain tables and indexes.
    bool bankRefused = false;

    // Work folder, with a trailing separator; created on demand by the blob operations.
    QString workFolder() const { return workFolder_; }
    void setWorkFolder(const QString& folder);

    // Where the module's user-facing messages go (message box titled kMsgTitle) and its log lines
    // (error log). Unset: messages and log lines are dropped.
    std::function<void(const QString&)> messageSink;
    std::function<void(const QString&)> logSink;

    // ---- connections and their query objects
    Database ADOConnection1; // bank
    Database ADOConnection2; // answer or working-paper database
    Database ADOConnection3; // statistics database
    Database ansiConnection; // answer database, second time, for assembly filters

    Query insertSql1{&ADOConnection1}, selectSql1{&ADOConnection1}, select2{&ADOConnection1},
        ADOtodisk{&ADOConnection1};
    Query insertSql2{&ADOConnection2}, sel2sql{&ADOConnection2}, ADOtodisk2{&ADOConnection2},
        selectSql3{&ADOConnection2};
    Query insertsql3{&ADOConnection3}, sel3sql{&ADOConnection3};
    Query ansiQuery1{&ansiConnection};

    // ---- connection operations (never throw)
    // 2: file missing; 1: connected; 0: failed (closed). share 1 opens read-only; 0 first makes the
    // file writable for its owner, then opens it read-write. A file on a read-only file system is opened
    // read-only without touching its permissions.
    int connectda1(const QString& path, const QString& password, int share);
    // Opens the bank at bankPath with the bank password: sets bankMissing and, on failure, the message
    // text (msgBankMissing or msgBankConnect) in *message. Result as connectda1.
    int openBank(int share, QString* message = nullptr);
    // Starts opening the bank at bankPath read-only on a background thread (the key derivation is the
    // slow part of opening). The next connectda1 of the same file, read-only, takes that connection
    // instead of opening again; nothing is reported before then. Nothing else may use connection 1 in
    // between. `afterOpen`, when given, runs on that thread right after the open, on the connection (not
    // open when the open failed), before anything else can take it: reads that the start-up wants before
    // the window is up. It must not throw.
    using AfterOpen = std::function<void(Database& bank)>;
    void prepareBank(AfterOpen afterOpen = {});
    bool connectda2(const QString& path, const QString& password);
    bool connectda3(const QString& path, const QString& password);
    int connectda5(const QString& path, const QString& password);
    void closeConnection1();
    void closeConnection2();
    void closeConnection3();
    void closeConnection5();

    // ---- statements (throw SqlError on failure); queries return the row count
    void exeSql(const QString& sql, const QVariantList& params = {});
    void exeSql2(const QString& sql, const QVariantList& params = {});
    void exeSql3(const QString& sql, const QVariantList& params = {});
    int selectSql(const QString& sql, const QVariantList& params = {});
    int selectSqlno(const QString& sql, const QVariantList& params = {});
    int selectSql2(const QString& sql, const QVariantList& params = {});
    int sel2Sql1(const QString& sql, const QVariantList& params = {});
    int sel2Sql1no(const QString& sql, const QVariantList& params = {});
    int selectSql3go(const QString& sql, const QVariantList& params = {});
    int sel3Sql1(const QString& sql, const QVariantList& params = {});
    int ansiQuery(const QString& sql, const QVariantList& params = {});

    // Field of the current row. Not null: kind 1 trimmed text, kind 2 text unchanged. Null (or no current
    // row): kind 1 "", kind 2 "0". An unknown field throws SqlError.
    static QString getqueryvalue(const ResultSet& query, const QString& field, int kind);

    // ---- blobs (never throw; empty path / false on any failure)
    // Bank blob -> packed page unpacked into the target's folder (the work folder when the target has
    // none); returns the unpacked main file's path.
    QString DBToDisk(const QString& sql, const QString& blobField, const QString& targetPath,
                     const QVariantList& params = {});
    // The main file of a bank blob's packed page, as DBToDisk unpacks it: in memory when the page holds its
    // main file alone; otherwise unpacked into the target's folder (companion files stay there for the page
    // to link to), read and the main file removed. Empty when there is none.
    QByteArray DBToBytes(const QString& sql, const QString& blobField, const QString& targetPath,
                         const QVariantList& params = {});
    // Connection-2 blob saved unchanged to work folder + target name + "-1"; returns that path.
    QString DBToDisk8(const QString& sql, const QString& blobField, const QString& targetPath,
                      const QVariantList& params = {});
    // Packs the file with its companion folder and stores the image in table.blobField of the row whose
    // keyField equals keyValue (a new row when none); quote "'" marks a text key, "" a numeric one.
    bool DiskToDB1(const QString& quote, const QString& table, const QString& filePath,
                   const QString& blobField, const QString& keyValue, const QString& keyField);
    bool DiskToDB2(const QString& quote, const QString& table, const QString& filePath,
                   const QString& blobField, const QString& keyValue, const QString& keyField);
    // Stores the file unchanged (bank); false when it does not exist; deletes it once stored.
    bool DiskToDB8(const QString& quote, const QString& table, const QString& filePath,
                   const QString& blobField, const QString& keyValue, const QString& keyField);

    // ---- schema
    // Makes an empty keyed database: Existed (the file is left untouched), Created, or Failed (reported
    // and logged, nothing left behind). Databases are made with their DDL, never from templates. A path
    // containing answerPath gets the answer password.
    enum class Creation { Existed, Created, Failed };
    // With keepOpen the new database stays open on connection 2, so that it is keyed once (the key of a
    // user database is derived anew at every open).
    [[nodiscard]] Creation createdb(const QString& path, const QString& password, bool keepOpen = false);
    // The making itself, on `db`, left open there; on failure (the cause in *error) the file is removed.
    static bool createKeyedFile(Database& db, const QString& path, const QString& password, QString* error);
    // Opens the database on connection 2, runs the statements in one transaction, closes connection 2.
    // False when the database cannot be opened; statement failures throw (nothing is kept).
    bool lzcreatetable(const QString& path, const QString& password, const QStringList& statements);
    // The same on connection 3, which stays open.
    bool lzcreatetable3(const QString& path, const QString& password, const QStringList& statements);
    // Empty texts need no column property in this engine: these succeed without doing anything.
    bool setzdnull(const QString& path, const QString& table, const QString& password, const QString& column);
    bool setzdnull1(const QString& path, const QString& table, const QString& password,
                    const QString& column);
    bool setzdnull3(const QString& path, const QString& table, const QString& password,
                    const QString& column);

    // The answer password when `path` is the current answer-database path, else `password`.
    QString answerPasswordFor(const QString& path, const QString& password) const;

private:
    bool storeBlob(Query& q, const QString& quote, const QString& table, const QByteArray& image,
                   const QString& blobField, const QString& keyValue, const QString& keyField);
    bool diskToDbPacked(Query& q, const QString& quote, const QString& table, const QString& filePath,
                        const QString& blobField, const QString& keyValue, const QString& keyField);
    QString blobTempFolder(const QString& targetPath) const;
    QString unpackBlob(const QByteArray& blob, const QString& targetPath);
    void report(const QString& text) const;
    void log(const QString& text) const;

    struct PreparedBank {
        Database db;
        QString error;        // empty: opened, schema checked
        bool refused = false; // opened, schema refused
    };
    static PreparedBank openBankFile(const QString& path, const QString& password, bool readOnly);

    QString workFolder_;
    QString preparedPath_;
    QString preparedPassword_;
    std::future<PreparedBank> prepared_;
};

} // namespace sj
