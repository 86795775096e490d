#include "platform/ipc.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/process.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

const std::string kHelpers = std::string(::quarrin_test_paths::BuildDir()) + "/test-helpers";

// A suffix no other test run uses at the same time.
std::string UniqueId() {
    static std::atomic<int> n{0};
    return std::to_string(getpid()) + "0" + std::to_string(++n);
}

// One line from a child's stdout, waited for at most 10 s.
std::string ReadLine(int fd) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n == 1 && c == '\n') return line;
        if (n == 1) line += c;
        if (n == 0) break;
    }
    return line;
}

// The object under any creator's pid.
bool SystemNameExists(const char* kind, const std::string& name) {
    const std::string prefix = "quarrin." + std::to_string(getuid()) + ".";
    const std::string tail = std::string(".") + kind + "." + name;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

// Kills a holder and waits until it is dead but not reaped: its pid stays
// taken, so no program starting beside the test takes its objects for a
// killed run's and removes them before the test looks.
void KillLeavingZombie(Process& p) {
    p.Kill(SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(p.pid()), &info, WEXITED | WNOWAIT), 0);
}

}  // namespace

TEST(Ipc, NamesTakeDecimalSuffixes) {
    EXPECT_EQ(MakeObjectName("ZEP_VQ_MUTEX", 1234), "ZEP_VQ_MUTEX1234");
    EXPECT_EQ(MakeObjectName("EVENT_ZEP_VQ_START", 0), "EVENT_ZEP_VQ_START0");
    EXPECT_EQ(MakeObjectName("X", 18446744073709551615ull), "X18446744073709551615");
    unsigned long other = 0;
    std::thread([&] { other = CurrentThreadId(); }).join();
    EXPECT_EQ(CurrentThreadId(), static_cast<unsigned long>(getpid()));  // the main thread
    EXPECT_NE(other, CurrentThreadId());
}

TEST(Ipc, ManualAndAutoResetEvents) {
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual" : "auto");
        const std::string name = "QUARRIN_TEST_EVENT" + UniqueId();
        NamedEvent ev = NamedEvent::Create(name, manual);
        NamedEvent other = NamedEvent::Open(name);
        EXPECT_FALSE(ev.Wait(0ms));
        other.Set();
        EXPECT_TRUE(ev.Wait(0ms));
        EXPECT_EQ(ev.Wait(0ms), manual);  // an auto-reset event lets one wait through
        other.Set();
        ev.Reset();
        EXPECT_FALSE(other.Wait(10ms));
        EXPECT_TRUE(NamedEvent::Create(name + "s", manual, true).Wait(0ms));
    }
}

TEST(Ipc, SetWakesAWaitingThread) {
    NamedEvent ev = NamedEvent::Create("QUARRIN_TEST_WAKE" + UniqueId(), false);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(300ms)) ++through;
        });
    std::this_thread::sleep_for(20ms);
    ev.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(through.load(), 1);
}

TEST(Ipc, WaitAnyConsumesOnlyTheOneItReports) {
    const std::string id = UniqueId();
    NamedEvent a = NamedEvent::Create("QUARRIN_TEST_A" + id, false);
    NamedEvent b = NamedEvent::Create("QUARRIN_TEST_B" + id, false);
    NamedEvent c = NamedEvent::Create("QUARRIN_TEST_C" + id, true);
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b, &c}, 5ms), -1);
    b.Set();
    c.Set();
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b, &c}, 1s), 1);
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b, &c}, 1s), 2);
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b, &c}, 1s), 2);  // manual: still set
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        a.Set();
    });
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b}, 2s), 0);
    setter.join();
}

TEST(Ipc, MissingObjectsAreErrors) {
    const std::string name = "QUARRIN_TEST_MISSING" + UniqueId();
    EXPECT_THROW(NamedEvent::Open(name), IpcError);
    EXPECT_THROW(NamedMutex::Open(name), IpcError);
    EXPECT_THROW(SharedMemory::Open(name), IpcError);
    EXPECT_THROW(SharedMemory::Create(name, 0), IpcError);
}

TEST(Ipc, MutexIsRecursiveAndExcludesOtherThreads) {
    NamedMutex m = NamedMutex::Create("QUARRIN_TEST_MUTEX" + UniqueId());
    ASSERT_EQ(m.Lock(0ms), NamedMutex::Acquired);
    ASSERT_EQ(m.Lock(0ms), NamedMutex::Acquired);
    NamedMutex::LockResult other = NamedMutex::Acquired;
    std::thread([&] { other = NamedMutex::Open(m.name()).Lock(20ms); }).join();
    EXPECT_EQ(other, NamedMutex::TimedOut);
    m.Unlock();
    m.Unlock();
    std::thread([&] {
        NamedMutex o = NamedMutex::Open(m.name());
        other = o.Lock(1s);
        o.Unlock();
    }).join();
    EXPECT_EQ(other, NamedMutex::Acquired);
}

// The request and answer each travel in chunks through their own block.
TEST(Ipc, OneMegabyteBackAndForthThroughSharedMemory) {
    const std::string id = UniqueId();
    const size_t kBlock = 0x10000;
    auto req = SharedMemory::Create(MakeObjectName("ZEP_VQ_SHARE_MEMORY_ZEP_VQ", std::stoull(id)), kBlock);
    auto ans = SharedMemory::Create(MakeObjectName("ZEP_VQ_SHARE_MEMORY_VQ_ZEP", std::stoull(id)), kBlock);
    ASSERT_EQ(req.size(), kBlock);
    auto start = NamedEvent::Create("EVENT_ZEP_VQ_START" + id, true);
    auto finish = NamedEvent::Create("EVENT_ZEP_VQ_FINISH" + id, true);
    auto answer = NamedEvent::Create("EVENT_VQ_ZEP_START" + id, true);
    auto done = NamedEvent::Create("EVENT_VQ_ZEP_FINISH" + id, true);

    std::string data(1 << 20, '\0');
    std::mt19937 rng(37);
    for (char& c : data) c = static_cast<char>(rng());

    ProcessOptions o;
    o.out = Output::ToDiscard();
    o.timeLimit = 30s;
    Process peer = Process::Start({kHelpers + "/ipc_peer", "echo", id}, o);

    std::string back;
    const size_t kChunk = kBlock - 4 - 1000;  // chunks that do not divide the data evenly
    for (size_t off = 0; off < data.size(); off += kChunk) {
        uint32_t len = static_cast<uint32_t>(std::min(kChunk, data.size() - off));
        std::memcpy(req.data(), &len, 4);
        std::memcpy(static_cast<char*>(req.data()) + 4, data.data() + off, len);
        start.Set();
        ASSERT_TRUE(answer.Wait(10s)) << "no answer for the chunk at " << off;
        answer.Reset();
        uint32_t got;
        std::memcpy(&got, ans.data(), 4);
        ASSERT_EQ(got, len);
        back.append(static_cast<const char*>(ans.data()) + 4, got);
    }
    finish.Set();
    EXPECT_TRUE(done.Wait(10s));
    ProcessResult r = peer.Communicate();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(back == data);
}

TEST(Ipc, LeftoversOfAKilledRunDoNotBlockTheNextOne) {
    const std::string id = UniqueId();
    Process holder = Process::Start({kHelpers + "/ipc_peer", "hold", id});
    ASSERT_EQ(ReadLine(holder.outFd()), "ready");
    KillLeavingZombie(holder);
    ASSERT_TRUE(SystemNameExists("mx", "ZEP_VQ_MUTEX" + id));  // left locked by the dead run

    {
        auto ev = NamedEvent::Create("EVENT_ZEP_VQ_START" + id, true);
        auto mx = NamedMutex::Create("ZEP_VQ_MUTEX" + id);
        auto shm = SharedMemory::Create("ZEP_VQ_SHARE_MEMORY_ZEP_VQ" + id, 8192);
        EXPECT_FALSE(ev.Wait(0ms));  // not the dead run's set state
        EXPECT_EQ(mx.Lock(0ms), NamedMutex::Acquired);
        mx.Unlock();
        ASSERT_EQ(shm.size(), 8192u);
        EXPECT_EQ(static_cast<unsigned char*>(shm.data())[0], 0);
    }
    holder.Communicate();
    // The creators took their names with them.
    EXPECT_FALSE(SystemNameExists("ev", "EVENT_ZEP_VQ_START" + id));
    EXPECT_FALSE(SystemNameExists("mx", "ZEP_VQ_MUTEX" + id));
    EXPECT_FALSE(SystemNameExists("shm", "ZEP_VQ_SHARE_MEMORY_ZEP_VQ" + id));
}

// What a killed run left is removed at the next start; a live run's
// objects stay, and so do other users' and other programs' names.
TEST(Ipc, ObjectsOfKilledRunsAreRemovedAtStart) {
    const std::string dead = UniqueId(), live = UniqueId();
    Process killed = Process::Start({kHelpers + "/ipc_peer", "hold", dead});
    Process running = Process::Start({kHelpers + "/ipc_peer", "hold", live});
    ASSERT_EQ(ReadLine(killed.outFd()), "ready");
    ASSERT_EQ(ReadLine(running.outFd()), "ready");
    auto base = [](const std::string& kind) {
        return kind == "ev" ? "EVENT_ZEP_VQ_START" : kind == "mx" ? "ZEP_VQ_MUTEX" : "ZEP_VQ_SHARE_MEMORY_ZEP_VQ";
    };
    // Looked at while the holder lives: once it is dead, any program
    // starting meanwhile (other tests run quarrin and vq) removes them too,
    // so what is left is checked, not the count this call removed.
    for (const char* kind : {"ev", "mx", "shm"}) ASSERT_TRUE(SystemNameExists(kind, base(kind) + dead)) << kind;
    killed.Kill(SIGKILL);
    killed.Communicate();
    const std::string foreign = "/dev/shm/quarrin." + std::to_string(getuid()) + ".notapid.shm.X" + dead;
    { std::ofstream(foreign) << "x"; }

    RemoveOrphanedObjects();
    for (const char* kind : {"ev", "mx", "shm"}) {
        EXPECT_FALSE(SystemNameExists(kind, base(kind) + dead)) << kind;
        EXPECT_TRUE(SystemNameExists(kind, base(kind) + live)) << kind;
    }
    EXPECT_TRUE(std::filesystem::exists(foreign));
    std::filesystem::remove(foreign);
    // The live run's objects still open and work.
    auto mx = NamedMutex::Open("ZEP_VQ_MUTEX" + live);
    EXPECT_EQ(mx.Lock(0ms), NamedMutex::TimedOut);  // the holder has it
    running.Kill(SIGKILL);
    running.Communicate();
    EXPECT_EQ(mx.Lock(5s), NamedMutex::Abandoned);
    mx.Unlock();
    RemoveOrphanedObjects();
    int gone = 0;  // the holder's; ours is only opened
    for (const char* kind : {"ev", "mx", "shm"}) gone += !SystemNameExists(kind, base(kind) + live);
    EXPECT_GE(gone, 2);
}

// Opens in a row find each object under its own creator, whichever creator
// the open before found.
TEST(Ipc, OpensInTurnFindEachObjectUnderItsOwnCreator) {
    const std::string a = UniqueId(), b = UniqueId();
    Process holderA = Process::Start({kHelpers + "/ipc_peer", "hold", a});
    Process holderB = Process::Start({kHelpers + "/ipc_peer", "hold", b});
    ASSERT_EQ(ReadLine(holderA.outFd()), "ready");
    ASSERT_EQ(ReadLine(holderB.outFd()), "ready");
    auto mxA = NamedMutex::Open("ZEP_VQ_MUTEX" + a);
    auto mxB = NamedMutex::Open("ZEP_VQ_MUTEX" + b);
    auto shmA = SharedMemory::Open("ZEP_VQ_SHARE_MEMORY_ZEP_VQ" + a);
    EXPECT_THROW(NamedEvent::Open("EVENT_ZEP_VQ_NEXT" + a), IpcError);  // its creator lives, the object never was
    auto evB = NamedEvent::Open("EVENT_ZEP_VQ_START" + b);
    EXPECT_TRUE(evB.Wait(0ms));  // created set
    EXPECT_EQ(static_cast<unsigned char*>(shmA.data())[0], 0xAB);
    holderA.Kill(SIGKILL);
    holderA.Communicate();
    EXPECT_EQ(mxA.Lock(5s), NamedMutex::Abandoned);
    mxA.Unlock();
    EXPECT_EQ(mxB.Lock(0ms), NamedMutex::TimedOut);  // the live holder's
    holderB.Kill(SIGKILL);
    holderB.Communicate();
    EXPECT_EQ(mxB.Lock(5s), NamedMutex::Abandoned);
    mxB.Unlock();
    RemoveOrphanedObjects();
}

TEST(Ipc, MutexOfADeadOwnerIsAbandonedNotBlocked) {
    const std::string id = UniqueId();
    NamedMutex mx = NamedMutex::Create("ZEP_VQ_MUTEX" + id);
    ProcessResult r = RunProcess({kHelpers + "/ipc_peer", "lockdie", id});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(mx.Lock(5s), NamedMutex::Abandoned);
    mx.Unlock();
    EXPECT_EQ(mx.Lock(0ms), NamedMutex::Acquired);
    mx.Unlock();
}

TEST(Ipc, WatchedChildEndsWithItsParent) {
    // Orphans come to us, so the test can see how the child ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Process parent = Process::Start({kHelpers + "/watch_parent", "parent"});
    pid_t child = 0;
    bool watching = false;
    for (int i = 0; i < 2; ++i) {  // both lines, in either order
        std::string line = ReadLine(parent.outFd());
        if (line.rfind("child ", 0) == 0) child = static_cast<pid_t>(std::atoi(line.c_str() + 6));
        watching = watching || line == "watching";
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(watching);
    parent.Kill(SIGKILL);
    parent.Communicate();
    int status = 0;
    pid_t got = 0;
    for (int i = 0; i < 1000 && got == 0; ++i) {
        got = waitpid(child, &status, WNOHANG);
        if (got == 0) std::this_thread::sleep_for(10ms);
    }
    if (got == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(got, child) << "the child outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << std::hex << status;
}

TEST(Ipc, WatchNoticesAParentAlreadyGone) {
    // Its recorded parent is not the one it has: it was handed on already.
    ProcessResult r = RunProcess({kHelpers + "/watch_parent", "child", "1"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 2);
}

TEST(Ipc, WaitAnyAlsoWakesWhenAChildEnds) {
    const std::string id = UniqueId();
    auto a = NamedEvent::Create("EVENT_VQ_ZEP_NEXT" + id, true);
    auto b = NamedEvent::Create("EVENT_VQ_ZEP_START" + id, true);
    Process child = Process::Start({kHelpers + "/proc_child", "sleep"});
    ASSERT_GE(child.exitFd(), 0);
    const pid_t pid = child.pid();
    std::thread killer([pid] {
        std::this_thread::sleep_for(200ms);
        kill(pid, SIGKILL);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b}, 5000ms, child.exitFd()), 2);
    killer.join();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 4000ms);  // woken by the death, not by the 5 s timeout
    // A set event is still reported before the end.
    b.Set();
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b}, 0ms, child.exitFd()), 1);
    b.Reset();
    EXPECT_EQ(NamedEvent::WaitAny({&a}, 0ms, child.exitFd()), 1);
    child.Wait(0ms);
    EXPECT_EQ(child.exitFd(), -1);  // reaped: nothing to wait on any more
    EXPECT_EQ(NamedEvent::WaitAny({&a, &b}, 50ms, child.exitFd()), -1);
}

TEST(Ipc, InstanceGuardAdmitsOneHolderAtATime) {
    const std::string name = "__VQ_MUTEX__" + UniqueId();
    auto first = InstanceGuard::TryAcquire(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceGuard::TryAcquire(name));
    // One that opened the file before the holder let go meets a file no
    // longer named: it must not take that as the guard.
    const std::string path = RuntimeFolder() + "/" + name + ".lock";
    const int early = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(early, 0);
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(path));  // no file left per name
    EXPECT_EQ(::flock(early, LOCK_EX | LOCK_NB), 0);  // the old file's lock is free...
    auto second = InstanceGuard::TryAcquire(name);  // ...and guards nothing
    ASSERT_TRUE(second);
    EXPECT_FALSE(InstanceGuard::TryAcquire(name));
    ::close(early);
    EXPECT_FALSE(InstanceGuard::TryAcquire(name));
    second.reset();
    EXPECT_TRUE(InstanceGuard::TryAcquire(name));
    struct stat st;
    ASSERT_EQ(::stat(RuntimeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each try opens the file on its own, so threads race as processes do: one
// that opened the name's file just before its holder removed it must not
// hold beside one that made the name anew.
TEST(Ipc, InstanceGuardStaysOneHolderWhileHoldersComeAndGo) {
    const std::string name = "__VQ_MUTEX__" + UniqueId();
    std::atomic<int> holders{0}, overlaps{0}, taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 4000; ++i) {
                auto guard = InstanceGuard::TryAcquire(name);
                if (!guard) continue;
                ++taken;
                if (holders.fetch_add(1) != 0) ++overlaps;
                for (int k = 0; k < 20; ++k) std::this_thread::yield();  // held a while
                holders.fetch_sub(1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(RuntimeFolder() + "/" + name + ".lock"));
}

TEST(Ipc, ThreadIdsAreCheckedAgainstTheirProcess) {
    EXPECT_TRUE(IsThreadOf(static_cast<long>(CurrentThreadId()), getpid()));
    EXPECT_FALSE(IsThreadOf(static_cast<long>(CurrentThreadId()), getppid()));
    long ended = 0;
    std::thread([&] { ended = static_cast<long>(CurrentThreadId()); }).join();
    EXPECT_FALSE(IsThreadOf(ended, getpid()));
    EXPECT_FALSE(IsThreadOf(0, getpid()));
    EXPECT_FALSE(IsThreadOf(-5, getpid()));
}
