// The character conversion rules: the C library's multibyte conversions in the current locale, and
// the calls into the Java converter class QEVJConvert.
#include "access/char_rules.h"

#include <climits>
#include <cwchar>

#include "frame/multibyte.h"
#include "frame/names.h"

namespace qev::access {
namespace {

// Byte-pair decoding looks at no more than two bytes: a byte pair carries forms of one or two bytes.
constexpr std::size_t kPairBytes = 2;

// Room for the longest multibyte character of any locale: MB_LEN_MAX bounds MB_CUR_MAX.
constexpr std::size_t kFormBytes = MB_LEN_MAX > kPairBytes ? MB_LEN_MAX : kPairBytes;

constexpr jchar kMaxWide = 0xFFFF;

// A new converter object through the class's no-argument constructor. Null when the class is missing
// (its error already pending), or with the constructor's exception pending.
jobject NewConverterObject(JNIEnv *env, jclass converter_class) noexcept {
  if (converter_class == nullptr) return nullptr;
  static frame::MethodSite no_arg_ctor{frame::kCtorName, frame::kNoArgVoidSig};
  jmethodID ctor = frame::MethodIn(env, converter_class, no_arg_ctor);
  if (ctor == nullptr) return nullptr;
  frame::LocalRef<jobject> object(env, env->NewObject(converter_class, ctor));
  if (env->ExceptionCheck()) return nullptr;
  return object.release();
}

// The method site (with the fast build's IDs) of one converter method.
template <const char *kName, const char *kSig>
const frame::MethodSite &Method() noexcept {
  static frame::MethodSite site{kName, kSig};
  return site;
}

}  // namespace

bool DecodeMultibyte(const jbyte *bytes, std::size_t length, jchar *wide) noexcept {
  const std::size_t examined = length < kPairBytes ? length : kPairBytes;
  if (examined == 0) return false;
  char form[kPairBytes];
  for (std::size_t i = 0; i < examined; ++i) form[i] = static_cast<char>(bytes[i]);
  // The restartable form with a state of our own: mbtowc's hidden state is shared by all threads.
  std::mbstate_t state{};
  wchar_t decoded = 0;
  const std::size_t consumed = std::mbrtowc(&decoded, form, examined, &state);
  if (consumed == static_cast<std::size_t>(-1) || consumed == static_cast<std::size_t>(-2)) return false;
  // A character beyond 16 bits has no 16-bit wide character (none has a form of two bytes or fewer in
  // the locales the library is used with, but the C library's wchar_t would allow it).
  if (decoded < 0 || static_cast<unsigned long>(decoded) > kMaxWide) return false;
  *wide = static_cast<jchar>(decoded);
  return true;
}

BytePair EncodeMultibyte(jchar wide) noexcept {
  BytePair pair{{0, 0}};
  // A lone UTF-16 surrogate is half of a character, not a character: it has no multibyte form.
  if (frame::IsSurrogate(wide)) return pair;
  char form[kFormBytes] = {};
  std::mbstate_t state{};
  const std::size_t written = std::wcrtomb(form, static_cast<wchar_t>(wide), &state);
  if (written == static_cast<std::size_t>(-1)) return pair;  // not representable in this locale
  // The first two bytes, whatever the form's length: the pair has room for no more.
  pair.bytes[0] = static_cast<jbyte>(form[0]);
  pair.bytes[1] = static_cast<jbyte>(form[1]);
  return pair;
}

bool DecodeBytePair(JNIEnv *env, jbyteArray array, jchar *wide) noexcept {
  if (array == nullptr) return false;
  const jsize length = env->GetArrayLength(array);
  const jsize examined = length < static_cast<jsize>(kPairBytes) ? length : static_cast<jsize>(kPairBytes);
  jbyte bytes[kPairBytes] = {0, 0};
  // A copy of the few bytes looked at: the Java array is never pinned or written back.
  if (examined > 0) {
    env->GetByteArrayRegion(array, 0, examined, bytes);
    if (env->ExceptionCheck()) return false;
  }
  return DecodeMultibyte(bytes, static_cast<std::size_t>(examined), wide);
}

jbyteArray EncodeBytePair(JNIEnv *env, jchar wide) noexcept {
  const BytePair pair = EncodeMultibyte(wide);
  jbyteArray array = env->NewByteArray(static_cast<jsize>(kPairBytes));
  if (array == nullptr) return nullptr;  // OutOfMemoryError pending
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(kPairBytes), pair.bytes);
  return array;
}

Converter::Converter(JNIEnv *env, const frame::MethodSite &method) noexcept
    : env_(env),
      class_(env, env->FindClass(frame::kConvertClass)),
      object_(env, NewConverterObject(env, class_.get())) {
  if (object_.ok()) method_ = frame::MethodIn(env, class_.get(), method);
}

NarrowEncoding::NarrowEncoding(JNIEnv *env) noexcept
    : converter_(env, Method<frame::kGetCharEncMethod, frame::kGetCharEncSig>()) {}

bool NarrowEncoding::Apply(jchar character, jbyte *narrow) const noexcept {
  JNIEnv *env = converter_.env();
  jvalue args[1];
  args[0].c = character;
  const jbyte result = env->CallByteMethodA(converter_.object(), converter_.method(), args);
  if (env->ExceptionCheck()) return false;
  *narrow = result;
  return true;
}

WideEncoding::WideEncoding(JNIEnv *env) noexcept
    : converter_(env, Method<frame::kGetWideCharEncMethod, frame::kGetWideCharEncSig>()) {}

bool WideEncoding::Apply(jchar character, jchar *wide) const noexcept {
  JNIEnv *env = converter_.env();
  jvalue args[1];
  args[0].c = character;
  frame::LocalRef<jbyteArray> form(
      env, static_cast<jbyteArray>(env->CallObjectMethodA(converter_.object(), converter_.method(), args)));
  if (env->ExceptionCheck()) return false;
  jchar decoded = 0;  // fresh for every character: a failed decoding gives 0, never a stale value
  if (!DecodeBytePair(env, form.get(), &decoded) && env->ExceptionCheck()) return false;
  *wide = decoded;
  return true;
}

NarrowDecoding::NarrowDecoding(JNIEnv *env) noexcept
    : converter_(env, Method<frame::kReturnCharMethod, frame::kReturnCharSig>()),
      scratch_(env, converter_.ok() ? env->NewByteArray(1) : nullptr) {}

bool NarrowDecoding::Apply(jbyte narrow, jchar *character) const noexcept {
  JNIEnv *env = converter_.env();
  env->SetByteArrayRegion(scratch_.get(), 0, 1, &narrow);
  jvalue args[1];
  args[0].l = scratch_.get();
  const jchar result = env->CallCharMethodA(converter_.object(), converter_.method(), args);
  if (env->ExceptionCheck()) return false;
  *character = result;
  return true;
}

WideDecoding::WideDecoding(JNIEnv *env) noexcept
    : converter_(env, Method<frame::kReturnWCharMethod, frame::kReturnWCharSig>()) {}

bool WideDecoding::Apply(jchar wide, jchar *character) const noexcept {
  JNIEnv *env = converter_.env();
  frame::LocalRef<jbyteArray> pair(env, EncodeBytePair(env, wide));
  if (!pair.ok()) return false;  // OutOfMemoryError pending
  jvalue args[1];
  args[0].l = pair.get();
  const jchar result = env->CallCharMethodA(converter_.object(), converter_.method(), args);
  if (env->ExceptionCheck()) return false;
  *character = result;
  return true;
}

}  // namespace qev::access
