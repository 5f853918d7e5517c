// rps_dump <file.rps>: prints a page stream record by record.
#include <cstdio>

#include "platform/rtl/codepages.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "tools/rps_dump/dump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rps_dump <file.rps>\n");
    return 2;
  }
  try {
    TMemoryStream in;
    in.LoadFromFile(argv[1]);
    std::string error;
    std::fputs(DumpPageStream(in, &error).c_str(), stdout);
    // A damaged stream is listed up to the damage, and the run fails.
    if (!error.empty()) {
      std::fprintf(stderr, "rps_dump: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "rps_dump: %s\n", AnsiToUtf8(e.Message()).c_str());
    return 1;
  }
  return 0;
}
