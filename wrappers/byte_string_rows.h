// Row list of the three byte-string pointer wrappers: one row per class, naming the element type
// that C++ code sees through the buffer's address. The three behave alike; the element's signedness
// matters only to that C++ code.
// X(class token, C element type)
#ifndef J2CA_WRAPPERS_BYTE_STRING_ROWS_H_
#define J2CA_WRAPPERS_BYTE_STRING_ROWS_H_

#define J2CA_BYTE_STRING_ROWS(X) \
  X(PCHAR, char)                 \
  X(PUCHAR, unsigned char)       \
  X(PSCHAR, signed char)

#endif  // J2CA_WRAPPERS_BYTE_STRING_ROWS_H_
