/*
 * Runs the headless browser for the tests. Each call makes a fresh profile directory under TMPDIR,
 * or /tmp when TMPDIR is unset or empty. It starts the browser through timeout with fixed flags,
 * then the caller's flags, then the page as a file URL. The profile is removed afterwards whatever
 * the run gave.
 */
#include "testing/browser.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

constexpr const char* kBrowser = "/usr/bin/chromium";

ToolRun RunBrowser(const std::vector<std::string>& arguments, const std::string& page) {
  const char* tmp = getenv("TMPDIR");
  std::string profile = std::string(tmp && *tmp ? tmp : "/tmp") + "/browser-profile-XXXXXX";
  // mkdtemp replaces the XXXXXX in the string's own buffer. When no directory can be made, an
  // empty ToolRun is returned and no browser is started.
  if (!mkdtemp(profile.data())) return {};
  // A hung browser fails the test instead of stalling it.
  std::vector<std::string> argv = {"/usr/bin/timeout", "120", kBrowser, "--headless", "--no-sandbox", "--disable-gpu",
                                   "--disable-quic", "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A file URL needs an absolute path, so a relative page name is resolved against the current
  // directory.
  argv.push_back("file://" + std::filesystem::absolute(page).string());
  ToolRun run = RunTool(argv);
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing, so the run's result is still
  // returned.
  std::filesystem::remove_all(profile, ec);
  return run;
}

}  // namespace

std::string BrowserMissing() {
  // Only checks that the binary exists and is executable.
  return access(kBrowser, X_OK) == 0 ? "" : "the headless browser (Debian package chromium) is not installed";
}

ToolRun BrowserPrintToPdf(const std::string& page, const std::string& pdf) {
  return RunBrowser({"--no-pdf-header-footer", "--print-to-pdf=" + pdf}, page);
}

ToolRun BrowserScreenshot(const std::string& page, const std::string& png, int width, int height) {
  return RunBrowser({"--hide-scrollbars", "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                     "--screenshot=" + png},
                    page);
}
