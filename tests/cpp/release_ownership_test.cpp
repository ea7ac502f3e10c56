// Who owns what around a release and a refused creation: the bound of a string cell whose address
// generated code had already entered, and the reference of a pair that generated code entered (the
// registry's from entry to removal: whoever removes the entry deletes it).
#include <cstdint>
#include <string>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using namespace qev_test;

class ReleaseOwnershipTest : public JniTest {
 protected:
  const void *AddressOf(jobject w) {
    return reinterpret_cast<const void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
  }
  jobject NewPchar(jint size) { return NewWith(Pkg("PCHAR").c_str(), "(I)V", size); }
  void Call(jobject obj, const char *name, const char *sig, jobject arg = nullptr) {
    jmethodID m = env_->GetMethodID(env_->GetObjectClass(obj), name, sig);
    if (arg != nullptr) {
      env_->CallVoidMethod(obj, m, arg);
    } else {
      env_->CallVoidMethod(obj, m);
    }
  }
};

// A string buffer that the library allocated keeps its bound even when generated code's stale pair
// sits at the address the allocator hands out first: the wrapper gets another address, entered with
// its capacity (had it been left without an entry, a longer text would be written past the end).
TEST_F(ReleaseOwnershipTest, BufferAfterAGeneratedPairAtItsAddressStillRefusesALongerText) {
  jobject probe = NewPchar(3);
  ASSERT_EQ(TakeException(), "");
  const void *cell = AddressOf(probe);
  Call(probe, "close", "()V");  // frees the 4-byte buffer
  ASSERT_EQ(TakeException(), "");
  jobject squatter = env_->NewGlobalRef(New(Pkg("__J2CPP_").c_str()));
  QEVDJEnterObjectPair(squatter, cell);  // generated code's pair, left at a freed address

  jobject w = NewPchar(3);  // a 4-byte buffer again: the allocator would hand the same block back
  ASSERT_EQ(TakeException(), "");
  EXPECT_NE(AddressOf(w), cell);
  Call(w, "setString", "(Ljava/lang/String;)V", env_->NewStringUTF("123456789"));
  EXPECT_EQ(TakeException(), "java.lang.IndexOutOfBoundsException")
      << "a 10-byte text was written into the 4-byte buffer the library allocated";
  EXPECT_EQ(QEVDJGetJavaObject(cell), squatter);
  Call(w, "close", "()V");
  EXPECT_EQ(TakeException(), "");
  QEVDJRemoveEntry(cell);
  env_->DeleteGlobalRef(squatter);
}

// A Java peer that generated code entered at its own address (NewGlobalRef, then
// QEVDJEnterObjectPair) belongs to the registry from then on: the peer's release removes the entry
// and deletes that reference, so the peer can be collected. Had the release left the reference, the
// peer would stay reachable for good (nothing else knows the reference any more).
TEST_F(ReleaseOwnershipTest, ReleaseOfAPeerDeletesTheReferenceGeneratedCodeEntered) {
  for (const char *release : {"deletep", "finalizer"}) {
    SCOPED_TRACE(release);
    static int storage[2];  // the C++ object the peer stands for
    const void *address = &storage[release[0] == 'd' ? 0 : 1];
    jobject peer = QEVDJGetorCreateJavaObject(env_, Pkg("PINT").c_str(), address);
    ASSERT_NE(peer, nullptr);
    jweak watch = env_->NewWeakGlobalRef(peer);
    QEVDJEnterObjectPair(env_->NewGlobalRef(peer), address);
    ASSERT_TRUE(env_->IsSameObject(QEVDJGetJavaObject(address), peer));
    {
      JniTable table(env_);
      Call(peer, release, "()V");
      ASSERT_EQ(TakeException(), "");
      EXPECT_EQ(table.counts().global_refs_deleted, 1) << "the entry's reference is deleted with the entry";
    }
    EXPECT_EQ(QEVDJGetJavaObject(address), nullptr);
    env_->DeleteLocalRef(peer);
    // Nothing holds the peer now: collections take it. The peer's class has a finalizer, so the
    // weak reference clears only once the finalizer thread has run it and a later collection ran.
    jclass system = FindClass("java/lang/System");
    jmethodID gc = env_->GetStaticMethodID(system, "gc", "()V");
    jmethodID run_finalization = env_->GetStaticMethodID(system, "runFinalization", "()V");
    for (int i = 0; i < 500 && env_->IsSameObject(watch, nullptr) != JNI_TRUE; ++i) {
      env_->CallStaticVoidMethod(system, gc);
      ASSERT_EQ(TakeException(), "");
      env_->CallStaticVoidMethod(system, run_finalization);
      ASSERT_EQ(TakeException(), "");
    }
    EXPECT_TRUE(env_->IsSameObject(watch, nullptr)) << "the released peer is still reachable";
    env_->DeleteWeakGlobalRef(watch);
  }
}

// Generated code that removes its pair itself deletes the reference: the later release of the peer
// finds no entry and deletes nothing (a second deletion would stop the checked JNI).
TEST_F(ReleaseOwnershipTest, GeneratedCodeThatRemovesItsPairDeletesTheReferenceItself) {
  const void *address = reinterpret_cast<const void *>(0x5eed0);
  jobject object = New(Pkg("__J2CPP_").c_str());
  QEVDJsetHandle(env_, object, reinterpret_cast<std::uintptr_t>(address));
  jobject ref = env_->NewGlobalRef(object);
  QEVDJEnterObjectPair(ref, address);
  QEVDJRemoveEntry(address);
  EXPECT_EQ(env_->GetObjectRefType(ref), JNIGlobalRefType) << "removing the entry deletes nothing";
  env_->DeleteGlobalRef(ref);
  JniTable table(env_);
  Call(object, "deletep", "()V");
  ASSERT_EQ(TakeException(), "");
  EXPECT_EQ(table.counts().global_refs_deleted, 0);
}

}  // namespace
