#pragma once
// How many CPUs this process may keep busy: the CPUs of its affinity mask (taskset,
// a container's cpuset), fewer when its control group's CPU quota grants less time
// than that. The machine's own count says nothing about either.
#include <string>
#include <string_view>

// The smaller of the two below, at least 1.
int AllowedCpuCount();

// The CPUs in the calling thread's affinity mask (which threads it starts inherit);
// 0 when the mask cannot be read.
int AffinityCpuCount();

// The CPUs the quotas of the process's control group and of every group above it
// allow (cgroup v2 cpu.max, else cgroup v1 cpu.cfs_quota_us), the smallest rounded
// up; 0 when none sets a limit. SelfCgroup is the text of /proc/self/cgroup, Root
// where the cgroup file systems are mounted.
int CgroupCpuLimit(std::string_view SelfCgroup, const std::string &Root);
int CgroupCpuLimit();

// The CPUs one quota grants: a cgroup v2 cpu.max line ("QUOTA PERIOD" or "max
// PERIOD"), or a cgroup v1 quota and period in microseconds (a quota of -1: none);
// the quota over the period rounded up, 0 for no limit or values that do not parse.
int CpusOfCpuMax(std::string_view Line);
int CpusOfCfsQuota(long long Quota, long long Period);
