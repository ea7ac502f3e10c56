// Names the library shares with the Java side: the JNI export-name macro, class names, field names
// and signatures. Every other file takes them from here, so no name is typed twice.
#ifndef QEV_FRAME_NAMES_H_
#define QEV_FRAME_NAMES_H_

#include "qevtjs20.h"

// Export name of a JNI native of a class in the package. Class and method tokens carry the JNI
// escapes ("_1" for "_") themselves.
#define QEV_NATIVE(Class, method) Java_com_zelmo_qev_nuv_j2cppaccess_##Class##_##method

// Opens the definition of an exported native or QEVDJ entry point. A native's definition is not
// marked noexcept, as javac's declaration of it is not; its body is one call of a noexcept function,
// so no C++ exception leaves it either way.
#define QEV_EXPORT extern "C" JNIEXPORT

namespace qev::frame {

#define QEV_PACKAGE "com/zelmo/qev/nuv/j2cppaccess/"

inline constexpr char kBaseClass[] = QEV_PACKAGE "__J2CPP_";
inline constexpr char kNullConstructorClass[] = QEV_PACKAGE "__NullConstructor_";
inline constexpr char kConvertClass[] = QEV_PACKAGE "QEVJConvert";
inline constexpr char kPcharClass[] = QEV_PACKAGE "PCHAR";
inline constexpr char kPscharClass[] = QEV_PACKAGE "PSCHAR";
inline constexpr char kPucharClass[] = QEV_PACKAGE "PUCHAR";
inline constexpr char kPwcharClass[] = QEV_PACKAGE "PWCHAR";

// The package jar's common base of the wrappers, by binary name, and its released-wrapper check: an
// extra that a Java side of the package may lack.
inline constexpr char kCellWrapperBinaryName[] = "com.zelmo.qev.nuv.j2cppaccess.CellWrapper";
inline constexpr char kRequireLiveMethod[] = "requireLive";

// Constructors, and the signature of a method with no arguments and no result (a no-argument
// constructor's among them).
inline constexpr char kCtorName[] = "<init>";
inline constexpr char kNoArgVoidSig[] = "()V";
inline constexpr char kProxyCtorSig[] = "(L" QEV_PACKAGE "__NullConstructor_;)V";

// The base of every Java object that stands for C storage, by its binary name (as Class.getName
// gives it), and its int field in which the fast build stores the number of the object's class.
inline constexpr char kBaseClassBinaryName[] = "com.zelmo.qev.nuv.j2cppaccess.__J2CPP_";
inline constexpr char kClassNumberField[] = "classToken";
inline constexpr char kClassGetNameMethod[] = "getName";
inline constexpr char kClassGetNameSig[] = "()Ljava/lang/String;";

// The virtual machine's own record of whether finalizers run (JDK 18 and later).
inline constexpr char kFinalizerClass[] = "java/lang/ref/Finalizer";
inline constexpr char kFinalizationEnabledMethod[] = "isFinalizationEnabled";
inline constexpr char kNoArgBooleanSig[] = "()Z";

inline constexpr char kHandleField[] = "handle";
inline constexpr char kOpaqueField[] = "opaque";
inline constexpr char kAddressSig[] = QEVDJ_ADDRESS_SIG;
inline constexpr char kOwnsField[] = "delete_c_object";
inline constexpr char kBooleanSig[] = "Z";
inline constexpr char kStringSizeField[] = "stringSize";
inline constexpr char kIntSig[] = "I";
inline constexpr char kValueField[] = "value";

// Value classes: one C value in the field `value`, built through a one-argument constructor whose
// argument has the field's signature.
inline constexpr char kUcharClass[] = QEV_PACKAGE "UCHAR";
inline constexpr char kWcharClass[] = QEV_PACKAGE "WCHAR";
inline constexpr char kScharClass[] = QEV_PACKAGE "SCHAR";
inline constexpr char kUshortClass[] = QEV_PACKAGE "USHORT";
inline constexpr char kUintClass[] = QEV_PACKAGE "UINT";
inline constexpr char kUlongClass[] = QEV_PACKAGE "ULONG";
inline constexpr char kCharSig[] = "C";
inline constexpr char kByteSig[] = "B";
inline constexpr char kLongSig[] = "J";
inline constexpr char kCharCtorSig[] = "(C)V";
inline constexpr char kByteCtorSig[] = "(B)V";
inline constexpr char kIntCtorSig[] = "(I)V";
inline constexpr char kLongCtorSig[] = "(J)V";

// The methods of the converter class (kConvertClass) that the character conversion rules call.
inline constexpr char kGetCharEncMethod[] = "getCharEnc";
inline constexpr char kGetCharEncSig[] = "(C)B";
inline constexpr char kGetWideCharEncMethod[] = "getWideCharEnc";
inline constexpr char kGetWideCharEncSig[] = "(C)[B";
inline constexpr char kReturnCharMethod[] = "returnChar";
inline constexpr char kReturnCharSig[] = "([B)C";
inline constexpr char kReturnWCharMethod[] = "returnWChar";
inline constexpr char kReturnWCharSig[] = "([B)C";

static_assert(sizeof(QEVDJAddress) == sizeof(void *), "the address type must be as wide as a pointer");

}  // namespace qev::frame

#endif  // QEV_FRAME_NAMES_H_
