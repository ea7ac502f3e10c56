# The wrapper families' members (wrappers/families.cmake) for the build: each member's Java class is
# generated from its family's template, the Java_... definitions of its natives are written to
# wrappers/<family>_natives.inc, and the row lists that the tests walk to wrappers/family_rows.h, all
# in the build tree.

set(QEV_FAMILIES_FILE "${PROJECT_SOURCE_DIR}/wrappers/families.cmake")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QEV_FAMILIES_FILE}")

# A text written over several lines of the catalogue, as one line of Javadoc.
function(_qev_one_line text out_var)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  if(text MATCHES "\\*/")
    message(FATAL_ERROR "${QEV_FAMILIES_FILE}: \"*/\" would end the Javadoc comment: ${text}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Parses the calling member function's keyword arguments into m_<KEYWORD> (a value may hold ";"),
# failing on a missing one.
macro(_qev_member_args family)
  cmake_parse_arguments(PARSE_ARGV 0 m "" "${ARGN}" "")
  foreach(_key IN ITEMS ${ARGN})
    if(NOT DEFINED m_${_key})
      message(FATAL_ERROR "${QEV_FAMILIES_FILE}: a ${family} member without ${_key}")
    endif()
  endforeach()
endmacro()

# qev_numeric_member(TYPE CTYPE JNI SUFFIX GETTER SETTER FOREIGN CONVERSION RANGE): the P and R classes
# of one C cell type.
function(qev_numeric_member)
  _qev_member_args(numeric TYPE CTYPE JNI SUFFIX GETTER SETTER FOREIGN CONVERSION RANGE)
  _qev_one_line("${m_CONVERSION}" CONVERSION)
  _qev_one_line("${m_RANGE}" RANGE)
  set(CTYPE "${m_CTYPE}")
  set(SUFFIX "${m_SUFFIX}")
  set(GETTER "${m_GETTER}")
  set(SETTER "${m_SETTER}")
  set(FOREIGN "${m_FOREIGN}")
  string(REGEX REPLACE "^j" "" JTYPE "${m_JNI}")
  foreach(prefix P R)
    set(CLASS "${prefix}${m_TYPE}")
    _qev_generate_class(NumericWrapper)
    _qev_define_natives(numeric "${_out}" "${CLASS}" "qev::wrappers::NumericCell<${m_CTYPE}, ${m_JNI}>")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY QEV_NUMERIC_ROWS
    "  X(${m_TYPE}, ${m_CTYPE}, ${m_JNI}, ${m_SUFFIX}, ${m_GETTER}, ${m_SETTER})")
  set_property(GLOBAL APPEND PROPERTY QEV_NUMERIC_MEMBERS "${m_TYPE}|${JTYPE}|${m_GETTER}|${m_SETTER}")
endfunction()

# qev_byte_string_member(CLASS CTYPE)
function(qev_byte_string_member)
  _qev_member_args("byte string" CLASS CTYPE)
  set(CLASS "${m_CLASS}")
  set(CTYPE "${m_CTYPE}")
  _qev_generate_class(ByteStringWrapper)
  _qev_define_natives(byte_string "${_out}" "${CLASS}" "qev::wrappers::StringCell<qev::wrappers::ByteText<${m_CTYPE}>>")
  set_property(GLOBAL APPEND_STRING PROPERTY QEV_BYTE_STRING_ROWS "  X(${m_CLASS}, ${m_CTYPE})")
  set_property(GLOBAL APPEND PROPERTY QEV_BYTE_STRING_MEMBERS "${m_CLASS}")
endfunction()

# qev_narrow_char_member(CLASS CTYPE GETTER SETTER)
function(qev_narrow_char_member)
  _qev_member_args("narrow character" CLASS CTYPE GETTER SETTER)
  set(CLASS "${m_CLASS}")
  set(CTYPE "${m_CTYPE}")
  set(GETTER "${m_GETTER}")
  set(SETTER "${m_SETTER}")
  _qev_generate_class(NarrowCharWrapper)
  _qev_define_natives(narrow_char "${_out}" "${CLASS}" "qev::wrappers::NarrowCharCell<${m_CTYPE}>")
  set_property(GLOBAL APPEND_STRING PROPERTY QEV_NARROW_CHAR_ROWS
    "  X(${m_CLASS}, ${m_CTYPE}, ${m_GETTER}, ${m_SETTER})")
  set_property(GLOBAL APPEND PROPERTY QEV_NARROW_CHAR_MEMBERS "${m_CLASS}")
endfunction()

# qev_wide_string_member(CLASS UNIT): the Java class is written out (java/.../<CLASS>.java).
function(qev_wide_string_member)
  _qev_member_args("wide string" CLASS UNIT)
  _qev_define_natives(wide_string "${PROJECT_SOURCE_DIR}/java/${QEV_JAVA_PKG_DIR}/${m_CLASS}.java" "${m_CLASS}"
    "qev::wrappers::StringCell<qev::wrappers::WideText>")
  set_property(GLOBAL APPEND_STRING PROPERTY QEV_WIDE_STRING_ROWS "  X(${m_CLASS}, ${m_UNIT})")
endfunction()

# qev_written_char_member(CLASS CELL): a character wrapper whose Java class is written out
# (java/.../<CLASS>.java); its natives forward to the functions of the C++ type qev::wrappers::<CELL>
# (wrappers/char_wrappers.cpp) that their declarations name.
function(qev_written_char_member)
  _qev_member_args("written character" CLASS CELL)
  _qev_define_natives(written_char "${PROJECT_SOURCE_DIR}/java/${QEV_JAVA_PKG_DIR}/${m_CLASS}.java" "${m_CLASS}"
    "qev::wrappers::${m_CELL}")
endfunction()

# The JNI type of a Java type of a native's declaration (and, given a third variable, its type
# descriptor, as JNI signatures spell it).
function(_qev_jni_type java out_var)
  set(types "void|void|V" "boolean|jboolean|Z" "byte|jbyte|B" "char|jchar|C" "short|jshort|S" "int|jint|I"
    "long|jlong|J" "float|jfloat|F" "double|jdouble|D" "String|jstring|Ljava/lang/String:" "byte[]|jbyteArray|[B")
  foreach(triple IN LISTS types)
    string(REGEX MATCH "^([^|]+)\\|([^|]+)\\|(.+)$" _ "${triple}")
    if(java STREQUAL CMAKE_MATCH_1)
      set(${out_var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
      if(ARGC GREATER 2)
        # ":" stands for the ";" that would split the list above.
        string(REPLACE ":" ";" descriptor "${CMAKE_MATCH_3}")
        set(${ARGV2} "${descriptor}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${QEV_FAMILIES_FILE}: no JNI type for the Java type ${java}")
endfunction()

# A Java name as JNI spells it in a native's symbol ("_" is "_1").
function(_qev_jni_name name out_var)
  string(REPLACE "_" "_1" name "${name}")
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

# _qev_define_natives(<family> <java file> <class> <handlers>): the C++ definition of every native
# that the class's Java source declares, each forwarding to the static function of the C++ type
# <handlers> that the declaration names in its trailing comment ("// handler: Name"), appended to
# the family's list. A native without that comment stops the build.
#
# A twin ("// handler: Name; exported as accessor") is a private native that stands behind the Java
# accessor of the contract's name: its definition is exported under the accessor's name (the contract's
# native), declared with the type that javac gives the twin (wrappers/twin_exports.h in the build tree),
# and bound to the twin at run time through the class's table of twins (registry::TwinClass). A native
# marked "// handler: Name; binds the twins" (the finalizer's native) then meets its class, binding the
# twins: the Java side calls it on a proxy without a cell when an accessor finds its twin unbound.
function(_qev_define_natives family java_file class handlers)
  if(java_file MATCHES "^${PROJECT_SOURCE_DIR}/")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${java_file}")
  endif()
  file(STRINGS "${java_file}" lines REGEX "^[ \t]*(public |protected |private )?(static )?native ")
  _qev_jni_name("${class}" jni_class)
  string(REPLACE "/" "_" jni_package "${QEV_JAVA_PKG_DIR}")
  set(prefix "Java_${jni_package}_${jni_class}_")
  set(text "")
  set(twin_rows "")
  set(declarations "")
  set(renames "")
  set(meets FALSE)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*(public |protected |private )?native ([A-Za-z]+(\\[\\])?) ([A-Za-z0-9_]+)\\(([^)]*)\\);[ \t]*// handler: ([A-Za-z0-9_]+)(; exported as ([A-Za-z0-9_]+)|; binds the twins)?[ \t]*$")
      message(FATAL_ERROR "${java_file}: a native of the family without its handler (\"// handler: Name\"): ${line}")
    endif()
    set(java_return "${CMAKE_MATCH_2}")
    set(method "${CMAKE_MATCH_4}")
    set(params "${CMAKE_MATCH_5}")
    set(handler "${CMAKE_MATCH_6}")
    set(option "${CMAKE_MATCH_7}")
    set(exported_as "${CMAKE_MATCH_8}")
    _qev_jni_type("${java_return}" return_type return_descriptor)
    set(c_params "JNIEnv *env, jobject self")
    set(args "env, self")
    set(descriptor "")
    if(NOT params STREQUAL "")
      string(REPLACE ", " ";" params "${params}")
      foreach(param IN LISTS params)
        string(REGEX MATCH "^(.+) ([A-Za-z0-9_]+)$" _ "${param}")
        _qev_jni_type("${CMAKE_MATCH_1}" param_type param_descriptor)
        string(APPEND c_params ", ${param_type} ${CMAKE_MATCH_2}")
        string(APPEND args ", ${CMAKE_MATCH_2}")
        string(APPEND descriptor "${param_descriptor}")
      endforeach()
    endif()
    _qev_jni_name("${method}" jni_method)
    set(body "")
    if(exported_as)
      if(NOT line MATCHES "^[ \t]*private ")
        message(FATAL_ERROR "${java_file}: a twin is private: ${line}")
      endif()
      _qev_jni_name("${exported_as}" jni_exported)
      string(APPEND declarations "extern \"C\" JNIEXPORT decltype(${prefix}${jni_method}) ${prefix}${jni_exported};\n")
      string(APPEND twin_rows "    {const_cast<char *>(\"${method}\"), const_cast<char *>(\"(${descriptor})${return_descriptor}\"),\n"
                              "     reinterpret_cast<void *>(&${prefix}${jni_exported})},\n")
      string(APPEND renames "${prefix}${jni_method} ${prefix}${jni_exported}\n")
      set(jni_method "${jni_exported}")
    elseif(option)
      if(NOT return_type STREQUAL "void")
        message(FATAL_ERROR "${java_file}: a native that binds the twins is of type void: ${line}")
      endif()
      set(meets TRUE)
      set(body "  qev::registry::MeetClass(env, self, k${class}Twins);\n")
    endif()
    if(option AND NOT exported_as)
      # The native's own work first, then the class is met (see registry/twins.h).
      string(APPEND text "QEV_EXPORT ${return_type} JNICALL ${prefix}${jni_method}(${c_params}) {\n"
                         "  ${handlers}::${handler}(${args});\n${body}}\n")
    else()
      string(APPEND text "QEV_EXPORT ${return_type} JNICALL ${prefix}${jni_method}(${c_params}) {\n"
                         "  return ${handlers}::${handler}(${args});\n}\n")
    endif()
  endforeach()
  if(meets AND twin_rows STREQUAL "")
    message(FATAL_ERROR "${java_file}: a native binds the twins of a class that has none")
  endif()
  if(NOT twin_rows STREQUAL "")
    if(NOT meets)
      message(FATAL_ERROR "${java_file}: twins, but no native that binds them (\"; binds the twins\")")
    endif()
    set(text "namespace {\n// ${class}'s twins, each bound to the export of the accessor it stands behind.\nconst JNINativeMethod k${class}TwinTable[] = {\n${twin_rows}};\nqev::registry::TwinClass k${class}Twins{\"${QEV_JAVA_PKG_DIR}/${class}\", k${class}TwinTable,\n                                   static_cast<jint>(sizeof k${class}TwinTable / sizeof k${class}TwinTable[0])};\n}  // namespace\n${text}")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY QEV_${family}_NATIVES "${text}")
  set_property(GLOBAL APPEND_STRING PROPERTY QEV_TWIN_EXPORTS "${declarations}")
  set_property(GLOBAL APPEND_STRING PROPERTY QEV_TWIN_RENAMES "${renames}")
endfunction()

# Writes the class ${CLASS} from java/templates/<template>.java.in with the caller's variables.
macro(_qev_generate_class template)
  set(_out "${QEV_JAVA_GEN_DIR}/${QEV_JAVA_PKG_DIR}/${CLASS}.java")
  configure_file("${PROJECT_SOURCE_DIR}/java/templates/${template}.java.in" "${_out}" @ONLY)
  set_property(GLOBAL APPEND PROPERTY QEV_FAMILY_JAVA "${_out}")
endmacro()

# qev_generate_families(<java-out-var> <rows-header>): reads the catalogue, writes the Java classes
# and the C++ row lists. For the rest of the build, the global properties QEV_NUMERIC_MEMBERS
# ("TYPE|Java type|getter|setter" per member), QEV_BYTE_STRING_MEMBERS and QEV_NARROW_CHAR_MEMBERS
# (class names) list the members.
function(qev_generate_families java_var rows_header)
  foreach(list QEV_FAMILY_JAVA QEV_NUMERIC_ROWS QEV_BYTE_STRING_ROWS QEV_NARROW_CHAR_ROWS QEV_WIDE_STRING_ROWS
      QEV_NUMERIC_MEMBERS QEV_BYTE_STRING_MEMBERS QEV_NARROW_CHAR_MEMBERS
      QEV_numeric_NATIVES QEV_byte_string_NATIVES QEV_narrow_char_NATIVES QEV_written_char_NATIVES
      QEV_wide_string_NATIVES
      QEV_TWIN_EXPORTS QEV_TWIN_RENAMES)
    set_property(GLOBAL PROPERTY ${list} "")
  endforeach()
  include("${QEV_FAMILIES_FILE}")
  set(content "// Written by the build from wrappers/families.cmake: the members of each wrapper family,\n")
  string(APPEND content "// one X(...) per member, for the C++ files that stamp the members' natives.\n")
  string(APPEND content "#ifndef QEV_WRAPPERS_FAMILY_ROWS_H_\n#define QEV_WRAPPERS_FAMILY_ROWS_H_\n\n")
  foreach(part
      "NUMERIC_ROWS|TYPE token, C cell type, JNI value type, creation suffix, getter, setter"
      "BYTE_STRING_ROWS|class, C element type"
      "NARROW_CHAR_ROWS|class, C cell type, character getter, character setter"
      "WIDE_STRING_ROWS|class, C unit type")
    string(REPLACE "|" ";" part "${part}")
    list(GET part 0 name)
    list(GET part 1 columns)
    get_property(rows GLOBAL PROPERTY QEV_${name})
    string(REPLACE "  X(" " \\\n  X(" rows "${rows}")
    string(APPEND content "// X(${columns})\n#define QEV_${name}(X)${rows}\n\n")
  endforeach()
  string(APPEND content "#endif  // QEV_WRAPPERS_FAMILY_ROWS_H_\n")
  file(CONFIGURE OUTPUT "${rows_header}" CONTENT "${content}" @ONLY)
  # The natives of each family, for the family's C++ file to include after its handlers.
  get_filename_component(rows_dir "${rows_header}" DIRECTORY)
  foreach(family numeric byte_string narrow_char written_char wide_string)
    get_property(natives GLOBAL PROPERTY QEV_${family}_NATIVES)
    file(CONFIGURE OUTPUT "${rows_dir}/${family}_natives.inc"
      CONTENT "// Written by the build: the natives that the Java classes of the family declare (each\n// declaration names its handler), forwarding to the handlers.\n${natives}" @ONLY)
  endforeach()
  # The exports that stand behind the twins, declared with the types javac gives the twins (for the
  # families' C++ files and the tests, through java_natives.h), and the twins' names beside the names
  # they are exported under (for the exported-name check).
  get_property(twin_exports GLOBAL PROPERTY QEV_TWIN_EXPORTS)
  file(CONFIGURE OUTPUT "${rows_dir}/twin_exports.h"
    CONTENT "// Written by the build: the natives exported under the names of the accessors that twins stand\n// behind, each of the type javac declares for its twin. Included after javac's headers.\n#ifndef QEV_WRAPPERS_TWIN_EXPORTS_H_\n#define QEV_WRAPPERS_TWIN_EXPORTS_H_\n\n${twin_exports}\n#endif  // QEV_WRAPPERS_TWIN_EXPORTS_H_\n" @ONLY)
  get_property(twin_renames GLOBAL PROPERTY QEV_TWIN_RENAMES)
  file(CONFIGURE OUTPUT "${rows_dir}/twin_exports.txt" CONTENT "${twin_renames}" @ONLY)
  get_property(java GLOBAL PROPERTY QEV_FAMILY_JAVA)
  # A member taken out of the catalogue leaves nothing behind in the build tree: neither its class
  # nor javac's header of it (which the exported-name check reads).
  file(GLOB previous "${QEV_JAVA_GEN_DIR}/${QEV_JAVA_PKG_DIR}/*.java")
  foreach(old IN LISTS previous)
    get_filename_component(name "${old}" NAME_WE)
    if(NOT old IN_LIST java AND NOT name STREQUAL "__J2CPP_")
      file(REMOVE "${old}" "${PROJECT_BINARY_DIR}/jni-headers/com_zelmo_qev_nuv_j2cppaccess_${name}.h")
    endif()
  endforeach()
  set(${java_var} "${java}" PARENT_SCOPE)
endfunction()

# qev_write_export_list(<file>): the QEVDJ functions that the public header declares, one per line,
# sorted. The header is run through the preprocessor as C, so comments do not count and its C++-only
# inline helpers (compiled into the caller, never exported) are left out. The natives of the Java
# classes are the ones javac declares for them (see tests/check_exports.cmake).
function(qev_write_export_list file)
  set(includes "")
  foreach(dir "${PROJECT_SOURCE_DIR}/include" ${JNI_INCLUDE_DIRS})
    list(APPEND includes "-I${dir}")
  endforeach()
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -E -P -x c -std=c11 ${includes} "${PROJECT_SOURCE_DIR}/include/qevtjs20.h"
    OUTPUT_VARIABLE header RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot preprocess include/qevtjs20.h: ${err}")
  endif()
  string(REGEX MATCHALL "QEVDJ[A-Za-z0-9_]+[ \t\n]*\\(" qevdj "${header}")
  set(names "")
  foreach(match IN LISTS qevdj)
    string(REGEX REPLACE "[ \t\n]*\\($" "" name "${match}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  string(REPLACE ";" "\n" text "${names}")
  file(WRITE "${file}" "${text}\n")
endfunction()
