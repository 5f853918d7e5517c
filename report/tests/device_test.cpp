// The device layer: the printer list and selection, the job settings record
// and its guards, papers and bins, document brackets, the render device and
// the paper-size table.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "platform/gui/print_setup_dialog.h"
#include "platform/gui/testing/fake_printers.h"
#include "report/report_filer.h"
#include "report/rpt_device.h"
#include "report/system_paper.h"
#include "testing/temp_dir.h"
#include "testing/error_message.h"

namespace {

// A fake printer entry with the office capabilities unless others are given; the third field is
// true here, while the "Dead" printer below sets it false and then has no job settings record.
FakePrinterBackend::Printer Office(const char* name, TPrinterCaps caps = OfficePrinterCaps()) {
  return {name, caps, true};
}

// Each test installs its own fake printers and sometimes a dialog responder; both are cleared
// after every test so no test sees another's printers or answers.
class DeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetPrintSetupResponder(nullptr);
    SetPrinterBackend(nullptr);
  }
};

TEST_F(DeviceTest, PrinterListAndTheDefaultPrinter) {
  struct Case {
    int backendDefault;
    int want;
  } cases[] = {{1, 1}, {-1, 2}};  // the backend's default, else the last
  for (const Case& c : cases) {
    InstallFakePrinters({Office("A"), Office("B"), Office("C")}, c.backendDefault);
    TRptPrinterDevice d;
    EXPECT_EQ(d.PrinterNames()->Count(), 3);
    EXPECT_EQ(d.PrinterIndex(), c.want);
    EXPECT_EQ(d.DriverName(), "");
    EXPECT_EQ(d.PortName(), "");
  }
  // With no printers the device still answers: index -1, at most one copy and 100 dpi.
  InstallFakePrinters({});
  TRptPrinterDevice none;
  EXPECT_TRUE(none.NoPrinters());
  EXPECT_EQ(none.PrinterIndex(), -1);
  EXPECT_EQ(none.MaxCopies(), 1);
  EXPECT_EQ(none.XDPI(), 100);
}

TEST_F(DeviceTest, SelectionByIndexAndByName) {
  InstallFakePrinters({Office("Office"), Office("Laser Druhy")}, 0);
  TRptPrinterDevice d;
  d.SetCopies(3);
  // The job settings record belongs to the selected printer, so 3 copies survive re-selecting
  // index 0 but selecting index 1 brings that printer's own count of 1.
  d.SetPrinterIndex(0);  // the same printer: nothing happens
  EXPECT_EQ(d.Copies(), 3);
  d.SetPrinterIndex(1);  // another printer brings its own record
  EXPECT_EQ(d.Copies(), 1);
  d.SetPrinterIndex(-5);  // below -1: ignored
  EXPECT_EQ(d.PrinterIndex(), 1);

  struct Case {
    const char* name;
    bool exact;
    int want;  // index after the call, -1 = no hit
  } cases[] = {
      {"OFFICE", true, 0},             // exact: equal device name, any case
      {"office", false, -1},           // not exact: needs "device on port"
      {"Office on ", false, 0},        // contains "device on port" (empty port)
      {"Laser druhy on  x", true, 1},  // with " on ": contains "device on port"
      {"Nobody", true, -1},
  };
  for (const Case& c : cases) {
    // Each case starts on the other printer so a hit shows as a change of index; for a miss the
    // index must stay where it was. "Laser druhy on  x" hits even when exact, because it contains
    // "Laser Druhy on " (device, " on ", empty port) in any case.
    d.SetPrinterIndex(c.want == 0 ? 1 : 0);
    int before = d.PrinterIndex();
    bool hit = d.SelectPrinterByName(c.name, c.exact);
    EXPECT_EQ(hit, c.want >= 0) << c.name;
    EXPECT_EQ(d.PrinterIndex(), c.want >= 0 ? c.want : before) << c.name;
  }
}

TEST_F(DeviceTest, SetupDialogKeepsItsRecordAndSelectsThePrinter) {
  InstallFakePrinters({Office("Office"), Office("Other")}, 0);
  TRptPrinterDevice d;
  PrintSetupRecorder dialog;
  // The dialog opens on the current printer, "Office", and answers by choosing "Other" with 4
  // copies in landscape; the device takes over both the printer and the changed record.
  dialog.AnswerOk("Other", [](TRptDeviceMode& mode) {
    mode.copies = 4;
    mode.orientation = DMORIENT_LANDSCAPE;
  });
  EXPECT_TRUE(d.PrinterSetupDialog());
  ASSERT_EQ(dialog.Dialogs().size(), 1u);
  EXPECT_EQ(dialog.Dialogs()[0].printer, "Office");
  EXPECT_EQ(d.DeviceName(), "Other");
  EXPECT_EQ(d.Copies(), 4);
  EXPECT_EQ(d.Orientation(), TOrientation::poLandScape);
  // A cancelled dialog returns false and leaves the record as the last accepted dialog left it.
  dialog.AnswerCancel();
  EXPECT_FALSE(d.PrinterSetupDialog());
  EXPECT_EQ(d.Copies(), 4);
}

TEST_F(DeviceTest, JobSettingsChangeOnlyWhereThePrinterOffersThem) {
  // "Five" allows five copies; "Plain" also lacks duplex and collate, both as capabilities and in
  // its default record's field mask.
  TPrinterCaps five = OfficePrinterCaps();
  five.maxCopies = 5;
  TPrinterCaps plain = five;
  plain.duplex = plain.collate = false;
  plain.defaults.fields &= ~(DM_DUPLEX | DM_COLLATE);
  InstallFakePrinters({Office("Five", five), Office("Plain", plain)}, 0);
  TRptPrinterDevice d;
  struct Case {
    int copies;
    int want;
  } cases[] = {{5, 5}, {6, 5}, {0, 5}, {2, 2}};  // MaxCopies itself is accepted
  for (const Case& c : cases) {
    d.SetCopies(c.copies);
    EXPECT_EQ(d.Copies(), c.want) << c.copies;
  }
  d.SetOrientation(TOrientation::poDefault);
  // poDefault is written to the record as portrait.
  EXPECT_EQ(d.DeviceMode()->orientation, DMORIENT_PORTRAIT);
  d.SetOrientation(TOrientation::poLandScape);
  EXPECT_EQ(d.DeviceMode()->orientation, DMORIENT_LANDSCAPE);
  EXPECT_TRUE(d.SettingsChanged());
  d.SetDuplex(1);
  d.SetCollate(true);
  EXPECT_EQ(d.Duplex(), 1);
  EXPECT_TRUE(d.Collate());

  // On "Plain" the duplex and collate requests do not take: the reads stay 0 and false.
  d.SetPrinterIndex(1);
  d.SetDuplex(1);
  d.SetCollate(true);
  EXPECT_EQ(d.Duplex(), 0);
  EXPECT_FALSE(d.Collate());

  // During a document the count stays.
  d.SetCopies(2);
  // An output file lets a document start here; once it has begun, the copy count can no longer
  // change, and AbortDoc closes the document again.
  d.SetOutputFileName("/dev/null");
  d.BeginDocPage();
  d.SetCopies(3);
  EXPECT_EQ(d.Copies(), 2);
  d.AbortDoc();
}

TEST_F(DeviceTest, BinsAndPapersByName) {
  FakePrinterBackend* fake = InstallFakePrinters({Office("Office"), {"Dead", OfficePrinterCaps(), false}}, 0);
  TRptPrinterDevice d;
  // An exact "Auto" match succeeds but changes nothing, since it is already the record's bin; a
  // partial "tray" match selects the user bin DMBIN_USER + 1, which an exact "tray" does not find.
  EXPECT_TRUE(d.SelectBin("Auto", true));
  EXPECT_FALSE(d.SettingsChanged());  // already the record's bin
  EXPECT_TRUE(d.SelectBin("tray", false));
  EXPECT_EQ(d.DeviceMode()->defaultSource, DMBIN_USER + 1);
  EXPECT_TRUE(d.SettingsChanged());
  EXPECT_FALSE(d.SelectBin("tray", true));
  EXPECT_TRUE(d.SelectPaper("letter", false));
  // A partial "letter" match sets paper code 1.
  EXPECT_EQ(d.DeviceMode()->paperSize, 1);
  EXPECT_TRUE(d.SelectBin("", false));  // the empty text is in every name
  EXPECT_EQ(d.DeviceMode()->defaultSource, DMBIN_AUTO);

  struct Case {
    int code, width, length;
    bool want;
    int paper;
  } cases[] = {
      {0, 1000, 2000, true, DMPAPER_USER},  // custom, within the extents
      {0, 1000, 2000, false, DMPAPER_USER},  // unchanged
      {0, 5000, 2000, false, DMPAPER_USER},  // wider than the printer takes
      {9, 0, 0, true, 9},                    // an offered code
      {9, 0, 0, false, 9},
      {8, 0, 0, false, 9},                   // A3 is not offered
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.SetPaper(c.code, c.width, c.length), c.want) << c.code << " " << c.width;
    EXPECT_EQ(d.DeviceMode()->paperSize, c.paper);
  }

  // Selecting the unreachable printer leaves no record: bins cannot be chosen, and asking for a
  // context raises "Invalid Printer" with the device name, " on ", the empty port and an empty
  // pair of parentheses.
  d.SetPrinterIndex(1);  // unreachable: no record
  EXPECT_EQ(d.DeviceMode(), nullptr);
  EXPECT_FALSE(d.SelectBin("Auto", true));
  EXPECT_EQ(ErrorMessage<EReportError>([&] { d.SetContextMode(TRptContextMode::Information); }),
            "Invalid Printer - Dead on  ()");
  (void)fake;
}

TEST_F(DeviceTest, DocumentBracketsAndRawData) {
  FakePrinterBackend* fake = InstallFakePrinters({Office("Office")}, 0);
  TRptPrinterDevice d;
  // Ending a document or starting a page before any document is begun is an error, as is beginning
  // a second document while one is printing.
  EXPECT_EQ(ErrorMessage<EReportError>([&] { d.EndDoc(); }), "Invalid method call.  Device is not printing.");
  EXPECT_EQ(ErrorMessage<EReportError>([&] { d.NewPage(); }), "Invalid method call.  Device is not printing.");
  d.SetTitle("Doklad");
  d.BeginDocPage();
  EXPECT_EQ(ErrorMessage<EReportError>([&] { d.BeginDoc(); }), "Invalid method call.  Device already printing.");
  // This printer refuses raw data while printing.
  EXPECT_EQ(ErrorMessage<EReportError>([&] { d.RawData("x", 1); }),
            "Raw device data cannot be sent to this printer.");
  d.NewPage(false);
  d.NewPage(true);
  d.EndDoc();
  // One document gives one job, carrying the title set before it began and the A4 media of the
  // office printer.
  ASSERT_EQ(fake->jobs.size(), 1u);
  EXPECT_EQ(fake->jobs[0].options.title, "Doklad");
  EXPECT_EQ(fake->jobs[0].options.media, "iso_a4_210x297mm");
  // An aborted document submits no job and leaves the device idle.
  d.BeginDocPage();
  d.AbortDoc();
  EXPECT_EQ(fake->jobs.size(), 1u);
  EXPECT_FALSE(d.Printing());

  TRptRenderDevice render;
  // The render device prints at 600 dpi from the start, ignores raw data, and draws on its
  // bitmap's canvas.
  EXPECT_TRUE(render.Printing());
  EXPECT_EQ(render.XDPI(), 600);
  render.RawData("x", 1);  // nothing happens
  EXPECT_EQ(render.Canvas(), render.Bitmap()->Canvas());
}

TEST_F(DeviceTest, BaseDevicePaperByCodeOrSize) {
  struct Case {
    int code, width, length;
    double wantW, wantH;  // inches
  } cases[] = {
      {9, 0, 0, 8.2677, 11.6929},
      {999, 0, 0, 8.5, 11},
      {0, 2100, 2970, 8.2677, 11.6929},
      {11, 0, 0, 5.8268, 8.2677},
  };
  for (const Case& c : cases) {
    TRptRenderDevice d;
    d.SetPaper(c.code, c.width, c.length);
    EXPECT_EQ(d.PageWidth(), std::lround(c.wantW * 600)) << c.code;
    EXPECT_EQ(d.PageHeight(), std::lround(c.wantH * 600)) << c.code;
  }
}

TEST_F(DeviceTest, WithoutAPrinterPagesAreTheSystemsPaper) {
  TempDir dir;
  dir.Write("letter", "# the system's paper\nletter\n");
  dir.Write("a4", "a4\n");
  const double kA4[2] = {8.2677, 11.6929}, kLetter[2] = {8.5, 11}, kA5[2] = {5.8268, 8.2677};
  struct Case {
    const char* papersize;  // the PAPERSIZE variable
    const char* locale;     // the locale that decides LC_PAPER
    const char* file;       // the system paper file
    const double* paper;
  } cases[] = {
      {"letter", "cs_CZ.UTF-8", "a4", kLetter},  // the user's own choice first
      {" A5 ", nullptr, "letter", kA5},
      {"nonsense", nullptr, "letter", kLetter},
      {nullptr, "cs_CZ.UTF-8", "letter", kA4},   // then the locale's paper
      {nullptr, "en_US.UTF-8", "a4", kLetter},
      {nullptr, "fr_CA", "a4", kLetter},
      {nullptr, "de_DE@euro", "letter", kA4},
      {nullptr, "C.UTF-8", "letter", kLetter},    // the C locale names none: the file
      {nullptr, "POSIX", "missing", kA4},         // and nothing at all: A4
  };
  for (const Case& c : cases) {
    TSystemPaper p = SystemPaperSizeFor(c.papersize, c.locale, dir.File(c.file));
    EXPECT_NEAR(p.widthInch, c.paper[0], 1e-4) << (c.papersize ? c.papersize : "-") << " " << (c.locale ? c.locale : "-");
    EXPECT_NEAR(p.heightInch, c.paper[1], 1e-4) << (c.papersize ? c.papersize : "-") << " " << (c.locale ? c.locale : "-");
  }

  // A report and its page stream without printers take the system's paper.
  InstallFakePrinters({});
  // Through a whole report with no printers: PAPERSIZE chooses the page, the report shows its
  // width in millimetres (8.2677 * 25.4 = 210.0 for A4), and the page stream's header stores it in
  // inches. The variable is process-wide, so it is removed at the end.
  for (const char* name : {"a4", "letter"}) {
    setenv("PAPERSIZE", name, 1);
    TReportFiler f;
    TMemoryStream out;
    f.SetStreamMode(smUser);
    f.SetStream(&out);
    f.SetUnits(unMM);
    f.OnPrint = [](TObject*) {};
    f.RunReport();
    out.SetPosition(0);
    rps::TPageStreamReader reader(out);
    rps::TStreamHeader h = reader.ReadHeader();
    double width = std::string(name) == "a4" ? kA4[0] : kLetter[0];
    EXPECT_NEAR(f.PageWidth(), width * 25.4, 0.01) << name;
    EXPECT_NEAR(h.pageWidth, width, 1e-4) << name;
  }
  unsetenv("PAPERSIZE");
}

// Reads a whole number with an optional " n/d" fraction, as the paper table's names write sizes:
// "8 1/2" is 8 + 1/2 = 8.5.
double Words(const std::string& s) {
  // "8 1/2" -> 8.5
  std::smatch m;
  static const std::regex frac("([0-9]+)(?: ([0-9]+)/([0-9]+))?");
  std::regex_match(s, m, frac);
  double v = std::stod(m[1]);
  if (m[2].matched) v += std::stod(m[2]) / std::stod(m[3]);
  return v;
}

TEST_F(DeviceTest, PaperTableSizesMatchTheirNamesAndCups) {
  const std::regex size("([0-9]+(?: [0-9]+/[0-9]+)?)- by ([0-9]+(?: [0-9]+/[0-9]+)?)-(inch|millimeter)");
  // The table has 43 rows; the two with codes -1 and 256 have no size. Every other row's name
  // spells "W- by H-inch" or "-millimeter", and the stored inches must match it within a
  // thousandth of an inch.
  EXPECT_EQ(PaperSizes().size(), 43u);
  for (const TRptPaperSize& row : PaperSizes()) {
    if (row.code == -1 || row.code == 256) {
      EXPECT_EQ(row.widthInch, 0);
      continue;
    }
    std::cmatch m;
    ASSERT_TRUE(std::regex_search(row.name, m, size)) << row.name;
    double unit = m[3] == "inch" ? 1 : 1 / 25.4;
    EXPECT_NEAR(row.widthInch, Words(m[1]) * unit, 0.001) << row.name;
    EXPECT_NEAR(row.heightInch, Words(m[2]) * unit, 0.001) << row.name;
    AnsiString media = MediaForPaperCode(row.code);
    pwg_media_t* pwg = media.empty() ? nullptr : pwgMediaForPWG(media.c_str());
    if (!pwg) continue;
    // CUPS gives PWG sizes in hundredths of a millimetre, so dividing by 2540 yields inches; the
    // shorter and the longer sides are compared, so a landscape-named entry still matches.
    double w = pwg->width / 2540.0, h = pwg->length / 2540.0;
    EXPECT_NEAR(std::min(row.widthInch, row.heightInch), std::min(w, h), 0.01) << row.name;
    EXPECT_NEAR(std::max(row.widthInch, row.heightInch), std::max(w, h), 0.01) << row.name;
  }
}

}  // namespace
