// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/endsignals.h"

#include "base/errorlog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sj {

namespace {

// The same three signals are installed by the constructor and put back to default by
// restoreDefaults().
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; -1 while no EndSignals object exists.
int gReadEnd = -1;
// Read inside the handler, hence volatile sig_atomic_t; -1 makes the handler do nothing.
volatile sig_atomic_t gWriteEnd = -1;

extern "C" void onEndSignal(int signalNumber) {
    // write() may change errno, and the interrupted code may be reading it.
    const int saved = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        // The signal number is sent as one byte; readPending emits it back.
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request; nothing more to say.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void restoreDefaults() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    // A second object only logs; its notifier_ stays null, so its destructor touches nothing.
    if (gReadEnd >= 0) {
        saveerror(QStringLiteral("end signals: already installed"));
        return;
    }
    int fds[2];
    // Non-blocking, so the handler's write never blocks and readPending can drain the pipe until
    // empty. Close-on-exec keeps both ends out of started programs.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        saveerror(QStringLiteral("end signals: pipe: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    gReadEnd = fds[0];
    gWriteEnd = fds[1];
    notifier_ = std::make_unique<QSocketNotifier>(gReadEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndSignals::readPending);

    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted; SA_RESETHAND puts the default action
    // back as the handler fires.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int s : kSignals) {
        if (::sigaction(s, &action, nullptr) != 0) {
            saveerror(QStringLiteral("end signals: sigaction %1: ").arg(s) +
                      QString::fromLocal8Bit(std::strerror(errno)));
            // All three signals go back to default; the pipe and notifier remain until
            // destruction, but installed() stays false.
            restoreDefaults();
            return;
        }
    }
    installed_ = true;
}

EndSignals::~EndSignals() {
    if (!notifier_) return;
    // Handlers are removed and the write end is set to -1 before the pipe closes, so a late signal
    // never writes to a closed descriptor.
    restoreDefaults();
    notifier_.reset();
    const int writeEnd = gWriteEnd;
    gWriteEnd = -1;
    ::close(writeEnd);
    ::close(gReadEnd);
    gReadEnd = -1;
}

void EndSignals::readPending() {
    // Requests that came together are one request.
    unsigned char bytes[16];
    int first = 0;
    ssize_t n;
    // Reads until the non-blocking pipe is empty and keeps only the first number: SIGTERM then
    // SIGINT emit endRequested(SIGTERM) once.
    while ((n = ::read(gReadEnd, bytes, sizeof bytes)) > 0)
        if (first == 0) first = bytes[0];
    if (first != 0) emit endRequested(first);
}

} // namespace sj
