// The program's start and close (entry_worker startclose) by a user who
// cannot write where the program keeps its settings or its data, or whose
// data directory is gone: one message that says what is wrong, a journal
// that can still be read, and a program that closes.
//
// Writes are refused for real: as root (which writes anywhere) the worker
// drops to the user "nobody" before it starts; as anyone else the
// directories and files lose their write bits.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/temp_data_dir.h"
#include "testing/child_process.h"

namespace {

using namespace app_test;

constexpr uid_t kNobody = 65534;

void Mode(const std::string& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// Everything under dir readable by all; writable by the worker when
// writable (as root the worker is "nobody", so the bits for others count).
void Permit(const std::string& dir, bool writable) {
  Mode(dir, writable ? 0777 : 0555);
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  for (const std::string& f : files) {
    struct stat st {};
    if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) Mode(f, writable ? 0666 : 0444);
  }
}

// Runs the worker's start and close; its output lines.
std::vector<std::string> StartAndClose(const TempDataDir& dir) {
  const std::string log = dir.Root() + "worker.log";
  ChildProcess child([&](Channel&) {
    if (!freopen(log.c_str(), "w", stdout)) return 98;
    if (geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 96;
    }
    std::string program = ENTRY_WORKER, programDir = dir.ProgramDir(), mode = "startclose";
    char* argv[] = {program.data(), programDir.data(), mode.data(), nullptr};
    execv(argv[0], argv);
    return 97;
  });
  EXPECT_EQ(child.Wait(), 0);
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

TEST(ProgramStartMultiprocess, ReadOnlyOrMissingDirectoriesSayWhatIsWrongOnceAndTheProgramCloses) {
  struct Case {
    const char* name;
    bool programWritable, dataWritable, dataMissing, headerDamaged;
    std::vector<std::string> startBoxes;  // beginnings of the texts
    bool entryForm;
    std::vector<std::string> settingsBoxes;  // empty: refused as F2 was
    std::vector<std::string> closeBoxes;
    bool journalShown;
  };
  const Case cases[] = {
      {"settings file read-only", false, true, false, false, {}, true, {"Volbu tiskárny nelze uložit do souboru "},
       {"Polohu okna nelze uložit do souboru "}, true},
      {"data directory missing", true, true, true, false, {"Datový adresář "}, false, {}, {}, false},
      {"data directory read-only", true, false, false, false, {"Do datového adresáře "}, false, {}, {}, true},
      // Not "cannot be opened exclusively": re-indexing cannot mend a table.
      {"journal header damaged", true, true, false, true, {"Deník "}, false, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataDir dir(40);
    Mode(dir.Root(), 0755);
    if (c.dataMissing) dir.WriteSettings(SettingsText(dir.DataDir() + "-gone"));
    if (c.headerDamaged) {
      std::fstream journal(dir.Data("Pla0001.dbf"), std::ios::in | std::ios::out | std::ios::binary);
      journal.seekp(8);
      journal.write("\xff\xff\xff\xff", 4);  // header and record lengths
    }
    Permit(dir.ProgramDir().substr(0, dir.ProgramDir().size() - 1), c.programWritable);
    Permit(dir.DataDir(), c.dataWritable);
    const std::vector<std::string> lines = StartAndClose(dir);
    Permit(dir.ProgramDir().substr(0, dir.ProgramDir().size() - 1), true);
    Permit(dir.DataDir(), true);

    std::stringstream all;
    for (const std::string& l : lines) all << l << "\n";
    SCOPED_TRACE(all.str());
    const std::vector<std::string> start = Starting(lines, "box start ");
    ASSERT_EQ(start.size(), c.startBoxes.size());
    for (std::size_t i = 0; i < start.size(); ++i) EXPECT_EQ(start[i].rfind(c.startBoxes[i], 0), 0u);
    // Nothing in English, no path written with "/\".
    for (const std::string& box : Starting(lines, "box ")) {
      EXPECT_EQ(box.find("/\\"), std::string::npos);
      EXPECT_EQ(box.find("Unable"), std::string::npos);
      EXPECT_EQ(box.find("Cannot"), std::string::npos);
      EXPECT_EQ(box.find("výhradním"), std::string::npos);
    }
    const std::vector<std::string> f2 = Starting(lines, "box f2 ");
    if (c.entryForm) {
      EXPECT_EQ(Starting(lines, "form").size(), 1u);
      EXPECT_TRUE(f2.empty());
    } else {
      // F2 refuses with the reason start-up gave.
      ASSERT_EQ(f2.size(), 1u);
      EXPECT_EQ(f2[0], start.at(0));
    }
    const std::vector<std::string> settings = Starting(lines, "box settings ");
    if (c.settingsBoxes.empty()) {
      ASSERT_EQ(settings.size(), 1u);
      EXPECT_EQ(settings[0], start.at(0));
    } else {
      ASSERT_EQ(settings.size(), c.settingsBoxes.size());
      for (std::size_t i = 0; i < settings.size(); ++i) EXPECT_EQ(settings[i].rfind(c.settingsBoxes[i], 0), 0u);
    }
    const std::vector<std::string> close = Starting(lines, "box close ");
    ASSERT_EQ(close.size(), c.closeBoxes.size());
    for (std::size_t i = 0; i < close.size(); ++i) EXPECT_EQ(close[i].rfind(c.closeBoxes[i], 0), 0u);
    EXPECT_EQ(Starting(lines, "records ").at(0) != "0", c.journalShown);
    EXPECT_EQ(Starting(lines, "terminated").size(), 1u) << "the program closes";
  }
}

}  // namespace
