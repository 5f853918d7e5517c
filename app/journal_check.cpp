/*
 * Checks whether the journal's last records are missing from any tag of its index file, using a
 * separate shared, read-only probe so the journal's own cursor does not move. The walk goes
 * backward from the last record. After kJournalCheckRecords it continues only while document
 * numbers are not below the counter. It answers true at the first record a tag lacks, or when the
 * engine reports the index damaged.
 */
#include "app/journal_check.h"

#include <cstdint>
#include <memory>

#include "app/document_entry.h"
#include "platform/rtl/sysutils.h"

namespace {

// A document number, or -1 for a text that is none.
int64_t NumberOf(const AnsiString& text) {
  return IsDocumentNumber(text) ? DocumentNumberOf(text) : -1;
}

}  // namespace

bool IsIndexDamageText(const AnsiString& text) {
  const AnsiString start = "Index file ";
  const AnsiString end = " is corrupted";
  // Needs text longer than both pieces together, so a message with an empty file name between them
  // does not match.
  return text.size() > start.size() + end.size() && text.compare(0, start.size(), start) == 0 &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool JournalIndexMissesRecords(const TXbaseDataSet& journal, const AnsiString& indexFile,
                               const AnsiString& counterText) {
  const int64_t counter = NumberOf(counterText);
  TXbaseDataSet probe(nullptr);
  probe.SetDatabaseName(journal.DatabaseName());
  probe.SetTableName(journal.TableName());
  probe.SetExclusive(false);
  probe.SetReadOnly(true);
  probe.Open();
  try {
    probe.AttachIndexFile(indexFile);
    TField* document = probe.FieldByName("PLA_DO1");
    probe.Last();
    for (int looked = 0; !probe.IsEmpty(); ++looked) {
      // Past the last documents, only those the counter has not counted.
      if (looked >= kJournalCheckRecords && (counter < 0 || NumberOf(document->AsString()) < counter)) break;
      if (!probe.IndexesHoldRecord(probe.RecNo())) return true;
      probe.Prior();
      if (probe.Bof()) break;
    }
  } catch (const Exception& e) {
    if (!IsIndexDamageText(e.Message())) throw;
    return true;
  }
  return false;
}
