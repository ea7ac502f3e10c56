# Generates the Java classes of the wrapper families from one template per family, so that a family
# is one template and a row list here, as on the C++ side.

# Numeric wrappers: class token, C type, Java type, creation suffix, getter, setter, conversion note.
set(QEV_NUMERIC_ROWS
  "INT|int|int|I|intValue|setIntValue|stored and returned unchanged."
  "SHORT|short|short|S|shortValue|setShortValue|stored and returned unchanged."
  "LONG|long|long|J|longValue|setLongValue|the cell is as wide as C long on this platform: a 4-byte cell keeps the low 32 bits and reads back sign-extended."
  "DOUBLE|double|double|D|doubleValue|setDoubleValue|every bit is kept."
  "FLOAT|float|float|F|floatValue|setFloatValue|every bit is kept, and the value is never widened to double."
  "UINT|unsigned int|long|uI|uintValue|setUintValue|the low 32 bits are stored and read back without sign (0 to 4294967295)."
  "USHORT|unsigned short|int|uS|ushortValue|setUshortValue|the low 16 bits are stored and read back without sign (0 to 65535)."
  "ULONG|unsigned long|long|uJ|ulongValue|setUlongValue|the cell is as wide as C unsigned long on this platform: a 4-byte cell reads back without sign and an 8-byte cell as the bit pattern of the Java long.")

# qev_generate_numeric_classes(<out-var>): the P and the R class of every numeric row.
function(qev_generate_numeric_classes out_var)
  set(generated "")
  foreach(row IN LISTS QEV_NUMERIC_ROWS)
    string(REPLACE "|" ";" cols "${row}")
    list(GET cols 0 token)
    list(GET cols 1 CTYPE)
    list(GET cols 2 JTYPE)
    list(GET cols 3 SUFFIX)
    list(GET cols 4 GETTER)
    list(GET cols 5 SETTER)
    list(GET cols 6 CONVERSION)
    foreach(prefix P R)
      set(CLASS "${prefix}${token}")
      set(out "${QEV_JAVA_GEN_DIR}/${QEV_JAVA_PKG_DIR}/${CLASS}.java")
      configure_file("${CMAKE_SOURCE_DIR}/java/templates/NumericWrapper.java.in" "${out}" @ONLY)
      list(APPEND generated "${out}")
    endforeach()
  endforeach()
  set(${out_var} "${generated}" PARENT_SCOPE)
endfunction()

# Byte-string wrappers: class token, C element type.
set(QEV_BYTE_STRING_ROWS
  "PCHAR|char"
  "PUCHAR|unsigned char"
  "PSCHAR|signed char")

# qev_generate_byte_string_classes(<out-var>): one class per byte-string row.
function(qev_generate_byte_string_classes out_var)
  set(generated "")
  foreach(row IN LISTS QEV_BYTE_STRING_ROWS)
    string(REPLACE "|" ";" cols "${row}")
    list(GET cols 0 CLASS)
    list(GET cols 1 CTYPE)
    set(out "${QEV_JAVA_GEN_DIR}/${QEV_JAVA_PKG_DIR}/${CLASS}.java")
    configure_file("${CMAKE_SOURCE_DIR}/java/templates/ByteStringWrapper.java.in" "${out}" @ONLY)
    list(APPEND generated "${out}")
  endforeach()
  set(${out_var} "${generated}" PARENT_SCOPE)
endfunction()

# Narrow character wrappers that read and write both a Java char and a Java byte: class, C type,
# getter, setter.
set(QEV_NARROW_CHAR_ROWS
  "RCHAR|char|charValue|setCharValue"
  "RUCHAR|unsigned char|ucharValue|setUcharValue")

# qev_generate_narrow_char_classes(<out-var>): the class of every narrow character row.
function(qev_generate_narrow_char_classes out_var)
  set(generated "")
  foreach(row IN LISTS QEV_NARROW_CHAR_ROWS)
    string(REPLACE "|" ";" cols "${row}")
    list(GET cols 0 CLASS)
    list(GET cols 1 CTYPE)
    list(GET cols 2 GETTER)
    list(GET cols 3 SETTER)
    set(out "${QEV_JAVA_GEN_DIR}/${QEV_JAVA_PKG_DIR}/${CLASS}.java")
    configure_file("${CMAKE_SOURCE_DIR}/java/templates/NarrowCharWrapper.java.in" "${out}" @ONLY)
    list(APPEND generated "${out}")
  endforeach()
  set(${out_var} "${generated}" PARENT_SCOPE)
endfunction()
