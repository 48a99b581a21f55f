#pragma once
// What a test program answers for its run, shared by every main.
#include <QByteArray>
#include <QDeadlineTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <utility>

// What each thread of the run waits for now (a condition, a tool, a process),
// for a run ended at its time limit to say; and when waits end.
namespace RunNote {

// A wait that has come this close to the run's time limit gives up, so that
// its test fails saying what it waited for before the run is ended.
inline constexpr std::chrono::seconds kGiveUpBeforeTheLimit{10};

inline std::optional<std::chrono::steady_clock::time_point>& runLimit() {
    static std::optional<std::chrono::steady_clock::time_point> limit;
    return limit;
}

// When a wait with no limit of its own gives up: shortly before the run's
// time limit (LUMISK_TEST_TIME_LIMIT, below ctest's time-out), or never when
// the run has none.
inline QDeadlineTimer waitsEnd() {
    if (!runLimit())
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(*runLimit() - kGiveUpBeforeTheLimit);
}

// The same in ms, as Qt's waits take it: -1 for never.
inline int msUntilWaitsEnd() {
    const QDeadlineTimer end = waitsEnd();
    return end.isForever() ? -1 : int(end.remainingTime());
}

struct Note {
    std::mutex lock;
    std::map<std::thread::id, std::string> waitingFor;
    // Kept here rather than asked of gtest, whose lock a stuck case may hold.
    std::string currentCase;
};

inline Note& note() {
    static Note held;
    return held;
}

// Notes the wait for as long as it lasts; a wait within it is noted in turn.
class Waiting {
public:
    explicit Waiting(std::string what,
                     std::source_location where = std::source_location::current()) {
        what += " (" + std::string(where.file_name()) + ':' + std::to_string(where.line()) + ')';
        const std::lock_guard hold(note().lock);
        _before = std::exchange(note().waitingFor[std::this_thread::get_id()], std::move(what));
    }
    ~Waiting() {
        const std::lock_guard hold(note().lock);
        if (_before.empty())
            note().waitingFor.erase(std::this_thread::get_id());
        else
            note().waitingFor[std::this_thread::get_id()] = std::move(_before);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    std::string _before;
};

// The case running now, as the run's watch tells it.
class NoteCurrentCase : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::lock_guard hold(note().lock);
        note().currentCase = std::string(test.test_suite_name()) + '.' + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::lock_guard hold(note().lock);
        note().currentCase.clear();
    }
};

inline std::string currentCase() {
    const std::lock_guard hold(note().lock);
    return note().currentCase;
}

// What the threads wait for, one a line.
inline std::string waits() {
    const std::lock_guard hold(note().lock);
    std::string said;
    for (const auto& [thread, what] : note().waitingFor)
        said += "  waiting for " + what + '\n';
    return said;
}

} // namespace RunNote

// A run told the skip code (ctest shows it as skipped) answers it when one case
// at least skipped and none failed, so that a skipped case never counts as
// passed; a failure always answers failure.
inline int answerForRun(int result) {
    const QByteArray skipCode = qgetenv("LUMISK_TEST_SKIP_CODE");
    if (result == 0 && !skipCode.isEmpty() &&
        ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return skipCode.toInt();
    return result;
}

// A run still going after LUMISK_TEST_TIME_LIMIT seconds (set a little below
// ctest's time-out, which kills without a word) says which case it is in and
// what it waits for, writes where each of its threads stands, through gdb when
// there is one, and aborts: a hang seen once on a busy machine is read from
// the log instead of guessed at. The watch lasts to the process's very end,
// its static objects' destruction included.
inline void limitRunTime() {
    const int seconds = qEnvironmentVariableIntValue("LUMISK_TEST_TIME_LIMIT");
    if (seconds <= 0)
        return;
    RunNote::runLimit() = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunNote::NoteCurrentCase);
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::string where = RunNote::currentCase();
        if (!where.empty())
            where.insert(0, " in ");
        std::fprintf(stderr, "\nThe run is still going after %d s%s,\n%sits threads stand here:\n",
                     seconds, where.c_str(), RunNote::waits().c_str());
        std::fflush(stderr);
        // gdb, a child of this process, may look at its parent.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        // Never asking the network for symbols.
        const std::string command = "gdb -batch -nx -iex 'set debuginfod enabled off' -p " +
                                    std::to_string(getpid()) +
                                    " -ex 'thread apply all bt' 1>&2 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "(gdb could not show them)\n");
        std::abort();
    }).detach();
}
