// The one save every file goes through: what it keeps of the file it replaces, what
// it refuses, and that it succeeds only where writing the file in place would (tried
// as root and, in a child process, as an ordinary user).
#include "AtomicSave.h"
#include "StreamIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

std::string Contents(const std::string &Path)
{
    std::ifstream f(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Put(const std::string &Path, const std::string &Text, mode_t Mode, uid_t Owner = 0, gid_t Group = 0)
{
    std::ofstream(Path, std::ios::binary) << Text;
    ::chmod(Path.c_str(), Mode);
    if (::geteuid() == 0) {
        EXPECT_EQ(::lchown(Path.c_str(), Owner, Group), 0);
    }
}

// The error of saving Text as Path, or "" when it succeeds.
std::string SaveError(const std::string &Path, const std::string &Text)
{
    try {
        SaveFileAtomically(Path, Text.data(), Text.size());
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}

// The names in Dir, sorted (temporaries included).
std::vector<std::string> Names(const std::string &Dir)
{
    std::vector<std::string> n;
    for (const auto &e : fs::directory_iterator(Dir))
        n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

// A folder every user may enter (the test's own temporary folder may not be).
class AtomicSave : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kestrune-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        ::chmod(Dir.c_str(), 0755);
    }
    void TearDown() override
    {
        for (const auto &e : fs::recursive_directory_iterator(Dir))
            if (!e.is_symlink())
                ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
        fs::remove_all(Dir);
    }
    std::string Dir;
};

TEST_F(AtomicSave, KeepsLinksModeAndOwnerAndRefusesWriteProtectedFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "gives files to other users: needs root";
    const uid_t nobody = 65534;
    fs::create_directory(Dir + "/real");
    Put(Dir + "/real/owned.x", "old", 0640, nobody, nobody);
    fs::create_symlink("real/owned.x", Dir + "/link.x");
    Put(Dir + "/locked.x", "the old file", 0444);
    Put(Dir + "/setuid.x", "old", 04755);
    fs::create_symlink("locked.x", Dir + "/link-to-locked.x");
    fs::create_symlink("loop-b.x", Dir + "/loop-a.x");
    fs::create_symlink("loop-a.x", Dir + "/loop-b.x");
    struct TCase {
        const char *Name, *File, *Message, *Holds; // Holds: the file the data go to
    } cases[] = {
        {"a link: the file it names gets the data", "/link.x", "", "/real/owned.x"},
        {"a file of another user", "/real/owned.x", "", "/real/owned.x"},
        {"a file with the set-user-id bit", "/setuid.x", "", "/setuid.x"},
        {"a write-protected file", "/locked.x",
         "Cannot create file \"DIR/locked.x\". The file is write-protected", "/locked.x"},
        {"a link to a write-protected file", "/link-to-locked.x",
         "Cannot create file \"DIR/link-to-locked.x\". The file is write-protected", "/locked.x"},
        {"links in a loop", "/loop-a.x",
         "Cannot create file \"DIR/loop-a.x\". Too many levels of symbolic links", ""},
        {"a name with control bytes", "/\x1b[2J\r\n/a.x",
         "Cannot create file \"DIR/\\x1B[2J\\r\\n/a.x\". No such file or directory", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string holder = Dir + c.Holds;
        struct stat before {};
        if (*c.Holds) {
            ASSERT_EQ(::stat(holder.c_str(), &before), 0);
        }
        const std::string old = *c.Holds ? Contents(holder) : "";
        std::string message = c.Message;
        if (!message.empty())
            message.replace(message.find("DIR"), 3, Dir);
        EXPECT_EQ(SaveError(Dir + c.File, "new data"), message);
        if (*c.Holds) {
            struct stat after {};
            ASSERT_EQ(::stat(holder.c_str(), &after), 0);
            EXPECT_EQ(Contents(holder), message.empty() ? "new data" : old);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
    }
    EXPECT_TRUE(fs::is_symlink(Dir + "/link.x"));
    EXPECT_TRUE(fs::is_symlink(Dir + "/link-to-locked.x"));
    // No temporary is left anywhere.
    EXPECT_EQ(Names(Dir), (std::vector<std::string>{"link-to-locked.x", "link.x", "locked.x", "loop-a.x",
                                                    "loop-b.x", "real", "setuid.x"}));
    EXPECT_EQ(Names(Dir + "/real"), std::vector<std::string>{"owned.x"});
}

// Run as an ordinary user, a save succeeds exactly where writing the file in place
// would, and a file it may write but not replace keeps its owner.
TEST_F(AtomicSave, AnOrdinaryUserSavesOnlyWhereAWriteInPlaceWould)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    const uid_t user = 65534;
    const gid_t group = 65534;
    fs::create_directory(Dir + "/open");
    fs::create_directory(Dir + "/closed");
    ::chmod((Dir + "/open").c_str(), 0777);
    ::chmod((Dir + "/closed").c_str(), 0755);
    Put(Dir + "/open/roots.x", "root's", 0644);
    Put(Dir + "/open/shared.x", "shared", 0664, 0, group);
    Put(Dir + "/closed/mine.x", "mine", 0644, user, group);
    Put(Dir + "/closed/roots.x", "root's", 0644);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit status: one bit per case that went wrong.
        int wrong = 0;
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(255);
        const std::pair<const char *, bool> cases[] = {
            {"/open/roots.x", false},  // another user's file, not writable
            {"/open/shared.x", true},  // another user's file the group may write
            {"/open/new.x", true},     // a new file in a writable folder
            {"/closed/new.x", false},  // a new file in a folder of another user
            {"/closed/mine.x", true},  // an own file in a folder of another user
            {"/closed/roots.x", false} // neither the file nor the folder writable
        };
        for (std::size_t i = 0; i < std::size(cases); ++i)
            if (SaveError(Dir + cases[i].first, "new").empty() != cases[i].second)
                wrong |= 1 << i;
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "cases that went wrong (bit per case): " << WEXITSTATUS(status);

    EXPECT_EQ(Contents(Dir + "/open/roots.x"), "root's");
    EXPECT_EQ(Contents(Dir + "/closed/roots.x"), "root's");
    EXPECT_EQ(Contents(Dir + "/open/shared.x"), "new");
    EXPECT_EQ(Contents(Dir + "/closed/mine.x"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((Dir + "/open/shared.x").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u); // written in place: still root's
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    ASSERT_EQ(::stat((Dir + "/open/new.x").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(Names(Dir + "/open"), (std::vector<std::string>{"new.x", "roots.x", "shared.x"}));
    EXPECT_EQ(Names(Dir + "/closed"), (std::vector<std::string>{"mine.x", "roots.x"}));
}

TEST_F(AtomicSave, TemporariesOfSavesInProgressCanBeRemovedAtOnce)
{
    Put(Dir + "/old.avi", "old movie", 0644);
    TAtomicSave a(Dir + "/old.avi"), b(Dir + "/new.x");
    a.Write("partial", 7);
    EXPECT_NE(a.WritePath(), Dir + "/old.avi");
    EXPECT_EQ(Names(Dir).size(), 3u);
    // What a signal handler does before the program ends.
    RemoveSaveTemporaries();
    EXPECT_EQ(Names(Dir), std::vector<std::string>{"old.avi"});
    EXPECT_EQ(Contents(Dir + "/old.avi"), "old movie");
    // A save committed after its temporary went fails and leaves the old file.
    EXPECT_THROW(a.Commit(), std::runtime_error);
    EXPECT_EQ(Contents(Dir + "/old.avi"), "old movie");

    // Saves committed normally leave nothing in the table to remove.
    TAtomicSave c(Dir + "/old.avi");
    c.Write("new movie", 9);
    c.Commit();
    RemoveSaveTemporaries();
    EXPECT_EQ(Contents(Dir + "/old.avi"), "new movie");
}

TEST_F(AtomicSave, ChecksFindWhatTheSaveWouldMeetWithoutMakingAnything)
{
    Put(Dir + "/old.x", "old", 0644);
    fs::create_symlink("old.x", Dir + "/link.x");
    fs::create_symlink("/dev/null", Dir + "/null.x");
    const TSaveTarget link = CheckSaveTarget(Dir + "/link.x");
    EXPECT_EQ(link.Path, Dir + "/old.x");
    EXPECT_TRUE(link.Exists);
    EXPECT_FALSE(link.InPlace);
    const TSaveTarget device = CheckSaveTarget(Dir + "/null.x");
    EXPECT_EQ(device.Path, "/dev/null");
    EXPECT_TRUE(device.InPlace);
    EXPECT_FALSE(CheckSaveTarget(Dir + "/new.x").Exists);
    EXPECT_THROW(CheckSaveTarget(Dir), ESaveError);
    EXPECT_THROW(CheckSaveTarget(""), ESaveError);
    EXPECT_EQ(Names(Dir), (std::vector<std::string>{"link.x", "null.x", "old.x"}));
    // A device is written in place and stays a device.
    EXPECT_EQ(SaveError(Dir + "/null.x", "data"), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A pipe that nothing reads is refused at once instead of holding the save for ever.
    ASSERT_EQ(::mkfifo((Dir + "/pipe.x").c_str(), 0644), 0);
    EXPECT_EQ(SaveError(Dir + "/pipe.x", "data").rfind("Cannot create file", 0), 0u);
    EXPECT_TRUE(fs::is_fifo(Dir + "/pipe.x"));
}
} // namespace
