// Named stop points: the places inside an operation that writes a file
// more than once (a page split writes the page split off, the parent that
// learns of it, the shrunken page; a record append writes the record, then
// every tag's key) where a writer stopped by a crash leaves the files
// between two of its writes. A crash test installs a hook, counts the
// points a child passes and kills it at one of them, so that every gap
// between two writes of such an operation is tried, not only those a timer
// happens to hit.
//
// Unused, a stop point costs one test of a global pointer that is null.
// Each point is named before the write it precedes; the names are fixed
// texts, compared by the hooks as texts.
#pragma once

// Called at every stop point with its name; the hook may end the process.
using TxbStopHook = void (*)(const char* name);

namespace xbstop_detail {
extern TxbStopHook hook;
}  // namespace xbstop_detail

// Installs the hook every stop point calls (null: none). One per process;
// meant for tests and their child processes.
void SetStopHook(TxbStopHook hook);

inline void StopPoint(const char* name) {
  if (xbstop_detail::hook != nullptr) [[unlikely]]
    xbstop_detail::hook(name);
}

// The points of page splits (every format), before the write they name.
inline constexpr char kStopSplitNewPage[] = "split: new page";
inline constexpr char kStopSplitFreeBlock[] = "split: next free block in the header";
inline constexpr char kStopSplitParent[] = "split: parent";
inline constexpr char kStopSplitRootHeader[] = "split: header naming a new root";
inline constexpr char kStopSplitRelink[] = "split: left neighbour's link";
inline constexpr char kStopSplitOldPage[] = "split: shrunken page";
// Keys moved between neighbouring pages when one ran empty (NTX), before
// the write they name.
inline constexpr char kStopMoveReceiver[] = "key move: page that takes a key";
inline constexpr char kStopMoveParent[] = "key move: parent";
inline constexpr char kStopMoveGiver[] = "key move: page that gives a key";
// A record written to the table, before the keys of each of its index files.
inline constexpr char kStopRecordWritten[] = "write: record, before an index file's keys";
