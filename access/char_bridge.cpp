// The character bridge for generated code: one Java character of a value object read as a C narrow
// or wide character, and a 16-bit value stored into it.
#include "access/char_rules.h"
#include "frame/field_lookup.h"
#include "frame/names.h"

namespace qev::access {
namespace {

// The object's char field `value`. False when the object is null (nothing pending) or has no such
// field (NoSuchFieldError pending): the caller then makes no converter.
bool ReadCharacter(JNIEnv *env, jobject obj, jchar *character) noexcept {
  static frame::FieldSite value{frame::kValueField, frame::kCharSig};
  jfieldID field = frame::FindField(env, obj, value);
  if (field == nullptr) return false;
  *character = frame::FieldCalls<jchar>::Read(env, obj, field);
  return true;
}

}  // namespace
}  // namespace qev::access

using qev::access::ReadCharacter;

QEV_EXPORT char JNICALL QEVDJgetChar(JNIEnv *env, jobject obj) noexcept {
  jchar character = 0;
  if (!ReadCharacter(env, obj, &character)) return 0;
  const qev::access::NarrowEncoding encoding(env);
  jbyte narrow = 0;
  if (!encoding.ok() || !encoding.Apply(character, &narrow)) return 0;
  return static_cast<char>(narrow);
}

QEV_EXPORT jchar JNICALL QEVDJgetWChar(JNIEnv *env, jobject obj) noexcept {
  jchar character = 0;
  if (!ReadCharacter(env, obj, &character)) return 0;
  const qev::access::WideEncoding encoding(env);
  jchar wide = 0;
  if (!encoding.ok() || !encoding.Apply(character, &wide)) return 0;
  return wide;
}

QEV_EXPORT void JNICALL QEVDJsetChar(JNIEnv *env, jobject obj, jchar value) noexcept {
  static qev::frame::FieldSite field{qev::frame::kValueField, qev::frame::kCharSig};
  qev::frame::WriteField<jchar>(env, obj, field, value);
}
