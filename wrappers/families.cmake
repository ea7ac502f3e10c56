# The members of the wrapper families: one call per member. The build reads this file only: from it
# come the family's Java classes (one template per family, java/templates/), the C++ definitions of
# their natives and the C++ row lists (wrappers/<family>_natives.inc and wrappers/family_rows.h in
# the build tree). A family's natives are declared in its Java template, each with the name of the
# C++ function that does its work ("// handler: Get"); each member's definitions forward to that
# function of the member's C++ type, and are compiled against the headers that javac writes for the
# classes, so the compiler holds the two together. Adding a member is one call here.

# The numeric pointer and reference wrappers: each call makes the P class and the R class of one C
# cell type. TYPE: the class names' token; CTYPE: the C cell type; JNI: the JNI type of its values;
# SUFFIX: the creation native's signature suffix; GETTER, SETTER: the accessors' names; FOREIGN: the
# cell's access in ForeignCells (get<FOREIGN>, set<FOREIGN>), which reads and writes it from Java
# where the foreign-memory path is on, with the natives' conversions. CONVERSION and RANGE complete the
# Javadoc: how values cross, and what the getter returns.
qev_numeric_member(TYPE INT CTYPE "int" JNI jint SUFFIX I GETTER intValue SETTER setIntValue FOREIGN Int
  CONVERSION "stored and returned unchanged."
  RANGE "-2147483648 to 2147483647")
qev_numeric_member(TYPE SHORT CTYPE "short" JNI jshort SUFFIX S GETTER shortValue SETTER setShortValue FOREIGN Short
  CONVERSION "stored and returned unchanged."
  RANGE "-32768 to 32767")
qev_numeric_member(TYPE LONG CTYPE "long" JNI jlong SUFFIX J GETTER longValue SETTER setLongValue FOREIGN CLong
  CONVERSION "the cell is as wide as C long on this platform: a 4-byte cell keeps the low 32 bits
    and reads back sign-extended."
  RANGE "-2147483648 to 2147483647 where C long has 4 bytes (i386), every long where it has 8")
qev_numeric_member(TYPE DOUBLE CTYPE "double" JNI jdouble SUFFIX D GETTER doubleValue SETTER setDoubleValue FOREIGN Double
  CONVERSION "every bit is kept."
  RANGE "any double, bit for bit (NaN payloads and -0.0 included)")
qev_numeric_member(TYPE FLOAT CTYPE "float" JNI jfloat SUFFIX F GETTER floatValue SETTER setFloatValue FOREIGN Float
  CONVERSION "every bit is kept, and the value is never widened to double."
  RANGE "any float, bit for bit (NaN payloads and -0.0 included)")
qev_numeric_member(TYPE UINT CTYPE "unsigned int" JNI jlong SUFFIX uI GETTER uintValue SETTER setUintValue FOREIGN UnsignedInt
  CONVERSION "the low 32 bits are stored and read back without sign (0 to 4294967295)."
  RANGE "0 to 4294967295")
qev_numeric_member(TYPE USHORT CTYPE "unsigned short" JNI jint SUFFIX uS GETTER ushortValue SETTER setUshortValue FOREIGN UnsignedShort
  CONVERSION "the low 16 bits are stored and read back without sign (0 to 65535)."
  RANGE "0 to 65535")
qev_numeric_member(TYPE ULONG CTYPE "unsigned long" JNI jlong SUFFIX uJ GETTER ulongValue SETTER setUlongValue FOREIGN CLong
  CONVERSION "the cell is as wide as C unsigned long on this platform: a 4-byte cell reads back
    without sign and an 8-byte cell as the bit pattern of the Java long."
  RANGE "0 to 4294967295 where C unsigned long has 4 bytes (i386), and where it has 8 the C value's
    bit pattern, negative from 2^63 on (Long.toUnsignedString gives the C value)")

# The byte-string pointer wrappers, naming the element type that C++ code sees through the buffer's
# address. The three behave alike; the element's signedness matters only to that C++ code.
qev_byte_string_member(CLASS PCHAR CTYPE "char")
qev_byte_string_member(CLASS PUCHAR CTYPE "unsigned char")
qev_byte_string_member(CLASS PSCHAR CTYPE "signed char")

# The narrow character wrappers that move both a Java char and a Java byte.
qev_narrow_char_member(CLASS RCHAR CTYPE "char" GETTER charValue SETTER setCharValue)
qev_narrow_char_member(CLASS RUCHAR CTYPE "unsigned char" GETTER ucharValue SETTER setUcharValue)

# The character wrappers whose Java classes are written out (java/.../RSCHAR.java, RWCHAR.java), with
# the C++ cell type whose functions their natives name: RSCHAR's one byte is seen only as a Java byte,
# RWCHAR's cell holds one 16-bit unit.
qev_written_char_member(CLASS RSCHAR CELL "NarrowCharCell<signed char>")
qev_written_char_member(CLASS RWCHAR CELL WideCharCell)

# The wide-string wrapper: the string natives with 16-bit units. Its Java class is written out
# (java/.../PWCHAR.java), since it alone converts through the C locale.
qev_wide_string_member(CLASS PWCHAR UNIT jchar)
