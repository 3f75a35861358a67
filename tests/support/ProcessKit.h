#pragma once
// Runs one of our programs (or a peer) as a child process, the way a user would, and
// collects what it said.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testkit {
struct TRun {
    int Code = -1; // the exit status; -1: did not finish in time, -2: crashed
    QString Out, Err;
};

// Program with Args under Env; waits at most TimeoutMs.
TRun RunProgram(const QString &Program, const QStringList &Args,
                const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment(),
                int TimeoutMs = 120000);
} // namespace testkit
