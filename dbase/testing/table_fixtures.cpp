/*
 * Builds fixture tables through CreateDbfTable and gives tests whole-file and in-place byte
 * access, 32-bit encoders, an open-file-description lock probe, protocol names for messages, a
 * scoped short-sleep hook for retry loops, and paths to the cross-check scripts. The functions
 * share no state except the static streak and timestamp inside the FastRetries hook, which last
 * for the whole process. A FastRetries object installs that hook when built and clears it when
 * destroyed, so its lifetime bounds the short sleeps.
 */
#include "dbase/testing/table_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/rtl/system.h"

namespace table_test {

std::vector<TxbFieldSpec> JournalFields(bool withMemo) {
  std::vector<TxbFieldSpec> fields = {
      {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 0, 0}, {"PAID", 'L', 0, 0}};
  // The memo field goes last, so the four other fields keep their positions with or without it.
  if (withMemo) fields.push_back({"NOTE", 'M', 0, 0});
  return fields;
}

std::string MakeTable(const std::string& dir, const std::string& name,
                      const std::vector<TxbFieldSpec>& fields, uint8_t version,
                      const std::string& password, int memoBlockSize) {
  TxbCreateOptions options;
  options.version = version;
  options.password = password;
  options.memoBlockSize = memoBlockSize;
  // dir is joined by plain concatenation, so it must end with a separator: "/tmp/x" and "T.DBF"
  // would give "/tmp/xT.DBF".
  const std::string path = dir + name;
  CreateDbfTable(path, fields, options);
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // trunc drops any old content, so the file ends up exactly bytes long; the state check below
  // covers a failed open as well as a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void PatchBytes(const std::string& path, int64_t offset, const std::string& bytes) {
  // No trunc, so everything outside the overwritten range stays; a failed open, seek or write
  // leaves the stream failed and throws below.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot patch " + path);
}

int64_t SizeOf(const std::string& path) { return static_cast<int64_t>(std::filesystem::file_size(path)); }

std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  filebytes::PutLe32(s, 0, v);
  return s;
}

std::string Be32Bytes(uint32_t v) {
  std::string s(4, '\0');
  filebytes::PutBe32(s, 0, v);
  return s;
}

// F_OFD_GETLK reports locks of other open file descriptions; this fresh one owns none, so locks
// this same process holds through another open are reported too.
bool RegionLocked(const std::string& path, uint64_t offset, uint64_t length) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(offset);
  probe.l_len = static_cast<off_t>(length);
  const int rc = fcntl(fd, F_OFD_GETLK, &probe);
  close(fd);
  if (rc != 0) throw std::runtime_error("F_OFD_GETLK failed on " + path);
  // The kernel sets l_type to F_UNLCK when nothing conflicts.
  return probe.l_type != F_UNLCK;
}

const char* ProtocolName(TxbLokProtocol p) {
  switch (p) {
    case TxbLokProtocol::Default: return "Default";
    case TxbLokProtocol::DB4Lock: return "DB4Lock";
    case TxbLokProtocol::ClipLock: return "ClipLock";
    case TxbLokProtocol::FoxLock: return "FoxLock";
  }
  return "?";
}

// A sleep starting within 20 ms of the previous one's end raises the streak by one, up to 4, else
// resets it to 0; the pause is min(ms, 3 << streak), so 3, 6, 12, 24, then 48 ms, never more than
// asked.
FastRetries::FastRetries() {
  SetSleepHook([](int ms) {
    using Clock = std::chrono::steady_clock;
    // These statics are shared by every FastRetries object and every thread sleeping through the
    // hook.
    static Clock::time_point lastEnd;
    static int streak = 0;
    const Clock::time_point now = Clock::now();
    streak = now - lastEnd < std::chrono::milliseconds(20) ? std::min(streak + 1, 4) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 3 << streak)));
    lastEnd = Clock::now();
  });
}

// With two FastRetries alive, the first destroyed clears the hook for both.
FastRetries::~FastRetries() { SetSleepHook({}); }

std::string DbaseSourceDir() {
  // This file lives in dbase/testing. A compiler cache may give __FILE__
  // relative to the build tree, whose bin/ holds the test program.
  std::filesystem::path here(__FILE__);
  // A relative __FILE__ is resolved against the grandparent of the executable, which is taken to
  // sit in bin/ of the build tree.
  if (here.is_relative())
    here = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / here;
  return std::filesystem::weakly_canonical(here).parent_path().parent_path().string();
}

std::string CrosscheckScript(const std::string& name) {
  return (std::filesystem::path(DbaseSourceDir()) / "tests" / "crosscheck" / name).string();
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned char keeps c >> 4 within 0..15 for bytes above 0x7F; bytes 0x0A 0xFF give "0aff".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace table_test
