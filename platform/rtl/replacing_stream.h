// A file stream whose content takes the place of an existing file only
// when all of it was written: the bytes go to a temporary beside the
// target, and Commit puts the temporary in the target's place in one step
// (ReplaceFileAtomically). Until then, and after any failure, the old file
// stays as it was; a stream destroyed without Commit removes its temporary.
// For outputs the user keeps (report files), where a half-written file that
// looks complete would be worse than the old one.
#pragma once

#include "platform/rtl/streams.h"

class TReplacingFileStream : public THandleStream {
 public:
  // Raises EFCreateError "Cannot create file "%s": <system reason>" when the
  // temporary cannot be made (missing folder, no permission).
  explicit TReplacingFileStream(const AnsiString& fileName);
  ~TReplacingFileStream() override;
  TReplacingFileStream(const TReplacingFileStream&) = delete;
  TReplacingFileStream& operator=(const TReplacingFileStream&) = delete;

  // The file the content is for.
  const AnsiString& FileName() const { return fileName_; }
  // Ends the writing and closes the temporary (for callers that prepare
  // several files and put them in place together); Commit follows.
  void Seal();
  // Puts the content in the file's place. Raises EFCreateError "Cannot
  // replace file "%s": <system reason>" on failure; the old file then stays
  // and the temporary is removed. Writing after Commit is an error.
  void Commit();
  bool Committed() const { return committed_; }

 private:
  void Discard();

  AnsiString fileName_;
  AnsiString tempName_;
  bool committed_ = false;
};
