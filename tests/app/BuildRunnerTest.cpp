// The worker that runs the window's builds and loads, on its own: a real thread, a
// real event loop, jobs that report, fail, get cancelled and outlive their runner.
#include "BuildRunner.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "BuildRunnerTest";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::string What(std::exception_ptr Failure)
{
    if (!Failure)
        return "none";
    try {
        std::rethrow_exception(Failure);
    } catch (const EOperationCancelled &) {
        return "cancelled";
    } catch (const std::exception &e) {
        return e.what();
    }
}

// A gate a job waits at until the test opens it.
struct TGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    void Wait()
    {
        std::unique_lock<std::mutex> hold(Lock);
        Changed.wait(hold, [this] { return Open; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(Lock);
        Open = true;
        Changed.notify_all();
    }
};

class BuildRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        App();
        Runner = std::make_unique<TBuildRunner>(&Receiver);
        Runner->OnProgress = [this](int P) { Log.push_back("p" + std::to_string(P)); };
        Runner->OnStatus = [this](const std::string &M, int P) { Log.push_back(M + std::to_string(P)); };
        Runner->OnCaption = [this](const std::string &C) { Log.push_back("c:" + C); };
    }
    // Starts Job; Finished records the outcome in Outcome.
    bool Start(TBuildRunner::TJob Job)
    {
        Outcome.clear();
        return Runner->Start(std::move(Job), [this](std::exception_ptr F) {
            EXPECT_FALSE(Runner->Running()); // free again before Finished runs
            Outcome = What(F);
        });
    }
    bool WaitFinished()
    {
        return QTest::qWaitFor([this] { return !Outcome.empty(); }, 10000);
    }

    QObject Receiver;
    std::unique_ptr<TBuildRunner> Runner;
    std::vector<std::string> Log;
    std::string Outcome;
};

TEST_F(BuildRunnerTest, ReportsArriveInOrderAndFinishedLast)
{
    std::vector<std::string> expected{"c:Building"};
    for (int p = 0; p < 200; ++p)
        expected.push_back("p" + std::to_string(p % 100));
    expected.push_back("Done100");
    for (int round = 0; round < 2; ++round) { // and a second job on the same runner
        SCOPED_TRACE(round);
        Log.clear();
        ASSERT_TRUE(Start([](const TBuildReport &R) {
            R.Caption("Building");
            for (int p = 0; p < 200; ++p)
                R.Progress(p % 100);
            R.Status(nullptr, "Done", 100);
        }));
        EXPECT_TRUE(Runner->Running());
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(Outcome, "none");
        EXPECT_EQ(Log, expected);
        EXPECT_FALSE(Runner->Running());
    }
}

TEST_F(BuildRunnerTest, AStartWhileAJobRunsIsRefused)
{
    TGate gate;
    ASSERT_TRUE(Start([&gate](const TBuildReport &) { gate.Wait(); }));
    bool secondRan = false;
    EXPECT_FALSE(Runner->Start([&secondRan](const TBuildReport &) { secondRan = true; }, {}));
    gate.Release();
    ASSERT_TRUE(WaitFinished());
    EXPECT_FALSE(secondRan);
}

TEST_F(BuildRunnerTest, CancelAndFailureReachFinished)
{
    ASSERT_TRUE(Start([](const TBuildReport &R) {
        while (!R.Cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw EOperationCancelled();
    }));
    QTest::qWait(20);
    Runner->Cancel();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(Outcome, "cancelled");
    // The next job starts with no cancel left over, and its failure arrives as thrown.
    ASSERT_TRUE(Start([](const TBuildReport &R) {
        if (R.Cancelled())
            throw EOperationCancelled();
        throw std::runtime_error("Out of cheese");
    }));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(Outcome, "Out of cheese");
}

TEST_F(BuildRunnerTest, AThreadThatCannotStartEndsTheJobWithTheFailure)
{
    const TBuildRunner::TLauncher usual = Runner->Launch;
    Runner->Launch = [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    bool ran = false;
    ASSERT_TRUE(Start([&ran](const TBuildReport &) { ran = true; }));
    ASSERT_TRUE(WaitFinished());
    EXPECT_NE(Outcome, "none");
    EXPECT_FALSE(ran);
    EXPECT_FALSE(Runner->Running());
    // Not busy for good: the next start runs.
    Runner->Launch = usual;
    ASSERT_TRUE(Start([&ran](const TBuildReport &) { ran = true; }));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(Outcome, "none");
    EXPECT_TRUE(ran);
}

TEST_F(BuildRunnerTest, NothingOfAnAbandonedJobArrives)
{
    // The first job reports after it was abandoned; the second job's reports alone
    // reach the callbacks, and the first job's Finished never comes.
    TGate gate;
    std::atomic<bool> sawCancel{false}, firstEnded{false};
    int firstFinished = 0;
    ASSERT_TRUE(Runner->Start(
        [&](const TBuildReport &R) {
            R.Progress(1); // queued, not yet delivered when the job is abandoned
            gate.Wait();
            sawCancel = R.Cancelled();
            R.Progress(2);
            R.Caption("late");
            firstEnded = true;
        },
        [&](std::exception_ptr) { ++firstFinished; }));
    Runner->Abandon(50);
    EXPECT_FALSE(Runner->Running());
    ASSERT_TRUE(Start([](const TBuildReport &R) { R.Progress(7); }));
    gate.Release();
    ASSERT_TRUE(WaitFinished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstEnded.load(); }, 10000));
    QTest::qWait(20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(Log, std::vector<std::string>{"p7"});
    EXPECT_EQ(firstFinished, 0);
}

TEST_F(BuildRunnerTest, DestroyingTheRunnerDuringAJobStopsIt)
{
    for (const bool jobListens : {true, false}) {
        SCOPED_TRACE(jobListens ? "job stops on cancel" : "job outlives the runner");
        Log.clear();
        TGate gate;
        std::atomic<bool> ended{false};
        std::atomic<int> reports{0};
        int finished = 0;
        auto calls = std::make_shared<int>(0);
        Runner = std::make_unique<TBuildRunner>(&Receiver);
        Runner->OnProgress = [calls](int) { ++*calls; };
        ASSERT_TRUE(Runner->Start(
            [&, jobListens](const TBuildReport &R) {
                // Reports pile up in the event queue: nobody handles events meanwhile.
                while (!R.Cancelled()) {
                    R.Progress(++reports % 100);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                if (!jobListens)
                    gate.Wait();
                R.Progress(100);
                ended = true;
            },
            [&finished](std::exception_ptr) { ++finished; }));
        // No events handled here: every report so far is still queued.
        for (int ms = 0; reports <= 20 && ms < 10000; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(reports, 20);
        if (!jobListens)
            Runner->Abandon(50); // the job does not stop in time: it is left running
        const auto before = std::chrono::steady_clock::now();
        Runner.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_EQ(ended.load(), jobListens); // a job that listens has stopped already
        gate.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 10000));
        QTest::qWait(20);
        QCoreApplication::processEvents();
        EXPECT_EQ(*calls, 0);
        EXPECT_EQ(finished, 0);
    }
}
} // namespace
