// Every export leaves JNI resources balanced: global references, UTF chars and array elements that
// it acquires it also releases (or, for a wrapper's own global reference, hands to the registry and
// takes back on release). The harness's JniTable counts the calls on this thread.
#include <functional>
#include <string>
#include <vector>

#include "convert_double.h"
#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"
#include "wrappers/family_rows.h"

namespace {

using namespace qev_test;

// The net change a step leaves: global references made minus deleted, UTF chars and byte array
// elements acquired minus released.
struct Counts {
  // Signed, because a step that only releases leaves a negative balance, as deletep's expected -1
  // does.
  long global_refs = 0;
  long utf_chars = 0;
  long byte_elements = 0;
};

// Copies only the three balances that Step compares. Local reference and frame counts, which the
// table also keeps, are not checked here.
Counts Net(const JniCounts &c) { return Counts{c.global_refs(), c.utf_chars(), c.byte_elements()}; }

// Builds a table of named steps, each pairing one call with the net JNI balance it must leave, so
// a single loop both runs and checks many exports.
class JniBalanceTest : public JniTest {
 protected:
  // One row of the table. The name is streamed into every failed expectation so the failing row
  // can be told apart.
  struct Step {
    std::string name;
    std::function<void(JNIEnv *)> call;
    Counts expected;  // net change the step must leave
  };

  // Each step runs in a local frame of its own, so a long table stays within the frame's capacity;
  // what the steps share is made before Run.
  void Run(const std::vector<Step> &steps) {
    // Installing the table swaps the env's function table until Run returns. The calls made by
    // every step, and by Run itself, pass through its shims.
    JniTable counting(env_);
    // Zeroes the counts before the first step, so each later Take returns only what the step just
    // before it did.
    counting.Take();
    for (const Step &s : steps) {
      // Sixteen local slots per step, enough for the few strings, arrays and results one call
      // makes. A failure here ends the run rather than letting steps spill into the test's frame.
      ASSERT_EQ(env_->PushLocalFrame(16), JNI_OK);
      s.call(env_);
      // Take both returns and zeroes the counts, so the next step starts from nothing.
      const Counts got = Net(counting.Take());
      EXPECT_EQ(got.global_refs, s.expected.global_refs) << s.name;
      EXPECT_EQ(got.utf_chars, s.expected.utf_chars) << s.name;
      EXPECT_EQ(got.byte_elements, s.expected.byte_elements) << s.name;
      // Refused creations, null inputs and past-the-end copies leave an exception pending.
      // Clearing it here keeps the pop below, the next step and TearDown's pending-exception check
      // from tripping over it.
      env_->ExceptionClear();
      // Frees every local reference the step made, including the strings and arrays its lambda
      // built as arguments.
      env_->PopLocalFrame(nullptr);
    }
  }

  // An owning wrapper of the class, made without its Java constructor so that the step runs the
  // creation native itself.
  jobject Wrapper(const char *cls) {
    // AllocObject skips the Java constructor, so nothing is created or entered until the step
    // calls a creation native. The boolean field marks the wrapper as owning.
    jobject w = env_->AllocObject(FindClass(Pkg(cls).c_str()));
    env_->SetBooleanField(w, Field(w, "delete_c_object", "Z"), JNI_TRUE);
    return w;
  }
  // The array is a local reference in the current step's frame, so it is gone once that step's
  // frame is popped.
  static jbyteArray Bytes(JNIEnv *e, const std::vector<jbyte> &bytes) { return ConvertDoubleScope::NewBytes(e, bytes); }
};

// The natives of one string wrapper class.
struct StringNatives {
  const char *cls;
  void (*init_size)(JNIEnv *, jobject, jint);
  void (*init_string)(JNIEnv *, jobject, jstring);
  void (*init_bytes)(JNIEnv *, jobject, jbyteArray);
  jstring (*to_string)(JNIEnv *, jobject);
  jbyteArray (*to_bytes)(JNIEnv *, jobject);
  void (*set_string)(JNIEnv *, jobject, jstring);
  void (*set_bytes)(JNIEnv *, jobject, jbyteArray);
  void (*finalizer)(JNIEnv *, jobject);
};
// Pastes the class name into the JNI-mangled export names, where _1 encodes an underscore.
// Arguments after the class are ignored, and the trailing comma lets a row list expand straight
// into an initializer.
#define QEV_STRING_NATIVES(Class, ...)                                   \
  StringNatives{#Class,                                                  \
                &QEV_NATIVE(Class, Init##Class##_1pI),                   \
                &QEV_NATIVE(Class, Init##Class##_1pLjava_1lang_1String), \
                &QEV_NATIVE(Class, Init##Class##_1pBa),                  \
                &QEV_NATIVE(Class, toString_1p),                         \
                &QEV_NATIVE(Class, toBytes_1p),                          \
                &QEV_NATIVE(Class, setString_1pS),                       \
                &QEV_NATIVE(Class, setByte_1pBa),                        \
                &QEV_NATIVE(Class, finalizer)},
// The rows from QEV_BYTE_STRING_ROWS plus PWCHAR. PWCHAR's jchar argument is dropped by the macro.
const StringNatives kStringClasses[] = {QEV_BYTE_STRING_ROWS(QEV_STRING_NATIVES) QEV_STRING_NATIVES(PWCHAR, jchar)};
#undef QEV_STRING_NATIVES

// One array export over a three-element array of its value class: a copy of all three, and one
// that runs past the array's end (the exception path).
struct ArrayCall {
  const char *name;
  const char *value_class;
  // Also builds the constructor signature below, e.g. 'J' gives "(J)V". It picks the jvalue member
  // as well.
  char sig;  // of the value class's `value`
  // Calls the export with the given element count, over a buffer of its own.
  void (*call)(JNIEnv *, jobjectArray, jint);
};
// Eight zeroed slots leave room for both counts the steps pass, 3 and 5, so the native buffer is
// never overrun even when the Java array is.
template <typename C, void (*F)(JNIEnv *, jobjectArray, jint, C *) noexcept>
void CallGetter(JNIEnv *e, jobjectArray a, jint n) {
  C buffer[8] = {};
  F(e, a, n, buffer);
}
template <typename C, void (*F)(JNIEnv *, jobjectArray, jint, const C *) noexcept>
void CallSetter(JNIEnv *e, jobjectArray a, jint n) {
  // Eight nonzero values, so a setter asked for 5 elements still reads inside the buffer.
  const C buffer[8] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
  F(e, a, n, buffer);
}
// Each get and set export paired with its value class. UINT and ULONG values are built from a
// long, USHORT from an int.
const ArrayCall kArrayCalls[] = {
    {"QEVDJgetUCharArray", "UCHAR", 'C', &CallGetter<unsigned char, QEVDJgetUCharArray>},
    {"QEVDJsetUCharArray", "UCHAR", 'C', &CallSetter<unsigned char, QEVDJsetUCharArray>},
    {"QEVDJgetWCharArray", "WCHAR", 'C', &CallGetter<jchar, QEVDJgetWCharArray>},
    {"QEVDJsetWCharArray", "WCHAR", 'C', &CallSetter<jchar, QEVDJsetWCharArray>},
    {"QEVDJgetSCharArray", "SCHAR", 'B', &CallGetter<signed char, QEVDJgetSCharArray>},
    {"QEVDJsetSCharArray", "SCHAR", 'B', &CallSetter<signed char, QEVDJsetSCharArray>},
    {"QEVDJgetUShortArray", "USHORT", 'I', &CallGetter<unsigned short, QEVDJgetUShortArray>},
    {"QEVDJsetUShortArray", "USHORT", 'I', &CallSetter<unsigned short, QEVDJsetUShortArray>},
    {"QEVDJgetUIntArray", "UINT", 'J', &CallGetter<unsigned int, QEVDJgetUIntArray>},
    {"QEVDJsetUIntArray", "UINT", 'J', &CallSetter<unsigned int, QEVDJsetUIntArray>},
    {"QEVDJgetULongArray", "ULONG", 'J', &CallGetter<unsigned long, QEVDJgetULongArray>},
    {"QEVDJsetULongArray", "ULONG", 'J', &CallSetter<unsigned long, QEVDJsetULongArray>},
    {"QEVDJgetUCharArray1_1", "UCHAR", 'C', &CallGetter<unsigned char, QEVDJgetUCharArray1_1>},
    {"QEVDJsetUCharArray1_1", "UCHAR", 'C', &CallSetter<unsigned char, QEVDJsetUCharArray1_1>},
    {"QEVDJgetWCharArray1_1", "WCHAR", 'C', &CallGetter<jchar, QEVDJgetWCharArray1_1>},
    {"QEVDJsetWCharArray1_1", "WCHAR", 'C', &CallSetter<jchar, QEVDJsetWCharArray1_1>},
};

// Walks one PINT wrapper through creation, lookup, deletep and finalizer, plus field access on
// plain objects, checking the global reference balance after each step.
TEST_F(JniBalanceTest, WrapperProtocolsAndAccessors) {
  jobject pint = env_->AllocObject(FindClass(Pkg("PINT").c_str()));
  // Marked as owning, as Wrapper does, so that deletep has a global reference to take back.
  env_->SetBooleanField(pint, Field(pint, "delete_c_object", "Z"), JNI_TRUE);
  // Objects made through their Java constructors in the test's own frame, so they outlive Run's
  // per-step frames.
  jobject box = New(Pkg("FieldBoxes$IntBox").c_str());
  jobject empty = New(Pkg("FieldBoxes$Empty").c_str());
  Run({
      {"create enters one global reference",
       [&](JNIEnv *e) {
         // Expected {1,0,0}: the new native object's global reference stays entered after the call
         // returns.
         QEV_NATIVE(PINT, InitPINT_1pI)
         (e, pint, 4);
       },
       {1, 0, 0}},
      {"getter",
       [&](JNIEnv *e) {
         QEV_NATIVE(PINT, intValue)
         (e, pint);
       },
       {}},
      {"proxy for the entered address",
       [&](JNIEnv *e) {
         // The wrapper's handle, widened to a pointer, is the address creation entered. Asking for
         // a proxy of it must leave no global reference behind.
         QEVDJGetorCreateJavaObject(e, Pkg("PINT").c_str(),
                                    reinterpret_cast<void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(e, pint))));
       },
       {}},
      {"new proxy", [&](JNIEnv *e) { QEVDJGetorCreateJavaObject(e, Pkg("PCHAR").c_str(), "x"); }, {}},
      {"failed proxy", [&](JNIEnv *e) { QEVDJGetorCreateJavaObject(e, Pkg("Nope").c_str(), "x"); }, {}},
      {"deletep takes it back",
       [&](JNIEnv *e) {
         // Expected -1: the reference entered at creation is deleted here.
         QEV_NATIVE(_1_1J2CPP_1, deletep)
         (e, pint);
       },
       {-1, 0, 0}},
      {"finalizer after deletep",
       [&](JNIEnv *e) {
         // Expected zero, so the finalizer must not delete the reference a second time after
         // deletep.
         QEV_NATIVE(PINT, finalizer)
         (e, pint);
       },
       {}},
      {"field accessors", [&](JNIEnv *e) { QEVDJsetInt(e, box, QEVDJgetInt(e, box) + 1); }, {}},
      {"missing field", [&](JNIEnv *e) { QEVDJgetHandle(e, empty); }, {}},
  });
}

// The string wrappers, RWCHAR's byte-array natives, the character bridge and the array copies: every
// call gives back the UTF chars and array elements it takes, on its failure paths too; a creation
// native enters one global reference and a release takes it back.
TEST_F(JniBalanceTest, StringCharacterAndArrayExports) {
  // The three balances every step below expects.
  const Counts entered{1, 0, 0};
  const Counts released{-1, 0, 0};
  const Counts balanced{};
  std::vector<Step> steps;
  // Collects the steps so that they all run under one JniTable, whose per-thread rule forbids
  // nesting.
  auto add = [&steps](std::string name, std::function<void(JNIEnv *)> call, Counts expected) {
    steps.push_back({std::move(name), std::move(call), expected});
  };
  // Returns a step that runs deletep on the captured wrapper.
  auto deletep = [](jobject w) { return [w](JNIEnv *e) { QEV_NATIVE(_1_1J2CPP_1, deletep)(e, w); }; };
  // Arms the library's own allocation failure for one allocation, then disarms it after the call
  // so later steps allocate normally.
  auto failing = [](std::function<void(JNIEnv *)> call) {
    return [call](JNIEnv *e) {
      QEVDJTestFailNextAllocations(1);
      call(e);
      QEVDJTestFailNextAllocations(0);
    };
  };

  // Each class gets its own wrappers, and every step is queued here to run later in one Run. The
  // wrappers live in the test's frame, so they survive between steps.
  for (const StringNatives &n : kStringClasses) {
    const std::string c = n.cls;
    // sized serves the readers and writers and is then deleted. from_string is released by its
    // finalizer. from_bytes and from_nothing are deleted at the end.
    jobject sized = Wrapper(n.cls);
    jobject from_string = Wrapper(n.cls);
    jobject from_bytes = Wrapper(n.cls);
    jobject from_nothing = Wrapper(n.cls);
    // Never successfully created, so the same wrapper serves every refused creation below.
    jobject refused = Wrapper(n.cls);
    add(
        c + " create with a size", [n, sized](JNIEnv *e) { n.init_size(e, sized, 4); }, entered);
    add(
        c + " create from a string",
        [n, from_string](JNIEnv *e) { n.init_string(e, from_string, e->NewStringUTF("abc")); }, entered);
    add(
        c + " create from bytes",
        [n, from_bytes](JNIEnv *e) {
          n.init_bytes(e, from_bytes, Bytes(e, {0x61, 0x62}));
        },
        entered);
    add(
        c + " create from an empty array",
        [n, from_nothing](JNIEnv *e) { n.init_bytes(e, from_nothing, Bytes(e, {})); }, entered);
    // A negative size must be refused without entering a global reference.
    add(
        c + " create with a negative size", [n, refused](JNIEnv *e) { n.init_size(e, refused, -1); }, balanced);
    add(
        c + " create from a null string", [n, refused](JNIEnv *e) { n.init_string(e, refused, nullptr); }, balanced);
    add(
        c + " create from a null array", [n, refused](JNIEnv *e) { n.init_bytes(e, refused, nullptr); }, balanced);
    // The string's UTF chars are taken before the allocation fails. Expecting balance checks that
    // the failure path gives them back.
    add(c + " create from a string, allocation fails",
        failing([n, refused](JNIEnv *e) { n.init_string(e, refused, e->NewStringUTF("abc")); }), balanced);
    add(c + " create from bytes, allocation fails",
        failing([n, refused](JNIEnv *e) { n.init_bytes(e, refused, Bytes(e, {0x61})); }), balanced);
    add(
        c + " toString", [n, sized](JNIEnv *e) { n.to_string(e, sized); }, balanced);
    add(
        c + " toBytes", [n, from_string](JNIEnv *e) { n.to_bytes(e, from_string); }, balanced);
    add(
        c + " setString", [n, sized](JNIEnv *e) { n.set_string(e, sized, e->NewStringUTF("xy")); }, balanced);
    // Five characters against the capacity of 4 given at creation.
    add(
        c + " setString past the capacity", [n, sized](JNIEnv *e) { n.set_string(e, sized, e->NewStringUTF("vwxyz")); },
        balanced);
    add(
        c + " setString null", [n, sized](JNIEnv *e) { n.set_string(e, sized, nullptr); }, balanced);
    add(
        c + " setByte",
        [n, sized](JNIEnv *e) {
          n.set_bytes(e, sized, Bytes(e, {0x31, 0x32}));
        },
        balanced);
    add(
        c + " setByte with an empty array", [n, sized](JNIEnv *e) { n.set_bytes(e, sized, Bytes(e, {})); }, balanced);
    add(
        c + " setByte past the capacity",
        [n, sized](JNIEnv *e) {
          // Six bytes against the same capacity of 4.
          n.set_bytes(e, sized, Bytes(e, {1, 2, 3, 4, 5, 6}));
        },
        balanced);
    add(
        c + " setByte null", [n, sized](JNIEnv *e) { n.set_bytes(e, sized, nullptr); }, balanced);
    add(c + " deletep", deletep(sized), released);
    add(
        c + " readers and writers after deletep (handle cleared, as the Java class does)",
        [n, sized](JNIEnv *e) {
          // With the handle zeroed, each reader and writer meets a wrapper with nothing behind it.
          // The step requires that the array and string inputs still be released.
          QEVDJsetHandle(e, sized, 0);
          n.to_string(e, sized);
          n.to_bytes(e, sized);
          n.set_string(e, sized, e->NewStringUTF("x"));
          n.set_bytes(e, sized, Bytes(e, {0x31}));
        },
        balanced);
    // The finalizer after deletep must not delete again.
    add(
        c + " finalizer after deletep", [n, sized](JNIEnv *e) { n.finalizer(e, sized); }, balanced);
    // from_string was never deleted, so here the finalizer is the release, -1.
    add(
        c + " finalizer releases", [n, from_string](JNIEnv *e) { n.finalizer(e, from_string); }, released);
    // After the finalizer, deletep must find nothing left to delete.
    add(c + " deletep after the finalizer", deletep(from_string), balanced);
    add(
        c + " deletep of the byte-made buffers",
        [from_bytes, from_nothing](JNIEnv *e) {
          // Both were entered by creation, so the pair nets -2.
          QEV_NATIVE(_1_1J2CPP_1, deletep)(e, from_bytes);
          QEV_NATIVE(_1_1J2CPP_1, deletep)(e, from_nothing);
        },
        Counts{-2, 0, 0});
  }

  // wide is created and released by its finalizer, wide_empty is deleted by deletep, and
  // wide_refused is never entered.
  jobject wide = Wrapper("RWCHAR");
  jobject wide_empty = Wrapper("RWCHAR");
  jobject wide_refused = Wrapper("RWCHAR");
  add(
      "RWCHAR create from a byte pair",
      [wide](JNIEnv *e) {
        // A two-element byte array passed to the byte-array creation native.
        QEV_NATIVE(RWCHAR, InitRWCHAR_1pBa)(e, wide, Bytes(e, {0x41, 0}));
      },
      entered);
  add(
      "RWCHAR create from an empty array",
      [wide_empty](JNIEnv *e) {
        QEV_NATIVE(RWCHAR, InitRWCHAR_1pBa)
        (e, wide_empty, Bytes(e, {}));
      },
      entered);
  add(
      "RWCHAR create from a null array",
      [wide_refused](JNIEnv *e) {
        QEV_NATIVE(RWCHAR, InitRWCHAR_1pBa)
        (e, wide_refused, nullptr);
      },
      balanced);
  add("RWCHAR create from bytes, allocation fails", failing([wide_refused](JNIEnv *e) {
        QEV_NATIVE(RWCHAR, InitRWCHAR_1pBa)
        (e, wide_refused, Bytes(e, {0x41}));
      }),
      balanced);
  add(
      "RWCHAR byteValue",
      [wide](JNIEnv *e) {
        QEV_NATIVE(RWCHAR, byteValue)
        (e, wide);
      },
      balanced);
  add(
      "RWCHAR setWcharValue_pB",
      [wide](JNIEnv *e) {
        QEV_NATIVE(RWCHAR, setWcharValue_1pB)
        (e, wide, Bytes(e, {0x42}));
      },
      balanced);
  add(
      "RWCHAR setWcharValue_pB with a lone lead byte",
      [wide](JNIEnv *e) {
        // Under a UTF-8 locale 0xC3 opens a two-byte sequence, so one byte alone is an incomplete
        // sequence. The elements must still be released.
        qev_test::ScopedLocale locale("C.UTF-8");
        QEV_NATIVE(RWCHAR, setWcharValue_1pB)(e, wide, Bytes(e, {jbyte(0xC3)}));
      },
      balanced);
  add(
      "RWCHAR setWcharValue_pB null",
      [wide](JNIEnv *e) {
        QEV_NATIVE(RWCHAR, setWcharValue_1pB)
        (e, wide, nullptr);
      },
      balanced);
  add(
      "RWCHAR finalizer releases",
      [wide](JNIEnv *e) {
        QEV_NATIVE(RWCHAR, finalizer)
        (e, wide);
      },
      released);
  add(
      "RWCHAR byte natives after release (handle cleared, as the Java class does)",
      [wide](JNIEnv *e) {
        // As with the string wrappers, a zeroed handle makes the natives see a released wrapper.
        QEVDJsetHandle(e, wide, 0);
        QEV_NATIVE(RWCHAR, byteValue)(e, wide);
        QEV_NATIVE(RWCHAR, setWcharValue_1pB)(e, wide, Bytes(e, {0x43}));
      },
      balanced);
  // wide was already released by its finalizer, so only wide_empty remains to delete here.
  add("RWCHAR deletep", deletep(wide_empty), released);

  // Built with its Java constructor, because the character bridge reads a char field of the
  // object.
  jobject wchar = New(Pkg("WCHAR").c_str());
  jobject no_char = New(Pkg("FieldBoxes$Empty").c_str());
  add(
      "QEVDJgetChar", [wchar](JNIEnv *e) { QEVDJgetChar(e, wchar); }, balanced);
  add(
      "QEVDJgetWChar", [wchar](JNIEnv *e) { QEVDJgetWChar(e, wchar); }, balanced);
  add(
      "QEVDJsetChar", [wchar](JNIEnv *e) { QEVDJsetChar(e, wchar, 0x42); }, balanced);
  add(
      "character bridge without a char field",
      [no_char](JNIEnv *e) {
        QEVDJgetChar(e, no_char);
        // Each call fails with an exception pending. It is cleared before the next one so that
        // call does not start with an exception pending.
        e->ExceptionClear();
        QEVDJgetWChar(e, no_char);
        e->ExceptionClear();
        QEVDJsetChar(e, no_char, 0x41);
      },
      balanced);
  add(
      "QEVDJgetWChar, converter gives a two-byte form and then throws",
      [wchar](JNIEnv *e) {
        // The scope stays open across both calls. The first gets the two-byte form set for 0x42,
        // and the second is armed to throw at the converter's second call.
        ConvertDoubleScope converter(e);
        converter.PutWideForm(0x42, {jbyte(0xC3), jbyte(0xA9)});
        QEVDJgetWChar(e, wchar);
        converter.ThrowAtCall(2);
        QEVDJgetWChar(e, wchar);
        e->ExceptionClear();  // before the scope's own calls
      },
      balanced);

  // Every row gets a three-element array of its value class, built in the test's frame so both of
  // its steps can share it.
  for (const ArrayCall &a : kArrayCalls) {
    // Elements start null and are filled by the loop below.
    jobjectArray array = env_->NewObjectArray(3, FindClass(Pkg(a.value_class).c_str()), nullptr);
    for (jsize i = 0; i < 3; ++i) {
      jvalue v;
      // Zeroing the widest member first clears the whole union, so the narrower members below sit
      // on zero bytes.
      v.j = 0;
      // Element i holds 0x41 + i, e.g. i = 2 gives 0x43, stored in the member the constructor's
      // parameter type reads.
      switch (a.sig) {
        case 'C':
          v.c = static_cast<jchar>(0x41 + i);
          break;
        case 'B':
          v.b = static_cast<jbyte>(0x41 + i);
          break;
        case 'I':
          v.i = 0x41 + i;
          break;
        default:
          v.j = 0x41 + i;
          break;
      }
      jclass cls = FindClass(Pkg(a.value_class).c_str());
      // For 'C' this is "(C)V", a constructor taking the value type.
      const char ctor[] = {'(', a.sig, ')', 'V', '\0'};
      env_->SetObjectArrayElement(array, i, env_->NewObjectA(cls, env_->GetMethodID(cls, "<init>", ctor), &v));
    }
    add(
        std::string(a.name) + " over three elements", [a, array](JNIEnv *e) { a.call(e, array, 3); }, balanced);
    // Indices 3 and 4 do not exist. The export meets a Java exception, which Run clears, and must
    // still leave nothing acquired.
    add(
        std::string(a.name) + " past the array's end", [a, array](JNIEnv *e) { a.call(e, array, 5); }, balanced);
  }

  // One table counts the whole list, each step in its own local frame.
  Run(steps);
}

// Unlike the first test, this wrapper is not marked owning. It checks only that a failed creation
// enters no global reference.
TEST_F(JniBalanceTest, AllocationFailureLeavesNoGlobalReference) {
  jobject pint = env_->AllocObject(FindClass(Pkg("PINT").c_str()));
  Run({{"failed creation",
        [&](JNIEnv *e) {
          // Fails the library's next allocation, so creation stops before entering anything. The
          // expected Counts are all zero.
          QEVDJTestFailNextAllocations(1);
          QEV_NATIVE(PINT, InitPINT_1pI)(e, pint, 4);
        },
        {}}});
}

}  // namespace
