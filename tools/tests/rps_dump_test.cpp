// rps_dump as a program: a sound stream is listed with its texts in UTF-8
// and the run succeeds; a damaged one is listed up to the damage and the
// run fails with the error.
#include <gtest/gtest.h>

#include "platform/rtl/system.h"
#include "report/report_filer.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

std::string Stream() {
  TReportFiler f;
  TMemoryStream out;
  f.SetStreamMode(smUser);
  f.SetStream(&out);
  f.SetTitle(Cz("Pokladní kniha"));
  f.OnPrint = [&](TObject*) {
    f.SelectFont("Arial", 10);
    f.SetYPos(1);
    f.TextLeftAt(Cz("Příjem \"hotově\"\x7F"), 1);
  };
  f.RunReport();
  return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
}

TEST(RpsDumpProgram, ExitStatusAndUtf8Texts) {
  TempDir dir;
  std::string good = Stream();
  dir.Write("good.rps", good);
  dir.Write("bad.rps", good.substr(0, good.size() - 30));  // cut short
  struct Case {
    const char* file;
    int status;
    std::vector<std::string> found;
  } cases[] = {
      {"good.rps", 0, {"\"Pokladní kniha\"", " text left 1 \"Příjem \\x22hotově\\x22\\x7F\" 1", " end of page"}},
      {"bad.rps", 1, {"0 header version 2017", " error: Stream read error", "rps_dump: "}},
      {"missing.rps", 1, {"rps_dump: Cannot open file"}},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool({RPS_DUMP_PROGRAM, dir.File(c.file)});
    EXPECT_EQ(run.status, c.status) << c.file << "\n" << run.output;
    for (const std::string& text : c.found) EXPECT_NE(run.output.find(text), std::string::npos) << c.file << ": " << text << "\n" << run.output;
  }
}

}  // namespace
