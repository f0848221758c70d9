// The error the resource and form readers raise: a damaged resource directory
// or form stream, named with where the damage lies.
#pragma once

#include "core/Errors.h"

namespace quiva {

class EFormError : public QuivaError {
 public:
  using QuivaError::QuivaError;
};

}  // namespace quiva
