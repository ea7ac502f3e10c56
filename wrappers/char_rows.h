// Row list of the narrow character wrappers that move both a Java char and a Java byte: one row per
// class, driving the natives and the tests.
// X(class, C cell type, getter, setter)
#ifndef J2CA_WRAPPERS_CHAR_ROWS_H_
#define J2CA_WRAPPERS_CHAR_ROWS_H_

#define J2CA_NARROW_CHAR_ROWS(X)                \
  X(RCHAR, char, charValue, setCharValue)       \
  X(RUCHAR, unsigned char, ucharValue, setUcharValue)

#endif  // J2CA_WRAPPERS_CHAR_ROWS_H_
