// Row list of the scalar field accessors: one row per field kind, driving the exports and the tests.
// X(Name, JniType, signature of the field `value`)
#ifndef J2CA_ACCESS_FIELD_ROWS_H_
#define J2CA_ACCESS_FIELD_ROWS_H_

#define J2CA_VALUE_FIELD_ROWS(X)                                     \
  X(Int, jint, "I")                        \
  X(Short, jshort, "S")                \
  X(Long, jlong, "J")                    \
  X(Float, jfloat, "F")                \
  X(Double, jdouble, "D")            \
  X(Byte, jbyte, "B")

#endif  // J2CA_ACCESS_FIELD_ROWS_H_
