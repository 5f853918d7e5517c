// A headless browser for the tests that look at HTML pages as browsers lay
// them out: Debian's chromium, run without a sandbox, network services or
// a profile of its own (a fresh one per run, removed afterwards).
#pragma once

#include <string>

#include "testing/tool_run.h"

// Empty when the browser is installed, else what is missing.
std::string BrowserMissing();
// Prints a page (a file) to a PDF as the browser's own print does, without
// its header and footer lines.
ToolRun BrowserPrintToPdf(const std::string& page, const std::string& pdf);
// A screenshot of a page as a window of width x height pixels shows it.
ToolRun BrowserScreenshot(const std::string& page, const std::string& png, int width, int height);
