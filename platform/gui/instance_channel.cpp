// The single-instance channel (see the header for the files and the
// payload). The receiver trusts nothing it reads: only its own user, only a
// complete, exactly sized payload, within a size and a time bound, and at
// most a few connections at once; anything else is closed with nothing
// delivered, and the receiver goes on serving.
#include "platform/gui/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "platform/rtl/codepages.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/system.h"

// ---------------------------------------------------------------- payload

std::string EncodeHandOver(const std::vector<AnsiString>& params) {
  // The payload is a four-byte tag, one count byte, then per parameter a two-byte little-endian
  // length and the text. For example, one parameter "ab" encodes as the tag, 0x01, 0x02, 0x00,
  // 'a', 'b'. Parameters past kHandOverMaxParams are dropped rather than rejected.
  std::string out = "OIH1";
  const std::size_t n = params.size() < kHandOverMaxParams ? params.size() : kHandOverMaxParams;
  out.push_back(static_cast<char>(n));
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view text = params[i];
    // Text is cut at its first NUL and then at kHandOverMaxText, so the decoder's ban on NULs and
    // over-long texts always holds for what is encoded here.
    std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (text.size() > kHandOverMaxText) text = text.substr(0, kHandOverMaxText);
    out.push_back(static_cast<char>(text.size() & 0xFF));
    out.push_back(static_cast<char>(text.size() >> 8));
    out.append(text);
  }
  return out;
}

bool DecodeHandOver(std::string_view bytes, std::vector<AnsiString>& params) {
  // Clearing first means every rejected payload leaves the caller with an empty list. The parsed
  // list is assigned only after the whole payload has checked out.
  params.clear();
  if (bytes.size() < 5 || bytes.size() > kHandOverMaxBytes || bytes.substr(0, 4) != "OIH1") return false;
  const std::size_t n = static_cast<unsigned char>(bytes[4]);
  if (n > kHandOverMaxParams) return false;
  std::size_t pos = 5;
  std::vector<AnsiString> out;
  for (std::size_t i = 0; i < n; ++i) {
    // Subtracting pos from the size, rather than adding to pos, keeps the bounds check from
    // wrapping; pos never exceeds the size here.
    if (bytes.size() - pos < 2) return false;
    const std::size_t len = static_cast<unsigned char>(bytes[pos]) |
                            (static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8);
    pos += 2;
    if (len > kHandOverMaxText || bytes.size() - pos < len) return false;
    std::string_view text = bytes.substr(pos, len);
    if (text.find('\0') != std::string_view::npos) return false;
    out.emplace_back(text);
    pos += len;
  }
  // Trailing bytes after the last parameter reject the payload, so only an exactly sized message
  // is accepted.
  if (pos != bytes.size()) return false;
  params = std::move(out);
  return true;
}

// ---------------------------------------------------------------- decision

namespace {

// Process-wide state shared by Decide, the receiver and exit cleanup. The device and inode record
// which socket file this process bound, so cleanup can tell it apart from one bound later under
// the same name.
struct ChannelState {
  InstanceRole role = InstanceRole::Undecided;
  InstanceChannelOptions options;
  std::string socketPath;
  int listenFd = -1;
  dev_t socketDev = 0;
  ino_t socketIno = 0;
  bool exitHookSet = false;
};

ChannelState& State() {
  static ChannelState state;
  return state;
}

bool PrivateDirectoryOfOurs(const std::string& dir) {
  struct stat st{};
  // lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR and is refused.
  if (dir.empty() || dir[0] != '/' || lstat(dir.c_str(), &st) != 0) return false;
  // The directory must belong to the real user and have no group or other permission bits: 0700
  // passes, 0750 fails.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

void Warn(const std::string& text) { std::fprintf(stderr, "one instance: %s\n", text.c_str()); }

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that closed early into an error return instead of SIGPIPE. A zero
    // return is treated as failure so the loop cannot spin.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // At most sun_path minus one bytes are copied, and the zeroed struct supplies the terminator.
  // Decide refuses paths that would not fit, so nothing is cut here in practice.
  path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  return addr;
}

// Connects and hands the payload over; true once the receiver answered.
bool HandOver(const std::string& path, const std::string& payload, int ackTimeoutMs) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr = SocketAddress(path);
  bool acknowledged = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && SendAll(fd, payload)) {
    // Shutting the write side gives the receiver end-of-file, which is how it knows the payload is
    // complete.
    shutdown(fd, SHUT_WR);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ackTimeoutMs);
    for (;;) {
      // The time left is recomputed on each pass, so EINTR retries never stretch the total wait
      // past ackTimeoutMs.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      char byte = 0;
      ssize_t n = recv(fd, &byte, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      // Only one received byte counts as an answer. A close without a byte (n == 0), an error or a
      // timeout all leave the handover unacknowledged.
      acknowledged = n == 1;
      break;
    }
  }
  close(fd);
  return acknowledged;
}

void RemoveOwnSocket() {
  ChannelState& s = State();
  if (s.socketPath.empty()) return;
  struct stat st{};
  // A later start that took the name over has its own socket there.
  if (lstat(s.socketPath.c_str(), &st) == 0 && st.st_dev == s.socketDev && st.st_ino == s.socketIno)
    unlink(s.socketPath.c_str());
  s.socketPath.clear();
}

bool BecomeReceiver(const std::string& path) {
  ChannelState& s = State();
  // A leftover socket file from an earlier run would make bind fail, so any file at the path is
  // removed first.
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr = SocketAddress(path);
  // The umask is narrowed only around bind, so the socket file is created without group or other
  // access. The old mask is restored right after.
  mode_t old = umask(077);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  umask(old);
  struct stat st{};
  // The lstat after bind records the new file's identity for RemoveOwnSocket.
  if (!bound || listen(fd, 8) != 0 || lstat(path.c_str(), &st) != 0) {
    close(fd);
    return false;
  }
  s.listenFd = fd;
  s.socketPath = path;
  s.socketDev = st.st_dev;
  s.socketIno = st.st_ino;
  // The exit hook is registered at most once, even if the receiver is set up again after
  // ResetForTests.
  if (!s.exitHookSet) {
    s.exitHookSet = true;
    std::atexit(RemoveOwnSocket);
  }
  return true;
}

}  // namespace

std::string DisplayKey() {
  std::string display;
  if (const char* x = std::getenv("DISPLAY"); x && *x) {
    display = x;
    // ":0.1" and ":0" are one X server, one user in front of it.
    const std::size_t colon = display.rfind(':');
    // The dot is searched for only after the last colon. "host:10.0" becomes "host:10", while a
    // dot in the host name before the colon is kept.
    const std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos) display.erase(dot);
  } else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    display = wayland;
  }
  // A file-name part: no separators, nothing a shell or a path would read.
  for (char& c : display)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' ||
          c == '_' || c == '.'))
      c = '_';
  // The key is empty when neither variable is set, and otherwise at most 40 characters.
  if (display.size() > 40) display.resize(40);
  return display;
}

namespace InstanceChannel {

std::string DefaultDirectory() {
  // XDG_RUNTIME_DIR is used only if it passes the same ownership and permission check applied
  // later.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && PrivateDirectoryOfOurs(runtime))
    return runtime;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base + "/.one-instance-" + std::to_string(getuid());
  // An existing entry is accepted only if it turns out to be a private directory of ours. Any
  // other failure yields an empty string, which Decide then refuses.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return PrivateDirectoryOfOurs(dir) ? dir : std::string();
}

InstanceRole Decide(const std::vector<AnsiString>& params, const InstanceChannelOptions& options) {
  ChannelState& s = State();
  // Only the first call decides; later calls return the stored role and ignore their arguments.
  if (s.role != InstanceRole::Undecided) return s.role;
  s.options = options;
  // Unguarded is set before any check, so every early return below leaves this process running on
  // its own.
  s.role = InstanceRole::Unguarded;
  const std::string dir = options.directory.empty() ? DefaultDirectory() : options.directory;
  if (!PrivateDirectoryOfOurs(dir) || options.programName.empty() ||
      options.programName.find('/') != AnsiString::npos) {
    Warn("no private directory for the instance guard; this copy runs on its own");
    return s.role;
  }
  std::string base = dir + "/" + AnsiToUtf8(options.programName);
  if (!options.display.empty()) base += "@" + options.display;
  const std::string socketPath = base + ".sock";
  // The comparison uses >= because sun_path must also hold the terminating zero.
  if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
    Warn("the instance socket's path is too long; this copy runs on its own");
    return s.role;
  }
  const AnsiString lockName = DiskPathToProgramName(base + ".lock");
  THandle lock = FileOpen(lockName, fmOpenReadWrite | fmShareDenyNone);
  if (lock == kInvalidHandle) lock = FileCreate(lockName, fmShareDenyNone);
  // Another start may have created it between the two calls.
  if (lock == kInvalidHandle) lock = FileOpen(lockName, fmOpenReadWrite | fmShareDenyNone);
  if (lock == kInvalidHandle) {
    Warn("cannot open the instance lock file; this copy runs on its own");
    return s.role;
  }
  // The attempt count is the timeout divided by 50, at least 1: 1000 ms gives 20 attempts, 30 ms
  // gives 1.
  const int attempts = options.lockTimeoutMs / 50 > 0 ? options.lockTimeoutMs / 50 : 1;
  const bool locked = RetryWithPause([&] { return FileLockRegion(lock, 0, 1); }, attempts, 50);
  // While the lock is held, a start first offers its parameters to an existing receiver. Only if
  // none answers does it bind the socket itself. The lock is released after binding, so the next
  // start finds the socket already listening.
  if (locked && HandOver(socketPath, EncodeHandOver(params), options.ackTimeoutMs)) {
    s.role = InstanceRole::HandedOver;
  } else if (BecomeReceiver(socketPath)) {
    s.role = InstanceRole::Receiver;
  } else {
    Warn("cannot listen for later starts; this copy runs on its own");
  }
  if (locked) FileUnlockRegion(lock, 0, 1);
  FileClose(lock);
  return s.role;
}

InstanceRole Decide() {
  std::vector<AnsiString> params;
  // Parameters are collected from index 1, skipping the program path, and stop at the payload's
  // parameter limit.
  for (int i = 1; i <= ParamCount() && params.size() < kHandOverMaxParams; ++i) params.push_back(ParamStr(i));
  InstanceChannelOptions options;
  options.programName = ExtractFileName(ParamStr(0));
  return Decide(params, options);
}

InstanceRole Role() { return State().role; }

void DecideUnguarded() {
  // This only turns an undecided process unguarded; it never overrides a role Decide already set.
  if (State().role == InstanceRole::Undecided) State().role = InstanceRole::Unguarded;
}

const InstanceChannelOptions& Options() { return State().options; }

}  // namespace InstanceChannel

// ---------------------------------------------------------------- receiver

namespace {

constexpr int kMaxConnections = 8;

class Receiver : public QObject {
 public:
  // The listener fires whenever the listening socket has a pending connection.
  explicit Receiver(int listenFd) : listener_(listenFd, QSocketNotifier::Read) {
    QObject::connect(&listener_, &QSocketNotifier::activated, this, [this] { Accept(); });
  }
  ~Receiver() override {
    for (auto& c : connections_) close(c->fd);
    for (auto& w : waiting_) close(w.fd);
  }

  void SetSink(InstanceChannel::Sink sink) {
    sink_ = std::move(sink);
    // Handovers queued before a sink existed are delivered as soon as one is set.
    DeliverWaiting();
  }
  int delivered = 0;
  int refused = 0;

 private:
  // Each connection has its own read buffer and notifier, plus a one-shot timer. The timer drops
  // the connection if the payload is not complete within readLimitMs.
  struct Connection {
    int fd = -1;
    std::string data;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timer;
  };
  struct Waiting {
    int fd;
    std::vector<AnsiString> params;
  };

  static bool OwnUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    // SO_PEERCRED reports the uid of the connecting process, so connections from other users are
    // refused.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
  }

  void Accept() {
    for (;;) {
      // The listening socket is non-blocking, so the loop accepts every pending connection and
      // ends when accept4 reports none left.
      int fd = accept4(State().listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Both foreign users and connections beyond kMaxConnections live ones are counted as refused
      // and closed at once.
      if (!OwnUser(fd) || static_cast<int>(connections_.size()) >= kMaxConnections) {
        ++refused;
        close(fd);
        continue;
      }
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      c->timer = std::make_unique<QTimer>();
      c->timer->setSingleShot(true);
      Connection* raw = c.get();
      QObject::connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
      QObject::connect(c->timer.get(), &QTimer::timeout, this, [this, raw] { Drop(raw); });
      c->timer->start(InstanceChannel::Options().readLimitMs);
      connections_.push_back(std::move(c));
    }
  }

  void Read(Connection* c) {
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(c->fd, buffer, sizeof(buffer), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // No more data yet: the connection stays open and Read runs again on the next notifier
        // signal.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        Drop(c);
        return;
      }
      if (n == 0) break;  // the sender shut its side: the payload is complete
      c->data.append(buffer, static_cast<std::size_t>(n));
      if (c->data.size() > kHandOverMaxBytes) {
        Drop(c);
        return;
      }
    }
    std::vector<AnsiString> params;
    if (!DecodeHandOver(c->data, params)) {
      Drop(c);
      return;
    }
    // The socket is moved out of the connection and kept open so the acknowledgement can be sent
    // once the sink has run. The sender is waiting for that byte.
    int fd = c->fd;
    c->fd = -1;
    Forget(c);
    waiting_.push_back({fd, std::move(params)});
    DeliverWaiting();
  }

  void Drop(Connection* c) {
    ++refused;
    close(c->fd);
    c->fd = -1;
    Forget(c);
  }

  // Deferred, because the notifier or timer that called us belongs to c.
  void Forget(Connection* c) {
    // Disabling the notifier and stopping the timer keeps either from calling back with this
    // pointer once it is forgotten.
    c->notifier->setEnabled(false);
    c->timer->stop();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      if (it->get() != c) continue;
      graveyard_.push_back(std::move(*it));
      connections_.erase(it);
      // The graveyard is emptied on the next event-loop turn, so c stays valid until the handler
      // that called this returns.
      QTimer::singleShot(0, this, [this] { graveyard_.clear(); });
      return;
    }
  }

  void DeliverWaiting() {
    // delivering_ keeps a sink that re-enters this method, for example through SetSink or a nested
    // event loop, from delivering out of order. The outer loop picks up what was queued meanwhile.
    while (sink_ && !waiting_.empty() && !delivering_) {
      Waiting w = std::move(waiting_.front());
      waiting_.pop_front();
      delivering_ = true;
      try {
        // The sink is copied so it can replace sink_ during the call without destroying the
        // function that is running.
        InstanceChannel::Sink sink = sink_;
        sink(w.params);
      } catch (...) {
        delivering_ = false;
        ++delivered;
        Answer(w.fd);
        throw;
      }
      delivering_ = false;
      ++delivered;
      Answer(w.fd);
    }
  }

  static void Answer(int fd) {
    // The sender may have given up meanwhile; MSG_NOSIGNAL keeps that quiet.
    const char ack = 1;
    // The answer is the single byte HandOver waits for; closing afterwards ends the sender's
    // connection.
    send(fd, &ack, 1, MSG_NOSIGNAL);
    close(fd);
  }

  QSocketNotifier listener_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<std::unique_ptr<Connection>> graveyard_;
  std::deque<Waiting> waiting_;
  InstanceChannel::Sink sink_;
  bool delivering_ = false;
};

Receiver*& TheReceiver() {
  static Receiver* receiver = nullptr;
  return receiver;
}

}  // namespace

namespace InstanceChannel {

void StartServing() {
  ChannelState& s = State();
  // Serving starts only in a receiver that still holds its listening socket, and only once.
  if (s.role != InstanceRole::Receiver || s.listenFd < 0 || TheReceiver()) return;
  TheReceiver() = new Receiver(s.listenFd);
}

void SetSink(Sink sink) {
  // A sink set before StartServing has no receiver to go to and is not kept.
  if (TheReceiver()) TheReceiver()->SetSink(std::move(sink));
}

int DeliveredCount() { return TheReceiver() ? TheReceiver()->delivered : 0; }

int RefusedCount() { return TheReceiver() ? TheReceiver()->refused : 0; }

void StopServing() {
  // Deleting the receiver closes its open and queued connections. The listening socket and the
  // socket file go next, the file only if it is still the one this process bound.
  delete TheReceiver();
  TheReceiver() = nullptr;
  ChannelState& s = State();
  if (s.listenFd >= 0) close(s.listenFd);
  s.listenFd = -1;
  RemoveOwnSocket();
}

void ResetForTests() {
  StopServing();
  // Options stay as they were; the next Decide overwrites them.
  State().role = InstanceRole::Undecided;
}

}  // namespace InstanceChannel
