/*
 * Runs a child program to its end or its time limit and packs exit code and output into a TRun.
 */
#include "ProcessKit.h"

#include <QProcess>

namespace testkit {
TRun RunProgram(const QString &Program, const QStringList &Args, const QProcessEnvironment &Env,
                int TimeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(Env);
    p.start(Program, Args);
    TRun r;
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill();
        // Gives the killed child time to end; Code stays -1.
        p.waitForFinished(5000);
        return r;
    }
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
} // namespace testkit
