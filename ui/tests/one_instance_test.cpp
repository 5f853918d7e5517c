// The single-instance guard across processes, with the probe program: the
// first start receives, later ones hand over and end; crashed, stopped and
// racing starts; and the late decision at the component's load.
#include "ui/window_addons/one_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/forms.h"
#include "testing/error_message.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Returns two lowercase hex digits per byte, high half first; for example "p0" gives "7030". The
// expected log lines are compared in this form, so bytes above 0x7F compare exactly.
std::string HexOf(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Iterating as unsigned char keeps c >> 4 and c & 15 in 0..15 for bytes of 0x80 and above, so
  // they index digits safely.
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Each Probes owns a temporary directory holding a private runtime directory and one log file. All
// probes started through one Probes share that guard scope and append to the same log. Children
// not yet reaped by Wait are cleaned up in the destructor.
class Probes {
 public:
  Probes() : runtime_(dir_.Path() + "run") {
    // Mode 0700 restricts the runtime directory to the current user, as runtime directories are
    // expected to be.
    mkdir(runtime_.c_str(), 0700);
    log_ = dir_.Path() + "log";
  }
  ~Probes() {
    // Any probe still unreaped, including one a test left stopped, is resumed, killed and reaped
    // here, so no child outlives the test.
    for (pid_t pid : running_) {
      kill(pid, SIGCONT);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Starts the probe (program: its path) with extra environment settings.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& program = ONE_INSTANCE_PROBE) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      // The prefix tests (rfind at 0) drop the inherited runtime directory, any probe settings and
      // both display variables. The probe then sees only the values added below, plus a DISPLAY
      // passed by the case.
      if (s.rfind("XDG_RUNTIME_DIR=", 0) == 0 || s.rfind("PROBE_", 0) == 0 || s.rfind("DISPLAY=", 0) == 0 ||
          s.rfind("WAYLAND_DISPLAY=", 0) == 0)
        continue;
      envs.push_back(s);
    }
    envs.push_back("XDG_RUNTIME_DIR=" + runtime_);
    envs.push_back("PROBE_LOG=" + log_);
    // Setting the offscreen Qt platform lets the probes build their forms without a display
    // server.
    envs.push_back("QT_QPA_PLATFORM=offscreen");
    // The caller's settings are appended last. DISPLAY was stripped above, so a case's DISPLAY is
    // the only one the probe gets.
    for (const std::string& e : env) envs.push_back(e);
    // argv[0] is the program path. The const_casts only adapt to posix_spawn's char* const[]
    // parameters, and the strings outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp points into envs, so envs must not be resized until posix_spawn returns.
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    // The pid is recorded so the destructor reaps it if no Wait does.
    running_.push_back(pid);
    return pid;
  }

  // The exit status, or -1 when still running after the timeout.
  int Wait(pid_t pid, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // The reaped pid is removed so the destructor never signals a pid that may since have been
        // reused.
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(10ms);
    }
  }

  // Rereads the whole log on every call, so each count sees all lines the probes have appended so
  // far.
  std::vector<std::string> Lines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  bool WaitForLine(const std::string& prefix, int count = 1, std::chrono::milliseconds timeout = 10s) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (Count(prefix) < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  std::string Last(const std::string& prefix) const {
    std::string found;
    for (const std::string& l : Lines())
      if (l.rfind(prefix, 0) == 0) found = l;
    return found;
  }
  const std::string& Runtime() const { return runtime_; }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string runtime_;
  std::string log_;
  std::vector<pid_t> running_;
};

TEST(OneInstanceMultiprocess, LaterStartsHandOverTheirParameters) {
  Probes p;
  // The first probe starts minimised, which lets the final check see that handing over restores
  // it.
  p.Start({}, {"PROBE_MINIMISED=1"});
  ASSERT_TRUE(p.WaitForLine("ready"));
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // Twelve parameters go out, but the expected line lists only the first ten, in hex.
  std::vector<std::string> twelve;
  std::string ten = "got 10";
  for (int i = 0; i < 12; ++i) {
    twelve.push_back("p" + std::to_string(i));
    if (i < 10) ten += " " + HexOf("p" + std::to_string(i));
  }
  std::string r350;
  // The single parameter is 350 copies of a two-byte UTF-8 character. The receiver is expected to
  // get one parameter of 300 bytes, each \xF8, so both a length cut and a conversion happen on the
  // way. The Ω case shows that a character without a mapping arrives as "?".
  for (int i = 0; i < 350; ++i) r350 += "ř";
  const Case cases[] = {
      {{}, "got 0"},
      {twelve, ten},
      {{r350}, "got 1 " + HexOf(std::string(300, '\xF8'))},
      {{"Ω", " a \"b\" 'c' "}, "got 2 " + HexOf("?") + " " + HexOf(" a \"b\" 'c' ")},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto started = std::chrono::steady_clock::now();
    pid_t second = p.Start(c.args);
    // Each later start must hand over and exit with 0 within two seconds, not linger.
    EXPECT_EQ(p.Wait(second, 5s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // After the nth case, at least n "got" lines must exist, and the last one belongs to this
    // case.
    ASSERT_TRUE(p.WaitForLine("got", ++n));
    EXPECT_EQ(p.Last("got"), c.expected);
  }
  EXPECT_EQ(p.Last("state"), "state normal") << "the first copy is restored";
  // One "handed-over" line is expected per later start, so four for the four cases.
  EXPECT_EQ(p.Count("handed-over"), 4);
}

TEST(OneInstanceMultiprocess, WithoutShowingOnlyTheEventFires) {
  Probes p;
  // With PROBE_NO_SHOW the receiver stays minimised after a handover.
  p.Start({}, {"PROBE_MINIMISED=1", "PROBE_NO_SHOW=1"});
  ASSERT_TRUE(p.WaitForLine("ready"));
  EXPECT_EQ(p.Wait(p.Start({"x"}), 5s), 0);
  ASSERT_TRUE(p.WaitForLine("state"));
  EXPECT_EQ(p.Last("state"), "state minimised");
}

TEST(OneInstanceMultiprocess, AnotherFileNameOrDisplayIsAnotherCopy) {
  // One copy per user, program file and display: a start on another
  // display runs there, another screen of the same display hands over.
  struct Case {
    const char* name;
    std::vector<std::string> firstEnv, secondEnv;
    bool otherProgram;
    bool bothRun;
  };
  const Case cases[] = {
      {"another file name", {}, {}, true, true},
      {"another display", {"DISPLAY=:7"}, {"DISPLAY=:8"}, false, true},
      {"another screen", {"DISPLAY=:7"}, {"DISPLAY=:7.1"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probes p;
    const std::string copy = p.Dir().Path() + "probe_copy";
    if (c.otherProgram) std::filesystem::copy_file(ONE_INSTANCE_PROBE, copy);
    p.Start({}, c.firstEnv);
    ASSERT_TRUE(p.WaitForLine("receiver"));
    // The copied program starts with no parameters. The same program starts with "x", so a
    // handover shows up as a "got" line.
    pid_t other = c.otherProgram ? p.Start({}, c.secondEnv, copy) : p.Start({"x"}, c.secondEnv);
    if (c.bothRun) {
      ASSERT_TRUE(p.WaitForLine("receiver", 2));
      // After 500 ms the second process is still running (-1), so it became a receiver of its own.
      EXPECT_EQ(p.Wait(other, 500ms), -1) << "both run";
    } else {
      EXPECT_EQ(p.Wait(other, 5s), 0);
      EXPECT_TRUE(p.WaitForLine("got"));
    }
  }
}

TEST(OneInstanceMultiprocess, CrashedAndStoppedReceivers) {
  Probes p;
  pid_t first = p.Start({});
  ASSERT_TRUE(p.WaitForLine("ready"));
  // SIGKILL gives the probe no chance to remove its socket file, so the stale file stays behind.
  kill(first, SIGKILL);
  p.Wait(first, 5s);
  struct stat st{};
  EXPECT_EQ(stat((p.Runtime() + "/one_instance_probe.sock").c_str(), &st), 0) << "the socket file stays";
  pid_t second = p.Start({});
  // A second "receiver" line shows that the next start took the name over despite the leftover
  // socket file.
  ASSERT_TRUE(p.WaitForLine("receiver", 2));
  ASSERT_TRUE(p.WaitForLine("ready", 2));
  EXPECT_EQ(p.Wait(p.Start({"a"}), 5s), 0);
  ASSERT_TRUE(p.WaitForLine("got"));
  // A stopped receiver: the next start takes the name over after its wait.
  kill(second, SIGSTOP);
  // The stopped second probe cannot answer. The third probe, started with PROBE_ACK_MS=500, ends
  // up as receiver, and the handover of "b" reaches it.
  pid_t third = p.Start({}, {"PROBE_ACK_MS=500"});
  ASSERT_TRUE(p.WaitForLine("receiver", 3));
  ASSERT_TRUE(p.WaitForLine("ready", 3));
  EXPECT_EQ(p.Wait(p.Start({"b"}), 5s), 0);
  ASSERT_TRUE(p.WaitForLine("got", 2));
  kill(second, SIGCONT);
  // Once resumed, the old receiver must not exit. Both it and the third probe still run, so Wait
  // with a 10 ms timeout gives -1.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(p.Wait(second, 10ms), -1) << "the old receiver keeps running";
  EXPECT_EQ(p.Wait(third, 10ms), -1);
}

TEST(OneInstanceMultiprocess, EightSimultaneousStarts) {
  Probes p;
  std::vector<pid_t> pids;
  // All eight start at once without waiting, so they race for the name.
  for (int i = 0; i < 8; ++i) pids.push_back(p.Start({"s" + std::to_string(i)}));
  // The one receiver keeps running; the others end.
  int handed = 0;
  auto until = std::chrono::steady_clock::now() + 10s;
  // Polls until seven probes have exited with 0 or ten seconds pass. Wait with 0 ms checks each
  // probe once, and a reaped pid is set to -1 so it is not waited on again.
  while (handed < 7 && std::chrono::steady_clock::now() < until) {
    for (pid_t& pid : pids)
      if (pid > 0 && p.Wait(pid, 0ms) == 0) {
        ++handed;
        pid = -1;
      }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(handed, 7);
  // Exactly one probe logged "receiver", and each of the other seven handed over one "got".
  EXPECT_EQ(p.Count("receiver"), 1);
  EXPECT_TRUE(p.WaitForLine("got", 7));
}

TEST(OneInstanceMultiprocess, LateDecisionEndsBeforeTheFormShows) {
  // The late decision is run once with each PROBE_HALT and PROBE_NOTHING setting, and a fresh
  // Probes is used each time.
  for (const char* halt : {"PROBE_HALT=1", "PROBE_NOTHING=1"}) {
    Probes p;
    p.Start({});
    ASSERT_TRUE(p.WaitForLine("ready"));
    // With PROBE_LATE the decision falls when the component loads. The probe must still exit with
    // 0 and hand over "z".
    pid_t late = p.Start({"z"}, {"PROBE_LATE=1", halt});
    EXPECT_EQ(p.Wait(late, 10s), 0) << halt;
    ASSERT_TRUE(p.WaitForLine("got"));
    EXPECT_EQ(p.Count("shown"), 1) << "only the first copy's form: " << halt;
  }
}

TEST(OneInstanceGui, OnlyOneComponentPerProcess) {
  // This part runs in the test process itself: Instance tracks the single live component, and the
  // defaults are checked before a second one is tried.
  std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
  auto* one = new TOneInstance(form.get());
  EXPECT_EQ(TOneInstance::Instance(), one);
  EXPECT_TRUE(one->ShowOnNewInstance());
  EXPECT_FALSE(one->UseHaltToExit());
  // A second construction on the same form fails with this message. Deleting the first component
  // then clears Instance.
  EXPECT_EQ(ErrorMessage([&] { new TOneInstance(form.get()); }), "Drop only one of these components on your form !");
  delete one;
  EXPECT_EQ(TOneInstance::Instance(), nullptr);
}

}  // namespace
