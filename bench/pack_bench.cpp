// SPDX-License-Identifier: GPL-3.0-or-later
// Packing throughput against plain zlib on the same bytes.
//
// The content is a page as a bank carries it: an HTML page of Chinese question text in GBK (about 3 MiB)
// with two picture-like files (noisy gradients, about 1 MiB together). Figures, each "<figure>/ours" and
// "<figure>/baseline":
//   pack_throughput    saveallfile of the page into a packed file   vs  zlib compress2 (default level)
//   unpack_throughput  getallfile of that packed file into a folder  vs  zlib uncompress
//   item_pack_throughput, item_unpack_throughput: the same bytes as compressed items in memory
//                      (compressSource / inflateSource, no files), against the same baselines
// Throughput counts the page's source bytes for both sides. The page figures include reading and writing
// the files, which the in-memory baselines do not do.
#include "base/gbk.h"
#include "store/packing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

using namespace sj::pack;

// Deterministic pseudo-random numbers (a plain LCG, so every run packs the same bytes).
struct Lcg {
    quint32 x;
    quint32 next() { return x = x * 1664525u + 1013904223u; }
};

QByteArray pageText(qsizetype size) {
    static const char16_t* words[] = {u"下列", u"关于", u"细胞", u"的",   u"叙述", u"正确", u"的是", u"函数",
                                      u"方程", u"已知", u"求证", u"选项", u"答案", u"解析", u"因为", u"所以",
                                      u"实验", u"结果", u"如图", u"所示", u"浓度", u"温度", u"速率", u"变化"};
    const int wordCount = int(sizeof words / sizeof *words);
    Lcg rng{42};
    QString html = QStringLiteral("<html><head><meta charset=gb2312><link href=lzmain.css></head><body>\n");
    QByteArray out;
    int question = 1;
    while (out.size() < size) {
        QString p = QStringLiteral("<p class=tm><b>%1.</b> ").arg(question++);
        const int len = 20 + int(rng.next() >> 27);
        for (int i = 0; i < len; ++i)
            p += QString::fromUtf16(words[(rng.next() >> 16) % wordCount]);
        p += QStringLiteral("（  ）</p>\n<p>A. %1 B. %2 C. %3 D. %4</p>\n<img src=page.files/p%5.gif>\n")
                 .arg(rng.next() % 1000)
                 .arg(rng.next() % 1000)
                 .arg(rng.next() % 1000)
                 .arg(rng.next() % 1000)
                 .arg(question % 2);
        out += sj::gbk::encode(p);
    }
    out.truncate(size);
    return sj::gbk::encode(html) + out;
}

// Gradients with noise, like uncompressed picture data: compresses poorly.
QByteArray pictureBytes(qsizetype size, quint32 seed) {
    QByteArray out(size, '\0');
    Lcg rng{seed};
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(((i % 640) / 3 + (i / 640) / 2 + int((rng.next() >> 24) & 0x1F)) & 0xFF);
    return out;
}

struct Page {
    QTemporaryDir dir;
    QString main;
    QString packed;
    QByteArray all; // every source byte, in one buffer for the baseline
    QByteArray allCompressed;

    Page() {
        main = dir.filePath("src/page.htm");
        QDir().mkpath(dir.filePath("src/page.files"));
        const QByteArray files[][2] = {{"src/page.htm", pageText(3 * 1024 * 1024)},
                                       {"src/page.files/p0.gif", pictureBytes(600 * 1024, 1)},
                                       {"src/page.files/p1.gif", pictureBytes(400 * 1024, 2)}};
        for (const auto& f : files) {
            QFile out(dir.filePath(QString::fromLatin1(f[0])));
            if (!out.open(QIODevice::WriteOnly) || out.write(f[1]) != f[1].size())
                throw std::runtime_error("cannot write the page");
            all += f[1];
        }
        packed = dir.filePath("page-1");
        QFile::remove(packed);
        saveallfile(packed, main, dir.filePath("src/page.files"));
        uLongf len = compressBound(uLong(all.size()));
        allCompressed.resize(qsizetype(len));
        compress2(reinterpret_cast<Bytef*>(allCompressed.data()), &len,
                  reinterpret_cast<const Bytef*>(all.constData()), uLong(all.size()), Z_DEFAULT_COMPRESSION);
        allCompressed.resize(qsizetype(len));
    }
};

Page& page() {
    static Page p;
    return p;
}

void packOurs(benchmark::State& state) {
    Page& p = page();
    const QString target = p.dir.filePath("bench-1");
    for (auto _ : state) {
        QFile::remove(target);
        benchmark::DoNotOptimize(saveallfile(target, p.main, p.dir.filePath("src/page.files")));
    }
    state.SetBytesProcessed(state.iterations() * p.all.size());
}

void packBaseline(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state) {
        uLongf len = compressBound(uLong(p.all.size()));
        QByteArray out(qsizetype(len), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                  reinterpret_cast<const Bytef*>(p.all.constData()), uLong(p.all.size()),
                  Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * p.all.size());
}

void unpackOurs(benchmark::State& state) {
    Page& p = page();
    const QString base = p.dir.filePath("work");
    for (auto _ : state) {
        const QString main = getallfile(base, p.packed);
        if (main.isEmpty()) state.SkipWithError("unpacking failed");
    }
    state.SetBytesProcessed(state.iterations() * p.all.size());
}

void unpackBaseline(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state) {
        uLongf len = uLongf(p.all.size());
        QByteArray out(p.all.size(), Qt::Uninitialized);
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                       reinterpret_cast<const Bytef*>(p.allCompressed.constData()),
                       uLong(p.allCompressed.size())) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * p.all.size());
}

void itemPackOurs(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(compressSource(p.all).size());
    state.SetBytesProcessed(state.iterations() * p.all.size());
}

void itemUnpackOurs(benchmark::State& state) {
    Page& p = page();
    static const QByteArray packed = compressSource(p.all);
    for (auto _ : state)
        benchmark::DoNotOptimize(inflateSource(packed).size());
    state.SetBytesProcessed(state.iterations() * p.all.size());
}

BENCHMARK(packOurs)->Name("pack_throughput/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(packBaseline)->Name("pack_throughput/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(unpackOurs)->Name("unpack_throughput/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(unpackBaseline)->Name("unpack_throughput/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(itemPackOurs)->Name("item_pack_throughput/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(packBaseline)->Name("item_pack_throughput/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(itemUnpackOurs)->Name("item_unpack_throughput/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(unpackBaseline)
    ->Name("item_unpack_throughput/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
