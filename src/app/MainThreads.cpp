// Options > Threads: how many worker threads builds, loads and previews run.
// "Automatic" (the start) is one per CPU the program may use (its affinity mask and
// its control group's quota); a number chosen is remembered in the user's settings and
// taken by the next build. A number remembered that no menu entry offers gets one.
#include "AllowedCpus.h"
#include "KestruneMain.h"
#include "WorkerThreads.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>
#include <algorithm>
#include <vector>

namespace {
const QString ThreadsKey = QStringLiteral("performance/threads");

// The counts offered: every one up to the CPUs allowed when they are few, else powers
// of two and the CPUs allowed; and the one remembered.
std::vector<int> ThreadCounts(int Allowed, int Remembered)
{
    std::vector<int> counts;
    for (int n = 1; n < Allowed; n = Allowed <= 8 ? n + 1 : 2 * n)
        counts.push_back(n);
    counts.push_back(Allowed);
    if (Remembered > 0 && std::find(counts.begin(), counts.end(), Remembered) == counts.end())
        counts.insert(std::upper_bound(counts.begin(), counts.end(), Remembered), Remembered);
    return counts;
}
} // namespace

int TForm1::RememberedThreads()
{
    bool ok = false;
    const int n = Settings()->value(ThreadsKey, 0).toInt(&ok);
    return ok && n >= 0 && n <= MaxWorkerThreads ? n : 0;
}

void TForm1::SetThreads(int Threads)
{
    SetWorkerThreads(Threads);
    Settings()->setValue(ThreadsKey, ChosenWorkerThreads());
    for (QAction *a : ThreadsMenu->actions())
        a->setChecked(a->data().toInt() == ChosenWorkerThreads());
}

void TForm1::BuildThreadsMenu(QMenu *Options)
{
    const int remembered = RememberedThreads();
    SetWorkerThreads(remembered);
    ThreadsMenu = Options->addMenu(QStringLiteral("&Threads"));
    ThreadsMenu->setToolTipsVisible(true);
    auto *group = new QActionGroup(ThreadsMenu);
    const int allowed = AllowedCpuCount();
    const auto add = [&](const QString &Text, int Threads) {
        QAction *a = ThreadsMenu->addAction(Text);
        a->setData(Threads);
        a->setCheckable(true);
        a->setChecked(Threads == remembered);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, Threads] { Guard([&] { SetThreads(Threads); }); });
        return a;
    };
    add(QStringLiteral("&Automatic (%1)").arg(allowed), 0)
        ->setToolTip(QStringLiteral("One worker thread per CPU the program may use"));
    ThreadsMenu->addSeparator();
    for (const int n : ThreadCounts(allowed, remembered))
        add(QString::number(n), n);
}
