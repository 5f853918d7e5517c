/*
 * Writes go to a temporary made by CreateReplacementTemp beside the target; Commit closes it and
 * moves it over the target with ReplaceFileAtomically. Discard closes and deletes the temporary,
 * and the destructor runs it unless Commit succeeded, so the old file survives any failure.
 */
#include "platform/rtl/replacing_stream.h"

#include <cerrno>
#include <cstring>

#include "platform/rtl/codepages.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/sysutils.h"

namespace {

AnsiString Reason(int error) {
  char buffer[256];
  // The GNU variant answers its text, which may not be the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? Utf8ToAnsi(text) : AnsiString("error ") + std::to_string(error);
}

}  // namespace

TReplacingFileStream::TReplacingFileStream(const AnsiString& fileName)
    : THandleStream(kInvalidHandle), fileName_(fileName) {
  // Cleared so that a failure that sets no errno reports ENOENT, not a stale code.
  errno = 0;
  tempName_ = CreateReplacementTemp(fileName, handle_);
  if (handle_ < 0) {
    int error = errno ? errno : ENOENT;
    throw EFCreateError(Format("Cannot create file \"%s\": %s", fileName, Reason(error)));
  }
}

TReplacingFileStream::~TReplacingFileStream() {
  if (!committed_) Discard();
}

void TReplacingFileStream::Discard() {
  FileClose(handle_);
  handle_ = kInvalidHandle;
  if (!tempName_.empty()) DeleteFile(tempName_);
  tempName_.clear();
}

void TReplacingFileStream::Seal() {
  FileClose(handle_);
  handle_ = kInvalidHandle;
}

void TReplacingFileStream::Commit() {
  if (committed_) return;
  // An empty temporary name means a failed Commit already discarded it.
  if (tempName_.empty()) throw EFCreateError(Format("Cannot replace file \"%s\": the content was dropped", fileName_));
  Seal();
  errno = 0;
  if (!ReplaceFileAtomically(tempName_, fileName_)) {
    int error = errno ? errno : EIO;
    Discard();
    throw EFCreateError(Format("Cannot replace file \"%s\": %s", fileName_, Reason(error)));
  }
  tempName_.clear();
  committed_ = true;
}
