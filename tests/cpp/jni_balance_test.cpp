// Every export leaves JNI resources balanced: global references, UTF chars and array elements that
// it acquires it also releases (or, for a wrapper's own global reference, hands to the registry and
// takes back on release). The JNI function table of this thread's environment is swapped for a copy
// whose acquire/release entries count calls.
#include <functional>
#include <vector>

#include "frame/names.h"
#include "jvm_harness.h"

extern "C" {
void J2CA_NATIVE(_1_1J2CPP_1, deletep)(JNIEnv *, jobject) noexcept;
void J2CA_NATIVE(PINT, InitPINT_1pI)(JNIEnv *, jobject, jint) noexcept;
void J2CA_NATIVE(PINT, finalizer)(JNIEnv *, jobject) noexcept;
jint J2CA_NATIVE(PINT, intValue)(JNIEnv *, jobject) noexcept;
}

namespace qev_test {

struct Counts {
  long global_refs = 0;  // made minus deleted
  long utf_chars = 0;    // acquired minus released
  long byte_elements = 0;
  bool operator==(const Counts &o) const {
    return global_refs == o.global_refs && utf_chars == o.utf_chars && byte_elements == o.byte_elements;
  }
};

namespace {

JNINativeInterface_ g_real;
Counts g_counts;

jobject JNICALL CountNewGlobalRef(JNIEnv *env, jobject obj) {
  jobject r = g_real.NewGlobalRef(env, obj);
  if (r != nullptr) ++g_counts.global_refs;
  return r;
}
void JNICALL CountDeleteGlobalRef(JNIEnv *env, jobject ref) {
  if (ref != nullptr) --g_counts.global_refs;
  g_real.DeleteGlobalRef(env, ref);
}
const char *JNICALL CountGetStringUTFChars(JNIEnv *env, jstring s, jboolean *copy) {
  const char *r = g_real.GetStringUTFChars(env, s, copy);
  if (r != nullptr) ++g_counts.utf_chars;
  return r;
}
void JNICALL CountReleaseStringUTFChars(JNIEnv *env, jstring s, const char *chars) {
  --g_counts.utf_chars;
  g_real.ReleaseStringUTFChars(env, s, chars);
}
jbyte *JNICALL CountGetByteArrayElements(JNIEnv *env, jbyteArray a, jboolean *copy) {
  jbyte *r = g_real.GetByteArrayElements(env, a, copy);
  if (r != nullptr) ++g_counts.byte_elements;
  return r;
}
void JNICALL CountReleaseByteArrayElements(JNIEnv *env, jbyteArray a, jbyte *e, jint mode) {
  if (mode != JNI_COMMIT) --g_counts.byte_elements;
  g_real.ReleaseByteArrayElements(env, a, e, mode);
}

}  // namespace

// Installs the counting table on this thread's environment for the life of the object.
class CountingTable {
 public:
  explicit CountingTable(JNIEnv *env) : env_(env), saved_(env->functions) {
    g_real = *env->functions;
    table_ = g_real;
    table_.NewGlobalRef = &CountNewGlobalRef;
    table_.DeleteGlobalRef = &CountDeleteGlobalRef;
    table_.GetStringUTFChars = &CountGetStringUTFChars;
    table_.ReleaseStringUTFChars = &CountReleaseStringUTFChars;
    table_.GetByteArrayElements = &CountGetByteArrayElements;
    table_.ReleaseByteArrayElements = &CountReleaseByteArrayElements;
    env_->functions = &table_;
  }
  ~CountingTable() { env_->functions = saved_; }
  Counts Take() {
    Counts c = g_counts;
    g_counts = Counts{};
    return c;
  }

 private:
  JNIEnv *env_;
  const JNINativeInterface_ *saved_;
  JNINativeInterface_ table_;
};

}  // namespace qev_test

namespace {

using namespace qev_test;

class JniBalanceTest : public JniTest {
 protected:
  struct Step {
    const char *name;
    std::function<void(JNIEnv *)> call;
    Counts expected;  // net change the step must leave
  };

  void Run(const std::vector<Step> &steps) {
    CountingTable counting(env_);
    counting.Take();
    for (const Step &s : steps) {
      s.call(env_);
      Counts got = counting.Take();
      EXPECT_EQ(got.global_refs, s.expected.global_refs) << s.name;
      EXPECT_EQ(got.utf_chars, s.expected.utf_chars) << s.name;
      EXPECT_EQ(got.byte_elements, s.expected.byte_elements) << s.name;
      env_->ExceptionClear();
    }
  }
};

TEST_F(JniBalanceTest, WrapperProtocolsAndAccessors) {
  jobject pint = env_->AllocObject(FindClass(Pkg("PINT").c_str()));
  env_->SetBooleanField(pint, Field(pint, "delete_c_object", "Z"), JNI_TRUE);
  jobject box = New(Pkg("FieldBoxes$IntBox").c_str());
  jobject empty = New(Pkg("FieldBoxes$Empty").c_str());
  Run({
      {"create enters one global reference", [&](JNIEnv *e) { J2CA_NATIVE(PINT, InitPINT_1pI)(e, pint, 4); }, {1, 0, 0}},
      {"getter", [&](JNIEnv *e) { J2CA_NATIVE(PINT, intValue)(e, pint); }, {}},
      {"proxy for the entered address",
       [&](JNIEnv *e) {
         QEVDJGetorCreateJavaObject(e, Pkg("PINT").c_str(),
                                    reinterpret_cast<void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(e, pint))));
       },
       {}},
      {"new proxy", [&](JNIEnv *e) { QEVDJGetorCreateJavaObject(e, Pkg("PCHAR").c_str(), "x"); }, {}},
      {"failed proxy", [&](JNIEnv *e) { QEVDJGetorCreateJavaObject(e, Pkg("Nope").c_str(), "x"); }, {}},
      {"deletep takes it back", [&](JNIEnv *e) { J2CA_NATIVE(_1_1J2CPP_1, deletep)(e, pint); }, {-1, 0, 0}},
      {"finalizer after deletep", [&](JNIEnv *e) { J2CA_NATIVE(PINT, finalizer)(e, pint); }, {}},
      {"field accessors", [&](JNIEnv *e) { QEVDJsetInt(e, box, QEVDJgetInt(e, box) + 1); }, {}},
      {"missing field", [&](JNIEnv *e) { QEVDJgetHandle(e, empty); }, {}},
  });
}

TEST_F(JniBalanceTest, AllocationFailureLeavesNoGlobalReference) {
  jobject pint = env_->AllocObject(FindClass(Pkg("PINT").c_str()));
  Run({{"failed creation",
        [&](JNIEnv *e) {
          QEVDJTestFailNextAllocations(1);
          J2CA_NATIVE(PINT, InitPINT_1pI)(e, pint, 4);
        },
        {}}});
}

}  // namespace
