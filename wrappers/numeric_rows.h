// Row list of the sixteen numeric pointer and reference wrappers: one row per C cell type stamps
// the P class and the R class.
// X(TYPE token, C cell type, JNI value type, creation suffix, getter, setter)
#ifndef J2CA_WRAPPERS_NUMERIC_ROWS_H_
#define J2CA_WRAPPERS_NUMERIC_ROWS_H_

#define J2CA_NUMERIC_ROWS(X)                                                 \
  X(INT, int, jint, I, intValue, setIntValue)                                \
  X(SHORT, short, jshort, S, shortValue, setShortValue)                      \
  X(LONG, long, jlong, J, longValue, setLongValue)                           \
  X(DOUBLE, double, jdouble, D, doubleValue, setDoubleValue)                 \
  X(FLOAT, float, jfloat, F, floatValue, setFloatValue)                      \
  X(UINT, unsigned int, jlong, uI, uintValue, setUintValue)                  \
  X(USHORT, unsigned short, jint, uS, ushortValue, setUshortValue)           \
  X(ULONG, unsigned long, jlong, uJ, ulongValue, setUlongValue)

#endif  // J2CA_WRAPPERS_NUMERIC_ROWS_H_
