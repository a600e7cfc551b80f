#pragma once
// Stand-ins for the screen: a page whose inputs are prepared by the test and whose scripts are recorded,
// and a clock the test moves by hand.
#include "base/clock.h"
#include "base/htmlview.h"

#include <QStringList>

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

    void navigate(const QString&) override {}
    bool hasDocument() const override { return loaded; }
    void setVisible(bool) override {}
    bool isVisible() const override { return true; }
    void refresh() override {}
    void print() override {}
    void saveBack() override {}
    void runScript(const QString& code) override { scripts << code; }
    QHash<QString, sj::InputState> readInputs(const QStringList& ids) override {
        reads << ids;
        if (timesOut) throw sj::PageReadTimeout();
        QHash<QString, sj::InputState> out;
        out.reserve(ids.size());
        for (const QString& id : ids) {
            if (inputs.contains(id))
                out.insert(id, inputs.value(id));
            else if (allExist)
                out.insert(id, sj::InputState{true, false, {}});
        }
        return out;
    }
    QUrl url() const override { return {}; }
    QString bodyText() override { return {}; }

    QString allScripts() const { return scripts.join(QString()); }
};

class FakeClock : public sj::Clock {
public:
    QDateTime t{QDate(2024, 3, 1), QTime(8, 0, 0)};
    QDateTime now() const override { return t; }
    void advance(int seconds) { t = t.addSecs(seconds); }
};

} // namespace sjtest
