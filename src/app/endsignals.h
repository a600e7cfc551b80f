// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's requests to end the program (SIGTERM at log-out or shut-down, SIGINT, SIGHUP) turned into a
// signal of the event loop, so that the program ends the way closing its window does. The handler only
// writes the signal's number into a pipe (async-signal-safe); a socket notifier reads it in the loop.
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace sj {

class EndSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object at a time. Each handler is reset to the default as it fires, so a
    // second request while the first is being handled ends the program at once.
    explicit EndSignals(QObject* parent = nullptr);
    // Puts the default actions back.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // False when the pipe or a handler could not be set up (the cause is logged); the default actions stay.
    bool installed() const { return installed_; }

signals:
    // A request arrived: SIGTERM, SIGINT or SIGHUP.
    void endRequested(int signalNumber);

private:
    void readPending();

    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace sj
