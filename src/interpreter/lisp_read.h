#pragma once
// The reader's token buffer, shared by the reader and the script loader's
// look-ahead.

#include <cstddef>

// Bytes of the token buffer, the terminating NUL included: a token may
// have at most kTokenBufferSize - 1 characters.  A longer one is a reading
// error.
constexpr size_t kTokenBufferSize = 200;

// The last token read (NUL-terminated).
extern char n[kTokenBufferSize];
