// The page steps MDX and NDX tags share; see dbase_tree.h.
#include "dbase/index/dbase_tree.h"

#include "dbase/base/stop_points.h"

int32_t XBobjDbaseTreeTag::RootPage() {
  if (!headerValid_) Corrupt();
  return rootPosition_;
}

// A null key becomes a key after all others; the value is kept as both child position and record
// number, and FinishDecodedPage clears the record number for branches.
void XBobjDbaseTreeTag::TakeDecodedEntry(XBobjIndexKey* page, const uint8_t* key, int32_t value) {
  XBobjIndexKeyData* entry = page->ReadEntry();
  if (key == nullptr)
    SetKeyAfterAll(*entry, keyType_ == 'C');
  else
    HeldKeyFromBytes(key, *entry);
  entry->EntryTag = value;
  entry->RecordNumber = value;
}

void XBobjDbaseTreeTag::FinishDecodedPage(XBobjIndexKey* page, bool branch) {
  if (branch) {
    for (int i = 0; i < page->Count(); ++i) {
      XBobjIndexKeyData* e = page->Entry(i);
      e->RecordNumber = 0;
      // A branch whose child lies outside the file is reported as corrupted before anything
      // follows it.
      if (!PageInside(e->EntryTag)) Corrupt();
    }
  }
  page->PageKind = branch ? ipkBranchRead : ipkLeaf;
}

void XBobjDbaseTreeTag::WriteTreePage(XBobjIndexKey* page, int maxKeys,
                                      const std::function<void(int32_t position, int count, bool split)>& write) {
  const int limit = page->IsLeaf() ? maxKeys : maxKeys + 1;
  const bool splits = page->Count() > limit;
  // Each moved run is written to a new page before SplitOff puts its separator into the parent.
  SplitWhileOverfull(page, limit, [&](int moved) {
    int32_t position = file_->NewPage();
    StopPoint(kStopSplitNewPage);
    write(position, moved, true);
    return position;
  });
  if (splits) StopPoint(kStopSplitOldPage);
  // The shrunken page goes last, after WriteParentOfSplitPage wrote the parent.
  write(page->Position, page->Count(), false);
}
