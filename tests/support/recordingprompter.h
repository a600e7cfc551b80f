// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The prompter of every test program: records what would have been shown and answers questions and file
// dialogs from lists given in advance.
#include "base/prompter.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace sjtest {

class RecordingPrompter : public sj::Prompter {
public:
    explicit RecordingPrompter(bool otherwise = false) : otherwise(otherwise) {}

    QStringList messages;        // every message() text
    QStringList questions;       // every question() text
    QStringList shown;           // both, in the order they were shown
    QList<bool> answers;         // answers of the next questions, first first
    bool otherwise;              // the answer once `answers` is used up
    QStringList files;           // answers of the next file dialogs; cancelled once used up
    QStringList fileStarts;      // where each file dialog started: the open dialog's folder, the save
                                 // dialog's proposed path
    QList<bool> actions;         // answers of the next offers (true: the extra button); then false
    QList<sj::FontChoice> fonts; // answers of the next font dialogs; cancelled once used up
    QList<quint32> colors;       // answers of the next colour dialogs; cancelled once used up
    // Runs while a question is open, before it is answered: what the event loop would do meanwhile.
    std::function<void(const QString& question)> whileAsking;
    // Runs while a file dialog is open, before it is answered (a clock that runs out meanwhile).
    std::function<void(const QString& caption)> whileChoosingFile;

    void clear() {
        messages.clear();
        questions.clear();
        shown.clear();
        fileStarts.clear();
    }

    void message(const QString& text, const QString& = sj::kPromptTitle) override {
        messages << text;
        shown << text;
    }
    bool question(const QString& text, const QString& = sj::kPromptTitle) override {
        questions << text;
        shown << text;
        // A copy runs: the hook may clear itself.
        if (const auto hook = whileAsking) hook(text);
        return answers.isEmpty() ? otherwise : answers.takeFirst();
    }
    QString openFile(const QString& caption, const QString&, const QString& folder) override {
        fileStarts << folder;
        return nextFile(caption);
    }
    QString saveFile(const QString& caption, const QString&, const QString& suggested) override {
        fileStarts << suggested;
        return nextFile(caption);
    }
    bool offer(const QString& text, const QString&, const QString& = sj::kPromptTitle) override {
        messages << text;
        shown << text;
        return actions.isEmpty() ? false : actions.takeFirst();
    }
    bool chooseFont(sj::FontChoice& font) override {
        if (fonts.isEmpty()) return false;
        font = fonts.takeFirst();
        return true;
    }
    bool chooseColor(quint32& color) override {
        if (colors.isEmpty()) return false;
        color = colors.takeFirst();
        return true;
    }

private:
    QString nextFile(const QString& caption) {
        if (const auto hook = whileChoosingFile) hook(caption);
        return files.isEmpty() ? QString() : files.takeFirst();
    }
};

} // namespace sjtest
