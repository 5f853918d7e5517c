// Process services: sleeping (through a replaceable hook so that retry
// tests need no clock), the one retry helper, the program's directory, the
// stand-in for the Windows directory and UTF-8 literals in CP1250.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "platform/rtl/ansistring.h"

// Suspends the thread for ms milliseconds, or calls the installed hook.
void SleepMs(int ms);
// Installs a replacement for SleepMs (an empty function restores sleeping);
// returns the previous hook.
std::function<void(int)> SetSleepHook(std::function<void(int)> hook);

// Calls attempt up to `attempts` times (at least once) with a pause of
// pauseMs between two calls (attempts - 1 pauses at most); true as soon as
// one call succeeds. With a sleep hook installed each pause is one call of
// the hook and nothing else, so tests count attempts and pauses without a
// clock. Without one, attempt is also tried every millisecond or so during
// each pause (at random moments), so that a waiter gets what a busy holder
// lets go; the time given up after stays attempts - 1 times pauseMs.
bool RetryWithPause(const std::function<bool()>& attempt, int attempts = 100, int pauseMs = 50);

// Taking turns at a lock that other processes want as well. A process that
// lets a lock go and asks for it again at once has it back before a waiter
// (pausing between tries, or blocked in the system) ever finds it free, and
// makes nearly every change while the other waits. A turn remembers when
// this process last let the lock go and when it last met another holder.
// Asked for the lock again within the grace time of its release, while
// another holder was met lately, RetryWithPause first gives way: it looks,
// without taking, until another process holds the lock or the grace time
// has passed, and only then tries. A turn nobody takes ends the giving
// way until another holder is met again. A writer alone never meets another
// holder and never waits; waiting for the lock as such is unchanged.
class TLockTurn {
 public:
  static constexpr int kGraceMs = 100;      // longer than other programs' pause between tries
  static constexpr int kMemoryMs = 5000;    // how long a holder met counts as lately
  // Whether another process holds the lock now (never takes it).
  std::function<bool()> heldElsewhere;
  // This process let the lock go.
  void Released();
  // A try was refused: another holder was met.
  void MetHolder();
  // Before the first try: gives way as described above, when due.
  void GiveWay();
  // Turns are given only while this process holds no other lock (set by
  // the caller); a waiter holding one would only keep the other out.
  bool mayGiveWay = true;

 private:
  std::chrono::steady_clock::time_point released_{};
  std::chrono::steady_clock::time_point met_{};
  bool hasReleased_ = false;
  bool hasMet_ = false;
};

// RetryWithPause taking turns: turn (may be null) gives way before the
// first try and learns of every refused one. With a sleep hook installed
// (tests without a clock) no way is given.
bool RetryWithPause(const std::function<bool()>& attempt, int attempts, int pauseMs, TLockTurn* turn);

// One RetryWithPause call that had to wait (its first attempt failed): how
// long it took, how often attempt was called, and whether it succeeded.
struct RetryWait {
  std::chrono::microseconds waited{0};
  int calls = 0;
  bool succeeded = false;
};
// Installs a function told of every such call (benchmarks gather lock
// waits with it; an empty function removes it); returns the previous one.
std::function<void(const RetryWait&)> SetRetryObserver(std::function<void(const RetryWait&)> observer);

// Directory of the running executable, with a trailing separator (from
// /proc/self/exe). Tests may override it; an empty text restores it.
AnsiString ProgramDirectory();
void SetProgramDirectory(const AnsiString& dir);

// Where the engine looks for its alias file: $XBASE_CFG_DIR when set, else
// the program directory; with a trailing separator.
AnsiString WindowsDirectory();

// The class library's pseudo-random generator: Randomize seeds it from the
// clock, Random(n) gives 0 <= x < n (0 when n <= 0), Random() gives
// 0 <= x < 1.
void Randomize();
int Random(int n);
double Random();

// A UTF-8 literal of the source converted to CP1250.
AnsiString Cz(std::string_view utf8);

// The program's command line as given: SetProgramArguments records main()'s
// arguments (converted to CP1250 here, the one boundary); ParamStr(0) is
// the path the program was started by, ParamStr(1 .. ParamCount()) the
// parameters, and an index out of range gives an empty text.
void SetProgramArguments(int argc, const char* const* argv);
int ParamCount();
AnsiString ParamStr(int index);

// Ends the process with exitCode after the finalisation list (the exit
// handlers the engine and the application registered) has run.
[[noreturn]] void Halt(int exitCode = 0);
