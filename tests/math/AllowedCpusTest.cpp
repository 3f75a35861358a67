#include "AllowedCpus.h"
#include "TestKit.h"
#include "WorkerPool.h"
#include "WorkerThreads.h"

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {
namespace fs = std::filesystem;

TEST(AllowedCpus, QuotasGiveTheirCpusRoundedUp)
{
    const struct {
        const char *Line;
        int Cpus;
    } lines[] = {{"max 100000", 0},
                 {"200000 100000", 2},
                 {"150000 100000", 2},
                 {"100000 100000\n", 1},
                 {"1000 100000", 1},
                 {"max", 0},
                 {"", 0},
                 {"abc 100000", 0},
                 {"-1 100000", 0},
                 {"100000 0", 0},
                 {"100000 100000 1", 0},
                 {"99999999999999999999 1", 0}};
    for (const auto &l : lines)
        EXPECT_EQ(CpusOfCpuMax(l.Line), l.Cpus) << '"' << l.Line << '"';
    EXPECT_EQ(CpusOfCfsQuota(-1, 100000), 0);
    EXPECT_EQ(CpusOfCfsQuota(250000, 100000), 3);
    EXPECT_EQ(CpusOfCfsQuota(100000, 100000), 1);
}

// A folder tree laid out as the kernel mounts the control groups.
class CgroupTree : public ::testing::Test {
  protected:
    void Put(const std::string &File, const std::string &Text)
    {
        fs::create_directories(fs::path(Root + "/" + File).parent_path());
        std::ofstream(Root + "/" + File) << Text << '\n';
    }
    std::string Root = testkit::TempDir() + "/cgroup";
};

TEST_F(CgroupTree, TheTightestQuotaOnThePathWins)
{
    // cgroup v2: a group may not exceed the groups above it.
    Put("a/cpu.max", "150000 100000");
    Put("a/b/cpu.max", "max 100000");
    Put("a/b/c/cpu.max", "300000 100000");
    EXPECT_EQ(CgroupCpuLimit("0::/a/b/c\n", Root), 2);
    EXPECT_EQ(CgroupCpuLimit("0::/a/b/c/\n", Root), 2);
    // No quota anywhere on the path; a path the namespace hides starts at the root.
    EXPECT_EQ(CgroupCpuLimit("0::/\n", Root), 0);
    Put("cpu.max", "400000 100000");
    EXPECT_EQ(CgroupCpuLimit("0::/hidden/group\n", Root), 4);
    // cgroup v1: the cpu controller's quota and period, beside other controllers.
    Put("cpu,cpuacct/cpu.cfs_quota_us", "-1");
    Put("cpu,cpuacct/cpu.cfs_period_us", "100000");
    Put("cpu,cpuacct/x/cpu.cfs_quota_us", "250000");
    Put("cpu,cpuacct/x/cpu.cfs_period_us", "100000");
    EXPECT_EQ(CgroupCpuLimit("4:memory:/x\n3:cpu,cpuacct:/x\n", Root + "/v1"), 0);
    EXPECT_EQ(CgroupCpuLimit("4:memory:/y\n3:cpu,cpuacct:/x\n", Root), 3);
    EXPECT_EQ(CgroupCpuLimit("3:cpu,cpuacct:/x\n0::/a/b/c\n", Root), 2);
    // Lines that are no cgroup lines are passed over.
    EXPECT_EQ(CgroupCpuLimit("garbage\n::\n7\n", Root), 4);
}

// A thread whose affinity allows fewer CPUs sees that many, and so do the pools it
// makes (threads inherit their maker's mask).
TEST(AllowedCpus, TheAffinityMaskCountsNotTheMachine)
{
    const int all = AffinityCpuCount();
    ASSERT_GE(all, 1);
    EXPECT_LE(AllowedCpuCount(), all);
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine))
            cpus.push_back(c);
    for (const std::size_t keep : {std::size_t(1), std::size_t(2)}) {
        if (keep > cpus.size())
            continue;
        SCOPED_TRACE(keep);
        int seen = 0, threads = 0, pool = 0;
        std::thread([&] {
            cpu_set_t few;
            CPU_ZERO(&few);
            for (std::size_t i = 0; i < keep; ++i)
                CPU_SET(cpus[i], &few);
            if (sched_setaffinity(0, sizeof few, &few) != 0)
                return;
            seen = AffinityCpuCount();
            threads = WorkerThreads();
            pool = TWorkerPool().Size();
        }).join();
        EXPECT_EQ(seen, int(keep));
        EXPECT_EQ(threads, std::min(int(keep), AllowedCpuCount()));
        EXPECT_EQ(pool, threads);
    }
}

TEST(WorkerThreads, AChoiceWinsUntilItIsTakenBack)
{
    const int automatic = WorkerThreads();
    EXPECT_EQ(automatic, AllowedCpuCount());
    for (const int n : {1, 3, 40}) {
        SetWorkerThreads(n);
        EXPECT_EQ(WorkerThreads(), n);
        EXPECT_EQ(ChosenWorkerThreads(), n);
        EXPECT_EQ(TWorkerPool().Size(), n);
        EXPECT_EQ(TWorkerPool(2).Size(), 2); // a pool told its size keeps it
    }
    SetWorkerThreads(MaxWorkerThreads + 5);
    EXPECT_EQ(WorkerThreads(), MaxWorkerThreads);
    SetWorkerThreads(-2);
    EXPECT_EQ(ChosenWorkerThreads(), 0);
    SetWorkerThreads(0);
    EXPECT_EQ(WorkerThreads(), automatic);
}
} // namespace
