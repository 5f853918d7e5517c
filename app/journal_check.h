// The look at the journal's compound index that the program takes at start:
// a station killed between writing a document and the keys of its tags
// leaves the document out of some orders of the journal (it exists, but the
// journal by date or number never shows it), and nothing in the files says
// so. The journal's last documents are looked up in every tag, which costs
// a few hundred key searches whatever the journal's size.
#pragma once

#include "dbase/dataset/xbase_dataset.h"
#include "platform/rtl/ansistring.h"

// Documents looked at in any case: the journal's last ones.
inline constexpr int kJournalCheckRecords = 100;

// Whether a tag of the journal's index file lacks the key of one of its
// last live records: the last kJournalCheckRecords, and before them every
// further one whose document number is not below the counter's (documents
// the counter has not counted yet, as a commit stopped between its
// document and the counter leaves). A tree found damaged on the way counts
// as lacking. counterText empty: no counter to go by. The look reads
// through probes of its own, shared and read-only: the journal's cursor
// does not move. Other failures (a lock held too long by another station)
// raise.
bool JournalIndexMissesRecords(const TXbaseDataSet& journal, const AnsiString& indexFile,
                               const AnsiString& counterText);

// The engine's text for a damaged index file ("Index file %s is
// corrupted").
bool IsIndexDamageText(const AnsiString& text);
