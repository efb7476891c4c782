// A temporary stdio stream for code that writes to a FILE* (such as the
// importer's event writer), and the text written to it so far.
#pragma once

#include <cstdio>
#include <string>

namespace zef::testkit {

class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* get() const { return file_; }
  // Everything written so far.
  std::string text() const;

 private:
  std::FILE* file_;
};

}  // namespace zef::testkit
