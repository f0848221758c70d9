// The exception classes of the analysis library. Each carries the message text
// that the user sees; callers show what() as it stands.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quiva {

// Root of every error the library raises on purpose.
class QuivaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read needed more bytes than the file image holds at the mapped offset.
class EReadError : public QuivaError {
 public:
  EReadError() : QuivaError("Stream read error") {}
};

// The studied file could not be opened for reading.
class EFOpenError : public QuivaError {
 public:
  EFOpenError(const std::string& path, const std::string& reason)
      : QuivaError("Cannot open file \"" + path + "\". " + reason) {}
};

// An output file (the IDC script) could not be created or written.
class EFCreateError : public QuivaError {
 public:
  EFCreateError(const std::string& path, const std::string& reason)
      : QuivaError("Cannot create file \"" + path + "\". " + reason) {}
};

// An index outside a list, such as a field type index beyond the field class table.
class EListError : public QuivaError {
 public:
  explicit EListError(std::int64_t index)
      : QuivaError("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A text that should hold an integer does not.
class EConvertError : public QuivaError {
 public:
  explicit EConvertError(const std::string& text)
      : QuivaError("'" + text + "' is not a valid integer value") {}
};

// The decoder met the end of readable memory or an operand it cannot form.
class EDisAsmError : public QuivaError {
 public:
  using QuivaError::QuivaError;
};

}  // namespace quiva
