#pragma once
// A prompter for the core's tests: records every message; questions get `answer`; file dialogs are
// cancelled.
#include "base/prompter.h"

#include <QStringList>

namespace sjtest {

class RecordingPrompter : public sj::Prompter {
public:
    explicit RecordingPrompter(bool answer = false) : answer_(answer) {}
    void message(const QString& text, const QString&) override { messages << text; }
    bool question(const QString&, const QString&) override { return answer_; }
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QStringList messages;

private:
    bool answer_;
};

} // namespace sjtest
