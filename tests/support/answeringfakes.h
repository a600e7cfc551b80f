// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the screen: a page whose inputs are prepared by the test and whose scripts are recorded,
// and a clock the test moves by hand. The page answers reads at once, or, with `holdReads`, when the
// test delivers them (answerReads), as a real page answers later.
#include "base/clock.h"
#include "base/htmlview.h"

#include <QStringList>
#include <utility>

namespace sjtest {

class FakeView : public sj::HtmlView {
public:
    bool loaded = true;
    QHash<QString, sj::InputState> inputs;
    QStringList scripts;      // every runScript call
    QList<QStringList> reads; // every readInputs call

    void check(const QString& id, bool on = true) { inputs[id] = {true, on, {}}; }
    void type(const QString& id, const QString& text) { inputs[id] = {true, false, text}; }
    // Every element asked for exists; unchecked and empty unless prepared.
    bool allExist = true;
    // The page does not answer a read in time.
    bool timesOut = false;

    // Reads asked for and not yet answered (holdReads); a navigation answers them with PageLeft.
    bool holdReads = false;
    QList<std::pair<QStringList, InputsDone>> heldReads;
    QStringList navigations; // every navigate call
    int refreshes = 0;

    void navigate(const QString& path) override {
        navigations << path;
        leavePage();
    }
    bool hasDocument() const override { return loaded; }
    void setVisible(bool) override {}
    bool isVisible() const override { return true; }
    void refresh() override {
        ++refreshes;
        leavePage();
    }
    void print() override {}
    void saveBack() override {}
    void runScript(const QString& code) override { scripts << code; }
    void readInputs(const QStringList& ids, InputsDone done) override {
        reads << ids;
        if (holdReads)
            heldReads.append({ids, std::move(done)});
        else
            done(answer(ids));
    }
    // Answers the reads held so far, with the inputs as they are now; the number answered.
    int answerReads() {
        const auto held = std::exchange(heldReads, {});
        for (const auto& [ids, done] : held)
            done(answer(ids));
        return int(held.size());
    }
    // What a read would answer now (throws on a time-out).
    QHash<QString, sj::InputState> readNow(const QStringList& ids) const { return answer(ids).get(); }
    // The page finished loading (the engine's completion).
    void finishLoad(bool ok = true) {
        if (ok) loaded = true;
        if (onLoaded) onLoaded(ok);
    }
    QUrl url() const override { return {}; }
    void readBodyText(std::function<void(const QString&)> done) override { done({}); }

    QString allScripts() const { return scripts.join(QString()); }

private:
    InputsReply answer(const QStringList& ids) const {
        InputsReply r;
        if (timesOut) {
            r.status = InputsReply::Status::TimedOut;
            return r;
        }
        r.inputs.reserve(ids.size());
        for (const QString& id : ids) {
            if (inputs.contains(id))
                r.inputs.insert(id, inputs.value(id));
            else if (allExist)
                r.inputs.insert(id, sj::InputState{true, false, {}});
        }
        return r;
    }
    void leavePage() {
        const auto held = std::exchange(heldReads, {});
        for (const auto& [ids, done] : held) {
            InputsReply r;
            r.status = InputsReply::Status::PageLeft;
            done(r);
        }
    }
};

class FakeClock : public sj::Clock {
public:
    QDateTime t{QDate(2024, 3, 1), QTime(8, 0, 0)};
    QDateTime now() const override { return t; }
    void advance(int seconds) { t = t.addSecs(seconds); }
};

} // namespace sjtest
