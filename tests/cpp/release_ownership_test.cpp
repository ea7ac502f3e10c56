// Who owns what around a release and a refused creation: the bound of a string cell whose address
// generated code had already entered, and the reference of a pair that generated code entered.
#include <cstdint>
#include <string>

#include "frame/names.h"
#include "frame/natives.h"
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

// QEVDJEnterObjectPair promises that the registry never deletes the reference it was given: the
// caller keeps owning it. Releasing the object (deletep) must therefore leave that reference to
// generated code, which deletes it when it removes its pair. Here the release deletes it, and
// generated code's own DeleteGlobalRef is a second deletion (-Xcheck:jni stops the JVM).
TEST_F(ReleaseOwnershipTest, DeletepLeavesGeneratedCodesReferenceToIt) {
  const void *address = reinterpret_cast<const void *>(0x5eed0);
  jobject object = New(Pkg("__J2CPP_").c_str());
  QEVDJsetHandle(env_, object, reinterpret_cast<std::uintptr_t>(address));
  jobject ref = env_->NewGlobalRef(object);
  QEVDJEnterObjectPair(ref, address);
  Call(object, "deletep", "()V");
  ASSERT_EQ(TakeException(), "");
  // Generated code's tear-down of its pair: remove by address, then delete the reference it made.
  QEVDJRemoveEntry(address);
  EXPECT_EQ(env_->GetObjectRefType(ref), JNIGlobalRefType) << "the release deleted generated code's reference";
  env_->DeleteGlobalRef(ref);
}

}  // namespace
