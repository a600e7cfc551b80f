// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small databases made directly with the schema and the engine adapter, for the store tests.
#include "store/datamodule.h"
#include "store/schema.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace sjtest {

// A bank file with every bank table; `fill` may add rows.
inline void makeBank(const QString& path, const QString& password,
                     const std::function<void(sj::Database&)>& fill = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sj::Database db;
    sj::OpenOptions o;
    o.bankFile = true;
    o.create = true;
    ASSERT_TRUE(db.open(path, password, o)) << db.lastError().toStdString();
    for (const QString& ddl : sj::schema::bankDdl())
        db.exec(ddl);
    if (fill) fill(db);
}

inline void makePlainDb(const QString& path, const QString& password, const QStringList& statements) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sj::Database db;
    sj::OpenOptions o;
    o.create = true;
    ASSERT_TRUE(db.open(path, password, o)) << db.lastError().toStdString();
    for (const QString& s : statements)
        db.exec(s);
}

// A temporary folder with a work folder and a data module whose bank path points into it.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        work = tmp.filePath("work/");
        QDir().mkpath(work);
        dm.setWorkFolder(work);
        dm.bankPath = tmp.filePath("data/kydata.gdb");
        dm.messageSink = [this](const QString& m) { messages << m; };
        dm.logSink = [this](const QString& m) { logs << m; };
    }
    QString path(const QString& name) const { return tmp.filePath(name); }
    QStringList workFiles() const { return QDir(work).entryList(QDir::Files | QDir::NoDotAndDotDot); }
    const sj::Secrets& secrets() const { return sj::Secrets::get(); }

    QTemporaryDir tmp;
    QString work;
    sj::Tdm1 dm;
    QStringList messages;
    QStringList logs;
};

} // namespace sjtest
