#include "app/document_entry.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "app/chain_lock.h"
#include "app/data_module.h"
#include "app/entry_form.h"
#include "app/journal_check.h"
#include "app/journal_probe.h"
#include "app/main_window.h"
#include "dbase/dataset/xbase_dataset.h"
#include "platform/gui/application.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/floatconv.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/system.h"

namespace {

bool IsPending(const TDataSet* d) { return d->Active() && (d->State() == dsEdit || d->State() == dsInsert); }

void CancelPending(TDataSet* d) {
  if (IsPending(d)) d->Cancel();
}

[[noreturn]] void NotANumber(const AnsiString& text) {
  throw EConvertError(Format("'%s' is not a valid integer value", text));
}

// The largest value, and the largest magnitude of a negative one, that a
// numeric field of that width and decimals holds (a minus takes a digit).
struct TNumberRange {
  double positive = 0, negative = 0;
};
TNumberRange RangeOfField(TXbaseDataSet* journal, const char* field) {
  int width = 0, decimals = 0;
  // A table whose layout cannot be read is left to the engine to refuse.
  if (!journal->FieldSize(field, width, decimals) || width <= 0) return {1e300, 1e300};
  const int whole = width - (decimals > 0 ? decimals + 1 : 0);
  const double step = std::pow(10.0, -decimals);
  return {std::pow(10.0, whole) - step, std::pow(10.0, whole - 1) - step};
}

// An amount whose document, or the balance after it, would not fit the
// journal's columns is refused with the largest amount the document can
// take, before anything is written.
void CheckAmountFits(TXbaseDataSet* journal, double typed, double coefficient, double previous) {
  const TNumberRange amount = RangeOfField(journal, "PLA_HOD");
  const TNumberRange balance = RangeOfField(journal, "PLA_STA");
  const double signedAmount = typed * coefficient;
  const double after = previous + signedAmount;
  const bool fits = signedAmount <= amount.positive + 0.005 && -signedAmount <= amount.negative + 0.005 &&
                    after <= balance.positive + 0.005 && -after <= balance.negative + 0.005;
  if (fits) return;
  const double largest = coefficient >= 0 ? std::min(amount.positive, balance.positive - previous)
                                          : std::min(amount.negative, previous + balance.negative);
  if (largest < 0.005)
    throw Exception(Cz("Částka je příliš velká: zůstatek pokladny je na nejvyšší možné hodnotě."));
  throw Exception(Cz("Částka je příliš velká. Největší částka, kterou lze na tento doklad zapsat, je ") +
                  FormatFloat("#,##0.00", largest) + ".");
}

// Walks the records after the current one in physical order, each balance
// from its stored predecessor. The controls stay off and the corrected
// record is current again at the end, in every case; a failure keeps what
// was posted and leaves no edit pending.
void CarryForward(TXbaseDataSet* journal) {
  TField* amount = journal->FieldByName("PLA_HOD");
  TField* balance = journal->FieldByName("PLA_STA");
  const TBookmark corrected = journal->GetBookmark();
  journal->DisableControls();
  std::exception_ptr failure;
  try {
    double running = balance->AsFloat();
    journal->Next();
    Application->ProcessMessages();
    while (!journal->Eof()) {
      journal->Edit();
      balance->SetAsFloat(running + amount->AsFloat());
      journal->Post();
      running = balance->AsFloat();
      journal->Next();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    CancelPending(journal);
    journal->GotoBookmark(corrected);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  journal->EnableControls();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

int64_t DocumentNumberOf(const AnsiString& text) {
  const AnsiString t = Trim(text);
  if (t.empty() || t.size() > 10) NotANumber(text);
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') NotANumber(text);
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxDocumentNumber) NotANumber(text);
  return value;
}

bool IsDocumentNumber(const AnsiString& text) {
  try {
    DocumentNumberOf(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

AnsiString CurrentErrorText() {
  try {
    throw;
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void CommitDocument(TXbaseDataSet* journal, TXbaseDataSet* counters, const TDocumentCommit& commit, bool& posted) {
  posted = false;
  TField* amount = journal->FieldByName("PLA_HOD");
  TField* balance = journal->FieldByName("PLA_STA");
  const double typed = amount->AsFloat();
  TChainLock lock(counters);
  try {
    int64_t next = 0;
    double previous = commit.previousBalance;
    if (commit.isNew) {
      TField* counter = counters->FieldByName("CIS_FIN");
      const AnsiString counterText = Trim(counter->AsString());
      int64_t number = DocumentNumberOf(counterText);
      AnsiString documentText = counterText;
      TJournalProbe probe(*journal);
      // The last run wrote its document but not the counter.
      if (!probe.Empty() && probe.LastDocument() == counterText) {
        ++number;
        documentText = IntToStr(number);
      }
      if (number + 1 > kMaxDocumentNumber) NotANumber(counterText);
      next = number + 1;
      journal->FieldByName("PLA_DO1")->SetAsString(documentText);
      previous = probe.LastBalance();
    }
    CheckAmountFits(journal, typed, commit.coefficient, previous);
    amount->SetAsFloat(typed * commit.coefficient);
    balance->SetAsFloat(previous + amount->AsFloat());
    journal->Post();
    posted = true;
    if (!commit.isNew) CarryForward(journal);
    if (commit.isNew) {
      counters->FieldByName("CIS_FIN")->SetAsString(IntToStr(next));
      lock.Commit();
    } else {
      lock.Release();
    }
  } catch (...) {
    if (!posted && IsPending(journal)) {
      try {
        amount->SetAsFloat(typed);
      } catch (...) {
      }
    }
    throw;  // the lock's destructor releases the counter record
  }
}

// ------------------------------------------------------------- commands

namespace {

// Shows the entry form once prepare() has made the journal's pending record.
// However the form was closed, or preparing failed, nothing it left pending
// may be posted by the grid's next move; the form is freed, the types table
// closed and the grid focused again.
void RunEntryForm(TPlatebna* window, TPlatebnaEditace* form, TXbaseDataSet* journal,
                  const std::function<void()>& prepare) {
  try {
    prepare();
    PlaceDialog(form, window, TDialogPlacement::EntryForm);
    form->ShowModal();
  } catch (...) {
    const AnsiString text = CurrentErrorText();
    try {
      CancelPending(journal);
    } catch (...) {
    }
    ShowPlainMessage(text);
    // A damaged index is rebuilt before the next command meets it.
    if (IsIndexDamageText(text)) {
      try {
        Data->KontrolaIndexu(true);
      } catch (...) {
        ShowPlainMessage(CurrentErrorText());
      }
    }
  }
  try {
    CancelPending(journal);
  } catch (...) {
    ShowPlainMessage(CurrentErrorText());
  }
  delete form;
  Data->FinOperace->Close();
  if (window->DBGrid1->CanFocus()) window->DBGrid1->SetFocus();
}

}  // namespace

void TPlatebna::Button2Click(TObject* Sender) {
  (void)Sender;
  if (!Data->DataAllows(TData::TDataNeed::Write)) return;
  TXbaseDataSet* journal = Data->Platebna;
  journal->SetIndexName("");
  journal->Last();
  auto* form = new TPlatebnaEditace(this);
  RunEntryForm(this, form, journal, [&] {
    Data->FinOperace->Open();
    form->PreviousBalance = journal->IsEmpty() ? 0.0 : journal->FieldByName("PLA_STA")->AsFloat();
    journal->Append();
    form->IsNew = true;
    form->IsReceipt = true;
    journal->FieldByName("PLA_DAT")->SetAsDateTime(Date());
    journal->FieldByName("PLA_STA")->SetAsFloat(form->PreviousBalance);
  });
}

void TPlatebna::Button3Click(TObject* Sender) {
  (void)Sender;
  if (!Data->DataAllows(TData::TDataNeed::Write)) return;
  TXbaseDataSet* journal = Data->Platebna;
  // Edit of an empty table would insert an unnumbered document.
  if (!journal->Active() || journal->IsEmpty()) return;
  journal->SetIndexName("");
  auto* form = new TPlatebnaEditace(this);
  form->IsNew = false;
  RunEntryForm(this, form, journal, [&] {
    // The values read after the lock are the ones the correction starts
    // from.
    journal->Edit();
    TField* amount = journal->FieldByName("PLA_HOD");
    form->PreviousBalance = journal->FieldByName("PLA_STA")->AsFloat() - amount->AsFloat();
    const AnsiString code = journal->FieldByName("PLA_TYP")->AsString().substr(0, 3);
    TXbaseDataSet* types = Data->FinOperace;
    types->Open();
    if (types->Locate("FIN_TYP", Variant(code), {})) {
      const double coefficient = types->FieldByName("FIN_KOE")->AsFloat();
      form->IsReceipt = coefficient >= 1;
      amount->SetAsFloat(amount->AsFloat() * coefficient);
    } else {
      ShowPlainMessage(Cz("Nelze najít typ operace ") + code);
      // The type chosen in the form gives the sign again.
      amount->SetAsFloat(std::fabs(amount->AsFloat()));
    }
  });
}
