/*
 * qevtjs20.h: the C entry points of libqevtjs20 that generated glue code calls, and the one place
 * that fixes the width of a C address as it travels through Java.
 *
 * The header compiles as C and as C++. In C++ every declaration carries noexcept: no C++
 * exception ever leaves the library.
 */
#ifndef QEVTJS20_H_
#define QEVTJS20_H_

#include <jni.h>

#ifdef __cplusplus
#define QEVDJ_NOEXCEPT noexcept
#define QEVDJ_BEGIN_DECLS extern "C" {
#define QEVDJ_END_DECLS }
#else
#define QEVDJ_NOEXCEPT
#define QEVDJ_BEGIN_DECLS
#define QEVDJ_END_DECLS
#endif

/* Marks an exported entry point. Everything else in the library has hidden visibility. */
#define QEVDJ_API JNIEXPORT

/*
 * A C address as it is stored in the Java fields `handle` and `opaque` and moved by
 * QEVDJgetHandle, QEVDJsetHandle, QEVDJgetOpaque and QEVDJsetOpaque. It is as wide as a pointer:
 * a Java int ("I") on 32-bit targets, a Java long ("J") on 64-bit targets. The Java classes of the
 * package are generated with the matching field type.
 */
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8
typedef jlong QEVDJAddress;
#define QEVDJ_ADDRESS_SIG "J"
#elif defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
typedef jint QEVDJAddress;
#define QEVDJ_ADDRESS_SIG "I"
#else
#error "qevtjs20 supports targets with 32-bit or 64-bit pointers only"
#endif

QEVDJ_BEGIN_DECLS

/* ---- Object registry: C address -> Java object. These take no JNI environment and may be called
 * from any thread, attached to the Java virtual machine or not. ---- */

/* Enters the pair (javaObject, cAddress). When the address already has an entry, the existing entry
 * stays and the new pair is not entered. The registry stores javaObject as given and never deletes
 * it: the caller keeps owning the reference (normally a global reference made for the purpose). */
QEVDJ_API void JNICALL QEVDJEnterObjectPair(jobject javaObject, const void *cAddress) QEVDJ_NOEXCEPT;

/* Returns the reference entered for cAddress, or NULL when there is none. The result is the stored
 * reference itself: use it, but do not delete it while the entry stays. */
QEVDJ_API jobject JNICALL QEVDJGetJavaObject(const void *cAddress) QEVDJ_NOEXCEPT;

/* Removes the entry for cAddress, if any. The reference it held is neither deleted nor changed. */
QEVDJ_API void JNICALL QEVDJRemoveEntry(const void *cAddress) QEVDJ_NOEXCEPT;

/* ---- Proxies ---- */

/* Returns the Java object entered for cAddress (the registry's own reference: do not delete it), or,
 * when the address is 0 or not entered, a new local reference to a proxy: an instance of className
 * (slash form, e.g. "com/zelmo/qev/nuv/j2cppaccess/PCHAR") built with its
 * (L.../__NullConstructor_;)V constructor, whose handle is cAddress and which does not own the
 * storage. Proxies of PCHAR, PSCHAR and PUCHAR get stringSize = length of the C string in bytes, of
 * PWCHAR the length in 16-bit units (0 for address 0). The registry lock is held throughout, so
 * natives that the constructor calls on this thread proceed and registry calls of other threads wait.
 * On a failed JNI step it returns NULL with the Java exception pending. */
QEVDJ_API jobject JNICALL QEVDJGetorCreateJavaObject(JNIEnv *env, const char *className,
                                                     const void *cAddress) QEVDJ_NOEXCEPT;

/* Returns a new local reference to a __NullConstructor_ marker, or NULL with an exception pending. */
QEVDJ_API jobject JNICALL QEVDJgetNCObject(JNIEnv *env) QEVDJ_NOEXCEPT;

/* ---- Scalar field accessors. Each looks the field up by name and signature in the object's own
 * class (inherited fields are found). When the field is missing, a getter returns 0 and a setter
 * stores nothing; the NoSuchFieldError stays pending for the Java caller. A null object yields 0 or
 * stores nothing, with nothing pending. ---- */

QEVDJ_API QEVDJAddress JNICALL QEVDJgetHandle(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetHandle(JNIEnv *env, jobject obj, QEVDJAddress value) QEVDJ_NOEXCEPT;
QEVDJ_API QEVDJAddress JNICALL QEVDJgetOpaque(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetOpaque(JNIEnv *env, jobject obj, QEVDJAddress value) QEVDJ_NOEXCEPT;
QEVDJ_API jint JNICALL QEVDJgetInt(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetInt(JNIEnv *env, jobject obj, jint value) QEVDJ_NOEXCEPT;
QEVDJ_API jshort JNICALL QEVDJgetShort(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetShort(JNIEnv *env, jobject obj, jshort value) QEVDJ_NOEXCEPT;
QEVDJ_API jlong JNICALL QEVDJgetLong(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetLong(JNIEnv *env, jobject obj, jlong value) QEVDJ_NOEXCEPT;
QEVDJ_API jfloat JNICALL QEVDJgetFloat(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetFloat(JNIEnv *env, jobject obj, jfloat value) QEVDJ_NOEXCEPT;
QEVDJ_API jdouble JNICALL QEVDJgetDouble(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetDouble(JNIEnv *env, jobject obj, jdouble value) QEVDJ_NOEXCEPT;
QEVDJ_API jbyte JNICALL QEVDJgetByte(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;
QEVDJ_API void JNICALL QEVDJsetByte(JNIEnv *env, jobject obj, jbyte value) QEVDJ_NOEXCEPT;

QEVDJ_END_DECLS

#endif /* QEVTJS20_H_ */
