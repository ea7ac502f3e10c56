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

/*
 * The other target facts (i386, x86_64 and aarch64 Linux). C long is the platform's own: 4 bytes on
 * i386, 8 on x86_64 and aarch64. The library's wide character is one 16-bit unit (jchar) on every
 * target, whatever the C library's wchar_t (32 bits on all three). Plain char is signed on i386 and
 * x86_64 and unsigned on aarch64; no result of the library depends on it. A narrow character is one
 * byte moved bit for bit: the char that QEVDJgetChar returns holds the same byte on every target,
 * and reading it through unsigned char or signed char gives the same number everywhere.
 *
 * The floating-point fix. The static Java natives __J2CPP_.fixFloat, __Finalizer_.fixFloat and
 * __OpFix_.fixFloat mask the floating-point underflow exception of the calling thread and return
 * the control state in effect before the call as a 16-bit word in the layout of the x87 control
 * word, zero-extended to a jint, on every target. Bits 0 to 5 are the exception masks, a set bit
 * masked (invalid operation 0x01, denormal operand 0x02, divide by zero 0x04, overflow 0x08,
 * underflow 0x10, inexact 0x20); bits 10 and 11 are the rounding (0 to nearest, 1 down, 2 up,
 * 3 toward zero).
 *   i386, x86_64: the word is the x87 control word. The call sets its underflow mask and reloads it;
 *     nothing else changes.
 *   aarch64: there is no x87 word. The call clears the underflow trap enable of the FPCR (UFE,
 *     bit 11); nothing else changes. The word describes the FPCR before the call: a mask is set
 *     where the matching trap enable (IOE, IDE, DZE, OFE, UFE, IXE) is clear, the rounding comes
 *     from RMode, and bit 6 and the precision field (bits 8 and 9) are set as in a fresh x87 word,
 *     so a thread in the default state gives 0x037F, as on x86_64. Flush-to-zero and default-NaN
 *     have no place in the word. Processors that implement no floating-point traps keep every trap
 *     enable at 0: there underflow is masked from the start and the word always has 0x10 set.
 *
 * Every export that takes a JNI environment returns its neutral value (0, NULL, nothing stored) at
 * once, without any JNI call, when a Java exception is already pending: generated code may chain
 * several exports in one native frame and test for the exception once at the end. (The library's
 * Java_... entry points are the natives of its Java classes, for the virtual machine to call, which
 * never happens with an exception pending, and always with an instance of the native's own class as
 * the object; they rely on both, as every JNI native may. Generated code calls the QEVDJ exports
 * instead, which accept any object, of any class, or NULL.)
 *
 * Threads. These rules hold for every export and for the Java classes of the package.
 * - A wrapper is used by one thread at a time. Its cell is not synchronised: reading a wrapper on
 *   one thread while another thread closes it may read freed memory. Release a wrapper only when no
 *   other thread uses it. The release itself is guarded: close(), deletep() and the finalizer
 *   release a wrapper exactly once, from whatever threads and in whatever order they run. Generated
 *   code that removes entries itself (QEVDJRemoveEntry, then DeleteGlobalRef) must not do so for a
 *   wrapper that another thread is releasing.
 * - The registry lock is a process-private recursive mutex (std::recursive_mutex) with an unbounded
 *   wait. A thread that waits for it sleeps and uses next to no processor time, however long the
 *   holder keeps it; it makes no promise of order. It lives in static storage, constant-initialised
 *   and never destroyed, so registry calls that race with process exit still find it. When the
 *   platform cannot take it, every Java-facing caller raises InternalError ("the object registry
 *   lock cannot be taken") and nothing is half done: a creation frees its new cell, a release frees
 *   and removes nothing (it may be repeated), a string write writes nothing; the C exports for
 *   generated code change and find nothing.
 * - A proxy constructor runs under the registry lock (QEVDJGetorCreateJavaObject), so it must not
 *   block on anything that another thread holds (a lock, a queue, a latch, a thread it joins): if
 *   that thread needs the registry (creating or releasing any wrapper, say), neither ever goes on. Do
 *   such work after get-or-create has returned. The class is found and initialised before the lock
 *   is taken, so static initialisers may create wrappers; but a get-or-create called from a proxy
 *   constructor (or a class the constructor touches first) finds and initialises its class while the
 *   outer call holds the lock, so a class that another thread is initialising, and whose initialiser
 *   needs the registry, never finishes. Initialise such classes before the outer get-or-create.
 * - While a proxy is constructed, the lock is held across JNI calls. When the JVM exits meanwhile,
 *   it freezes that thread at a safepoint with the lock held, and C++ exit-time code (a static
 *   destructor, an atexit handler) that calls a registry export then waits for good. Such code must
 *   not use the registry once the JVM has begun to exit; releases never hold the lock across a JNI
 *   call, so they leave it free.
 * - On Java virtual threads (JDK 21 and later), a virtual thread that waits for the registry lock in
 *   a native frame pins its carrier thread. A blocking proxy constructor plus as few waiting
 *   creators as the scheduler has carriers, less one, stalls every virtual thread. Keep proxy
 *   constructors non-blocking, or call the library from platform threads.
 * - A C++ thread attached with AttachCurrentThread finds classes through the system class loader.
 *   When the package's jar sits in a child class loader (an application server, a plugin),
 *   get-or-create and the converting accessors fail there with NoClassDefFoundError. Call them from
 *   a thread that Java started (whose native frames see the application's loader), or put the jar on
 *   the class path of the system class loader.
 */

QEVDJ_BEGIN_DECLS

/* ---- Object registry: C address -> Java object. These take no JNI environment and may be called
 * from any thread, attached to the Java virtual machine or not. ---- */

/* Enters the pair (javaObject, cAddress). javaObject is a global reference made for the purpose
 * (NewGlobalRef). From here until the entry is removed, that reference belongs to the registry, and
 * whoever removes the entry deletes it:
 * - a release of the object it names (deletep, close, or the finalizer of a wrapper whose handle is
 *   cAddress) removes the entry and deletes the reference, so the object becomes collectable;
 * - generated code that removes the entry itself calls QEVDJRemoveEntry and then DeleteGlobalRef.
 * Once the pair is entered, the caller neither deletes the reference nor uses it again unless it
 * removes the entry itself first: Java code may release the object at any time, and a deleted
 * reference's value may later name another object, even one entered under the same address (so a
 * QEVDJGetJavaObject result that equals the old value proves nothing). When the address already has
 * an entry, the existing entry stays and the new pair is not entered: the reference then stays the
 * caller's (check with QEVDJGetJavaObject beforehand when that can happen).
 * A new wrapper's cell never lands on an address entered here: the library then takes another cell,
 * and the pair stays until it is removed. */
QEVDJ_API void JNICALL QEVDJEnterObjectPair(jobject javaObject, const void *cAddress) QEVDJ_NOEXCEPT;

/* Returns the reference entered for cAddress, or NULL when there is none. The result is the stored
 * reference itself: use it, but do not delete it while the entry stays. */
QEVDJ_API jobject JNICALL QEVDJGetJavaObject(const void *cAddress) QEVDJ_NOEXCEPT;

/* Removes the entry for cAddress, if any. The reference it held is neither deleted nor changed: the
 * caller, having removed the entry, deletes it (DeleteGlobalRef). Generated code that removes (and
 * then deletes) the reference of a wrapper's entry itself must not do so while that wrapper is being
 * released on another thread: the release compares the entry's reference with the wrapper, and
 * whichever removes the entry first deletes the reference. */
QEVDJ_API void JNICALL QEVDJRemoveEntry(const void *cAddress) QEVDJ_NOEXCEPT;

/* ---- Proxies ---- */

/* Returns the Java object entered for cAddress (the registry's own reference: do not delete it), or,
 * when the address is 0 or not entered, a new local reference to a proxy: an instance of className
 * (slash form, e.g. "com/zelmo/qev/nuv/j2cppaccess/PCHAR") built with its
 * (L.../__NullConstructor_;)V constructor, whose handle is cAddress and which does not own the
 * storage. Proxies of PCHAR, PSCHAR and PUCHAR get stringSize = length of the C string in bytes, of
 * PWCHAR the length in 16-bit units (0 for address 0). The registry lock is held throughout, so
 * natives that the constructor calls on this thread proceed and registry calls of other threads wait.
 * The class is found and initialised before the lock is taken, so a static initialiser that creates
 * wrappers never waits for the lock while this thread waits for the initialiser.
 * What the lock's scope means for the constructor: see "Threads" at the top of this header.
 * A registry lock that cannot be taken raises InternalError ("the object registry lock cannot be
 * taken"), as every Java-facing caller of the registry does.
 * On a failed JNI step it returns NULL with the Java exception pending; a class name that is not
 * modified UTF-8, or a type descriptor ("Lpkg/Name;") instead of a class name, is refused the same
 * way with NoClassDefFoundError before any class is looked up. */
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

/* ---- Character conversion bridge. These work on the char field `value` of any object (UCHAR,
 * WCHAR or a class that declares or inherits `value` of type char). Which byte stands for a Java
 * character is decided by the Java class QEVJConvert, of which each call makes its own instance;
 * which 16-bit wide character stands for a multibyte form is decided by the C library in the
 * process's current locale (the library never sets the locale). A wide character is one 16-bit unit;
 * multibyte forms longer than two bytes have no 16-bit wide character here. A null object yields 0
 * with nothing pending; a missing field, or a converter that cannot be made or that throws, yields 0
 * with the Java exception left pending. ---- */

/* The narrow character (one byte) that QEVJConvert.getCharEnc gives for the object's character,
 * which is handed over whole (all 16 bits). */
QEVDJ_API char JNICALL QEVDJgetChar(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;

/* The wide character of the object's character: the C library's 16-bit wide character for the
 * multibyte form that QEVJConvert.getWideCharEnc gives (of which at most the first two bytes are
 * examined), or 0 when those bytes do not form one complete character. */
QEVDJ_API jchar JNICALL QEVDJgetWChar(JNIEnv *env, jobject obj) QEVDJ_NOEXCEPT;

/* Stores the 16 bits of value into the object's character unchanged. Makes no converter. */
QEVDJ_API void JNICALL QEVDJsetChar(JNIEnv *env, jobject obj, jchar value) QEVDJ_NOEXCEPT;

/* ---- Array accessors: copy between a C buffer and the first n elements of a Java array of value
 * objects (UCHAR, WCHAR, SCHAR, USHORT, UINT, ULONG, or subclasses). A getter reads element i's
 * field `value` into buffer[i]; a setter stores a new value object made from buffer[i] at index i.
 * Elements from n on are not touched on either side; n <= 0, a null array or a null buffer copies
 * nothing.
 *
 * Values from Java keep their low bits (an int of -1 in a USHORT gives 65535); values to Java are
 * widened without sign, except the signed char, which keeps its sign. unsigned long is the
 * platform's: on a target with a 64-bit long the Java long's bit pattern is copied whole.
 *
 * Each element's local references are deleted when the element is done, so n is not limited by
 * the local reference capacity. The copy stops at the first element whose Java call raises an
 * exception (an index beyond the array, an element the array cannot hold, a missing field, a
 * converter that throws) and returns with the exception pending; the elements before it are
 * copied, the rest are left as they were. A null element reads as 0 (the converting copies convert
 * U+0000 for it). ---- */

/* Fills buffer[i] with the low 8 bits of the char `value` of element i (UCHAR). */
QEVDJ_API void JNICALL QEVDJgetUCharArray(JNIEnv *env, jobjectArray array, jint n,
                                          unsigned char *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new UCHAR holding buffer[i] widened with zeros (U+0000 to U+00FF). */
QEVDJ_API void JNICALL QEVDJsetUCharArray(JNIEnv *env, jobjectArray array, jint n,
                                          const unsigned char *buffer) QEVDJ_NOEXCEPT;

/* Fills buffer[i] with the char `value` of element i (WCHAR), all 16 bits unchanged. */
QEVDJ_API void JNICALL QEVDJgetWCharArray(JNIEnv *env, jobjectArray array, jint n, jchar *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new WCHAR holding buffer[i] unchanged. */
QEVDJ_API void JNICALL QEVDJsetWCharArray(JNIEnv *env, jobjectArray array, jint n, const jchar *buffer) QEVDJ_NOEXCEPT;

/* Fills buffer[i] with the byte `value` of element i (SCHAR), sign kept. */
QEVDJ_API void JNICALL QEVDJgetSCharArray(JNIEnv *env, jobjectArray array, jint n, signed char *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new SCHAR holding buffer[i], sign kept. */
QEVDJ_API void JNICALL QEVDJsetSCharArray(JNIEnv *env, jobjectArray array, jint n,
                                          const signed char *buffer) QEVDJ_NOEXCEPT;

/* Fills buffer[i] with the low 16 bits of the int `value` of element i (USHORT). */
QEVDJ_API void JNICALL QEVDJgetUShortArray(JNIEnv *env, jobjectArray array, jint n,
                                           unsigned short *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new USHORT holding buffer[i] without sign (0 to 65535). */
QEVDJ_API void JNICALL QEVDJsetUShortArray(JNIEnv *env, jobjectArray array, jint n,
                                           const unsigned short *buffer) QEVDJ_NOEXCEPT;

/* Fills buffer[i] with the low 32 bits of the long `value` of element i (UINT). */
QEVDJ_API void JNICALL QEVDJgetUIntArray(JNIEnv *env, jobjectArray array, jint n, unsigned int *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new UINT holding buffer[i] without sign (0 to 4294967295). */
QEVDJ_API void JNICALL QEVDJsetUIntArray(JNIEnv *env, jobjectArray array, jint n,
                                         const unsigned int *buffer) QEVDJ_NOEXCEPT;

/* Fills buffer[i] from the long `value` of element i (ULONG): its low 32 bits where unsigned long
 * has 32 bits, every bit where it has 64. */
QEVDJ_API void JNICALL QEVDJgetULongArray(JNIEnv *env, jobjectArray array, jint n,
                                          unsigned long *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new ULONG holding buffer[i]: without sign where unsigned long has 32 bits, as
 * the Java long of the same bit pattern where it has 64. */
QEVDJ_API void JNICALL QEVDJsetULongArray(JNIEnv *env, jobjectArray array, jint n,
                                          const unsigned long *buffer) QEVDJ_NOEXCEPT;

/* The converting copies. Each makes one QEVJConvert for the call, before its loop and even for
 * n <= 0 (not for a null array or buffer), and applies the same conversions as the character bridge,
 * element by element. */

/* Fills buffer[i] with the byte that QEVJConvert.getCharEnc gives for the character of element i. */
QEVDJ_API void JNICALL QEVDJgetUCharArray1_1(JNIEnv *env, jobjectArray array, jint n,
                                             unsigned char *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new UCHAR holding the character that QEVJConvert.returnChar gives for the
 * byte buffer[i]. */
QEVDJ_API void JNICALL QEVDJsetUCharArray1_1(JNIEnv *env, jobjectArray array, jint n,
                                             const unsigned char *buffer) QEVDJ_NOEXCEPT;
/* Fills buffer[i] with the wide character of the form that QEVJConvert.getWideCharEnc gives for the
 * character of element i, as QEVDJgetWChar does: 0 when those bytes do not form one character. */
QEVDJ_API void JNICALL QEVDJgetWCharArray1_1(JNIEnv *env, jobjectArray array, jint n, jchar *buffer) QEVDJ_NOEXCEPT;
/* Stores at index i a new WCHAR holding the character that QEVJConvert.returnWChar gives for the
 * byte pair of buffer[i]: the first two bytes of its multibyte form in the current locale, the
 * second 0 for a one-byte form, {0, 0} when it has none (a lone surrogate, a character the locale
 * cannot represent). */
QEVDJ_API void JNICALL QEVDJsetWCharArray1_1(JNIEnv *env, jobjectArray array, jint n,
                                             const jchar *buffer) QEVDJ_NOEXCEPT;

QEVDJ_END_DECLS

/*
 * The size of a string wrapper's buffer. No export tells how many bytes or units the buffer of a
 * PCHAR, PUCHAR, PSCHAR or PWCHAR holds: C++ code that writes into it learns the size from the Java
 * side, whose method capacity() (a long, "()J") gives it for every buffer the library allocated for a
 * wrapper, in bytes for PCHAR, PUCHAR and PSCHAR and in 16-bit units for PWCHAR, the terminator
 * included: the buffer takes capacity() - 1 characters and the terminator. Generated code gets it as
 * an argument that the Java side passes beside the wrapper, or calls the method through JNI
 * (CallLongMethod) on a wrapper of the package's own classes. It is 0 for a proxy (storage of C++
 * code, whose size only that code knows), which is never the size of one of the library's buffers. A
 * released wrapper raises IllegalStateException. The int field stringSize of a proxy is the length of
 * the C string it was made for, not a size. The library's own writers (setString, setBytes and
 * PWCHAR's setUnits) refuse with IndexOutOfBoundsException a text that does not fit a buffer whose
 * size they know, and cannot check storage of C++ code.
 */

#ifdef __cplusplus
/* C++ only: the storage of a wrapper or proxy as a T*, the address in the object's field `handle`
 * (read with QEVDJgetHandle). It is nullptr when that address is 0 (a released wrapper, a proxy for a
 * null address), when the object is null, and when QEVDJgetHandle yields 0 for a failed JNI step
 * (NoSuchFieldError pending) or a pending exception. T is the C type the storage holds (int for PINT
 * and RINT, char for PCHAR, jchar for PWCHAR and RWCHAR, the C++ class of a proxy); nothing checks
 * it. Not an export: it is compiled into the caller. */
template <typename T>
inline T *QEVDJCellAs(JNIEnv *env, jobject wrapper) noexcept {
  static_assert(sizeof(QEVDJAddress) == sizeof(T *), "a C address travels at pointer width");
  /* Same width both ways, so every bit of the address comes back. */
  return reinterpret_cast<T *>(QEVDJgetHandle(env, wrapper));
}
#endif

#endif /* QEVTJS20_H_ */
