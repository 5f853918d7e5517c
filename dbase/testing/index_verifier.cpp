/*
 * Checks a table's index tags and builds test tables. VerifyIndexes opens the table with its index
 * files, walks each tag through WalkTag and records its definition; Rebuild then recreates the
 * same tags on a scratch copy of the table and walks them the same way, and Difference compares
 * the two walks entry by entry. IndexCheck reports the outcome through Consistent, StructureIntact
 * and Summary. The handlertest helpers create a table with CDX tags and append, edit and walk
 * records through the table handler.
 */
#include "dbase/testing/index_verifier.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "dbase/index/cdx_index.h"
#include "dbase/table/memo_file.h"
#include "dbase/handler/table_handler.h"
#include "dbase/testing/index_model.h"
#include "dbase/base/charset.h"
#include "dbase/base/errors.h"
#include "platform/rtl/paths.h"

namespace indexverify {

namespace {

// Copies exactly Length() bytes from Data(), so embedded zero bytes stay part of the key.
std::string Bytes(const TxbVariant& v) {
  return std::string(reinterpret_cast<const char*>(v.Data()), static_cast<std::size_t>(v.Length()));
}

// Walks the tag top to bottom and checks the order of what it meets.
TagCheck WalkTag(XBobjIndexTag& tag, int32_t recordCount) {
  TagCheck check;
  check.name = tag.TagName();
  std::vector<XBobjIndexKeyData> keys;
  // Caps the walk so that a looping chain still ends; with 5 records the walk stops after 21
  // entries and reports that it does not end.
  const std::size_t limit = static_cast<std::size_t>(std::max(recordCount, 0)) + 16;
  try {
    int32_t record = tag.MoveTo(-3);
    while (record != 0) {
      if (check.walked.size() >= limit) {
        check.structure = "the walk does not end";
        break;
      }
      // Only the first problem is kept, but the entry is still recorded so the later comparison
      // with the rebuilt walk sees it.
      if ((record < 1 || record > recordCount) && check.structure.empty())
        check.structure = "record " + std::to_string(record) + " is not in the table";
      check.walked.push_back({Bytes(tag.CurrentKey()), record});
      keys.push_back(tag.CurrentKey());
      record = tag.MoveTo(-1);
    }
  } catch (const EXbaseError& e) {
    // A thrown error ends the walk; entries gathered before it stay in walked.
    if (check.structure.empty()) check.structure = "error while walking: " + std::string(e.Message());
  }
  // Keys in stored order: a tag that stores ascending keys for a descending
  // order walks them backwards.
  if (tag.ReverseNavigation()) std::reverse(keys.begin(), keys.end());
  // The order checks stop at the first problem, and none of them run if the walk already reported
  // one.
  for (std::size_t i = 1; i < keys.size() && check.structure.empty(); ++i) {
    int c = keys[i - 1].Compare(&keys[i], nullptr, tag.Weights(), -1);
    if (tag.KeysDescending()) c = -c;
    const std::string where = " at entry " + std::to_string(i);
    if (c > 0) {
      check.structure = "keys out of order" + where;
    } else if (c == 0 && tag.Unique()) {
      check.structure = "a key twice in a unique tag" + where;
    } else if (c == 0 && keys[i - 1].RecordNumber >= keys[i].RecordNumber && tag.IndexFile()->KeysByRecord()) {
      check.structure = "equal keys out of record order" + where;
    }
  }
  // The page-level CDX check runs only when the walk found nothing, and only for CDX tags; other
  // formats get just the walk checks.
  if (check.structure.empty()) {
    if (auto* cdx = dynamic_cast<XBobjCDXTag*>(&tag)) {
      try {
        std::string problem = indexmodel::CheckCdxTag(*cdx);
        if (!problem.empty()) check.structure = "pages: " + problem;
      } catch (const EXbaseError& e) {
        check.structure = "error while reading pages: " + std::string(e.Message());
      }
    }
  }
  return check;
}

struct TagDefinition {
  std::string name;
  AnsiString key;
  AnsiString forExpression;
  bool unique = false;
  bool ascending = true;
  bool general = false;
};

// Rebuilds every definition into a fresh VERIFY.CDX beside a copy of the table and returns one
// walk per definition, in definition order. Paths are joined by plain concatenation, so scratchDir
// must end with a separator. Errors from the copy or the build are not caught here.
std::vector<TagCheck> Rebuild(const std::string& tableFile, const std::vector<TagDefinition>& definitions,
                              const std::string& scratchDir, const AnsiString& password) {
  namespace fs = std::filesystem;
  const std::string copy = scratchDir + ExtractFileName(tableFile);
  fs::copy_file(tableFile, copy, fs::copy_options::overwrite_existing);
  // The initial byte is always replaced by the probe's version below.
  std::string version = "\x03";
  {
    XBO_dBaseFld probe(tableFile, true, false, password);
    version[0] = static_cast<char>(probe.Version());
  }
  // The memo file name depends on the table's version byte; an empty name means there is no memo
  // file to copy.
  const std::string memo = MemoFileNameFor(tableFile, static_cast<uint8_t>(version[0]));
  if (!memo.empty() && fs::exists(memo))
    fs::copy_file(memo, scratchDir + ExtractFileName(memo), fs::copy_options::overwrite_existing);
  const std::string rebuilt = scratchDir + "VERIFY.CDX";
  // Removing any earlier rebuild keeps the tags from being added to an old file.
  fs::remove(rebuilt);

  XBO_dBHandler table(copy, false, true, password);
  for (const TagDefinition& d : definitions)
    table.CreateIndexTag(rebuilt, d.name, d.general ? (d.ascending ? 7 : 8) : (d.ascending ? 0 : 1),
                         d.unique ? 0 : 1, d.forExpression, d.key);
  std::vector<TagCheck> result;
  if (definitions.empty()) return result;
  table.OpenIndexFile(rebuilt);
  XBobjIndexFile* file = table.IndexFile(1);
  for (const TagDefinition& d : definitions) {
    XBobjIndexTag* tag = file->FindTag(d.name);
    // A tag missing from the rebuilt file yields an empty TagCheck, so all of its walked entries
    // later count as extra.
    result.push_back(tag ? WalkTag(*tag, table.RecordCount()) : TagCheck{});
  }
  return result;
}

// Multiset difference that keeps the order of a: each entry of b cancels one equal entry of a. For
// a = {(K,1),(K,1),(K,2)} and b = {(K,1)} the result is {(K,1),(K,2)}.
std::vector<KeyRecord> Difference(const std::vector<KeyRecord>& a, const std::vector<KeyRecord>& b) {
  std::multiset<KeyRecord> rest(b.begin(), b.end());
  std::vector<KeyRecord> out;
  for (const KeyRecord& e : a) {
    auto it = rest.find(e);
    if (it == rest.end()) {
      out.push_back(e);
    } else {
      rest.erase(it);
    }
  }
  return out;
}

}  // namespace

bool IndexCheck::Consistent() const {
  return openProblem.empty() &&
         std::all_of(tags.begin(), tags.end(), [](const TagCheck& t) { return t.Consistent(); });
}

bool IndexCheck::StructureIntact() const {
  return openProblem.empty() &&
         std::all_of(tags.begin(), tags.end(), [](const TagCheck& t) { return t.structure.empty(); });
}

// Lists only inconsistent tags, with at most three missing and three extra record numbers each.
std::string IndexCheck::Summary() const {
  std::string out;
  if (!openProblem.empty()) out += "open: " + openProblem + "\n";
  for (const TagCheck& t : tags) {
    if (t.Consistent()) continue;
    out += "tag " + t.name + ":";
    if (!t.structure.empty()) out += " " + t.structure + ";";
    out += " " + std::to_string(t.walked.size()) + " walked, " + std::to_string(t.rebuilt.size()) + " rebuilt, " +
           std::to_string(t.missing.size()) + " missing, " + std::to_string(t.extra.size()) + " extra";
    for (std::size_t i = 0; i < t.missing.size() && i < 3; ++i)
      out += "; missing record " + std::to_string(t.missing[i].second);
    for (std::size_t i = 0; i < t.extra.size() && i < 3; ++i)
      out += "; extra record " + std::to_string(t.extra[i].second);
    out += "\n";
  }
  return out;
}

// An error while opening or walking returns at once with openProblem set and only the tags walked
// so far. The table is closed when the try block ends, before Rebuild copies its file.
IndexCheck VerifyIndexes(const std::string& tableFile, const std::vector<std::string>& indexFiles,
                         const std::string& scratchDir, const AnsiString& password) {
  IndexCheck result;
  std::vector<TagDefinition> definitions;
  try {
    XBO_dBHandler table(tableFile, true, false, password);
    for (const std::string& name : indexFiles) table.OpenIndexFile(name);
    for (int i = 1; i <= table.TagCount(); ++i) {
      XBobjIndexTag* tag = table.TagByNumber(i);
      result.tags.push_back(WalkTag(*tag, table.RecordCount()));
      TagDefinition d;
      d.name = tag->TagName();
      d.key = tag->KeyExpression();
      d.forExpression = tag->ForExpression();
      d.unique = tag->Unique();
      d.ascending = tag->Ascending();
      if (auto* cdx = dynamic_cast<XBobjCDXTag*>(tag)) d.general = cdx->Collation() == cdxGeneral;
      definitions.push_back(d);
    }
  } catch (const EXbaseError& e) {
    result.openProblem = e.Message();
    return result;
  }
  if (scratchDir.empty()) {
    // Without a scratch directory there is no rebuild; the walk stands in for it, so missing and
    // extra stay empty.
    for (TagCheck& t : result.tags) t.rebuilt = t.walked;
    return result;
  }
  std::vector<TagCheck> rebuilt = Rebuild(tableFile, definitions, scratchDir, password);
  // Rebuilt walks pair with tags by position, which holds because definitions were pushed in tag
  // order.
  for (std::size_t i = 0; i < result.tags.size() && i < rebuilt.size(); ++i) {
    TagCheck& t = result.tags[i];
    t.rebuilt = rebuilt[i].walked;
    // missing holds entries the rebuild has and the existing tag lacks; extra holds the reverse.
    t.missing = Difference(t.rebuilt, t.walked);
    t.extra = Difference(t.walked, t.rebuilt);
  }
  return result;
}

}  // namespace indexverify

namespace handlertest {

std::string MakeIndexedTable(const std::string& dir, const std::string& name,
                             const std::vector<TxbFieldSpec>& fields, const std::vector<Values>& records,
                             const std::vector<TagSpec>& tags, uint8_t version, const std::string& password) {
  TxbCreateOptions options;
  options.version = version;
  options.password = password;
  const std::string path = dir + name;
  CreateDbfTable(path, fields, options);
  XBO_dBHandler table(path, false, true, password);
  for (const Values& r : records) Append(table, r);
  for (const TagSpec& t : tags)
    table.CreateIndexTag(ChangeFileExt(path, ".cdx"), t.name, t.order, t.uniqueness, t.forExpression, t.key);
  return path;
}

void Append(XBO_dBHandler& table, const Values& values) {
  table.BlankRecord();
  for (const auto& [field, text] : values) table.PutText(field, text);
  table.AppendRecord();
}

void Edit(XBO_dBHandler& table, int32_t n, const Values& values) {
  table.GoRecord(n);
  // A refused lock throws before any field is changed.
  if (!table.LockCurrentRecord()) throw EXbaseError("record lock refused");
  try {
    // The record is read again now that the lock is held.
    table.GoRecord(n);
    for (const auto& [field, text] : values) table.PutText(field, text);
    table.WriteRecord(n);
  } catch (...) {
    // The lock is released whether the write throws or succeeds.
    table.ReleaseLock();
    throw;
  }
  table.ReleaseLock();
}

std::vector<int32_t> Walk(XBO_dBHandler& table, bool forward) {
  std::vector<int32_t> out;
  const std::size_t limit = static_cast<std::size_t>(table.RecordCount()) + 16;
  table.GoRecord(forward ? xbmoFirst : xbmoLast);
  // The test uses <=, so a looping walk can return one record more than the limit before it stops.
  while (!table.Eof() && !table.Bof() && out.size() <= limit) {
    out.push_back(table.RecordNumber());
    table.GoRecord(forward ? xbmoNext : xbmoPrevious);
  }
  return out;
}

}  // namespace handlertest
