// Test-only natives that place a C string at the very end of readable memory: its terminator is the
// last byte of a page whose successor is mapped without access, as a string at the end of a mapped file
// or of a C++ arena may be. A read of one byte past the terminator faults.
#include <jni.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "qevtjs20.h"

namespace {

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The start of the two pages that placeAtPageEnd mapped for the string at `text`.
void *MappingOf(std::uintptr_t text, std::size_t page) {
  return reinterpret_cast<void *>((text & ~(static_cast<std::uintptr_t>(page) - 1)));
}

}  // namespace

extern "C" {

// Copies the bytes of `text` and a terminator so that the terminator is the last byte of a readable
// page followed by an inaccessible one. Returns the address of the first byte, or 0 when the text does
// not fit one page or the memory cannot be mapped.
JNIEXPORT jlong JNICALL Java_com_zelmo_qev_nuv_j2cppaccess_PageEdgeNatives_placeAtPageEnd(JNIEnv *env, jclass,
                                                                                          jbyteArray text) {
  const std::size_t page = PageSize();
  const auto length = static_cast<std::size_t>(env->GetArrayLength(text));
  if (length + 1 > page) return 0;
  void *mapping = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return 0;
  auto *base = static_cast<char *>(mapping);
  if (mprotect(base + page, page, PROT_NONE) != 0) {
    munmap(mapping, 2 * page);
    return 0;
  }
  char *start = base + page - (length + 1);
  env->GetByteArrayRegion(text, 0, static_cast<jsize>(length), reinterpret_cast<jbyte *>(start));
  start[length] = '\0';
  return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(start));
}

// Unmaps the pages of a string that placeAtPageEnd placed.
JNIEXPORT void JNICALL Java_com_zelmo_qev_nuv_j2cppaccess_PageEdgeNatives_unmap(JNIEnv *, jclass, jlong address) {
  const std::size_t page = PageSize();
  munmap(MappingOf(static_cast<std::uintptr_t>(address), page), 2 * page);
}

// A proxy of the class for the address, as generated code gets one (QEVDJGetorCreateJavaObject).
JNIEXPORT jobject JNICALL Java_com_zelmo_qev_nuv_j2cppaccess_PageEdgeNatives_proxy(JNIEnv *env, jclass,
                                                                                   jstring class_name, jlong address) {
  char name[256] = {};  // a class name of the package, ASCII: one byte a character
  const jsize length = env->GetStringLength(class_name);
  if (length <= 0 || length >= static_cast<jsize>(sizeof name)) return nullptr;
  env->GetStringUTFRegion(class_name, 0, length, name);
  return QEVDJGetorCreateJavaObject(env, name, reinterpret_cast<const void *>(static_cast<std::uintptr_t>(address)));
}

}  // extern "C"
