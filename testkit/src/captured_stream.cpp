/*
 * Collects C stream output in a temporary file and reads it back as a string.
 */
#include "zef/testkit/captured_stream.hpp"

#include "zef/base/fault.hpp"

namespace zef::testkit {

CapturedStream::CapturedStream() : file_(std::tmpfile()) {
  ZEF_ASSERT(file_ != nullptr, "tmpfile failed");
}

CapturedStream::~CapturedStream() {
  std::fclose(file_);
}

std::string CapturedStream::text() const {
  std::fflush(file_);
  const long end = std::ftell(file_);
  std::rewind(file_);
  std::string out(static_cast<std::size_t>(end < 0 ? 0 : end), '\0');
  const std::size_t n = std::fread(out.data(), 1, out.size(), file_);
  out.resize(n);
  // Back to the end, so later writes append and the next ftell again gives the full length.
  std::fseek(file_, 0, SEEK_END);
  return out;
}

}  // namespace zef::testkit
