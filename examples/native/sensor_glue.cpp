// JNI glue for the example library, written the way a code generator writes it: every Java object
// that stands for C storage is reached through the QEVDJ exports of libqevtjs20.
#include <cstdint>
#include <vector>

#include "qevtjs20.h"
#include "sensor.h"

namespace {

// A wrapper's cell, or a proxy's C++ object, as a typed pointer: QEVDJCellAs of the public header.
example::Sensor *SensorOf(JNIEnv *env, jobject sensor) { return QEVDJCellAs<example::Sensor>(env, sensor); }

constexpr char kSensorClass[] = "demo/Sensor";

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_demo_Glue_bump(JNIEnv *env, jclass, jobject pint) {
  if (int *cell = QEVDJCellAs<int>(env, pint)) example::Bump(cell);
}

JNIEXPORT jint JNICALL Java_demo_Glue_shout(JNIEnv *env, jclass, jobject pchar) {
  char *text = QEVDJCellAs<char>(env, pchar);
  return text != nullptr ? static_cast<jint>(example::Shout(text)) : 0;
}

JNIEXPORT void JNICALL Java_demo_Glue_addToTotal(JNIEnv *env, jclass, jobject pulong, jlong amount) {
  if (unsigned long *cell = QEVDJCellAs<unsigned long>(env, pulong)) {
    example::AddToTotal(cell, static_cast<unsigned long>(amount));
  }
}

// The first 16-bit unit of a wide string and of a wide character, read through their addresses.
JNIEXPORT jchar JNICALL Java_demo_Glue_firstUnit(JNIEnv *env, jclass, jobject pwchar) {
  const jchar *units = QEVDJCellAs<jchar>(env, pwchar);
  return units != nullptr ? units[0] : 0;
}

JNIEXPORT void JNICALL Java_demo_Glue_nextChar(JNIEnv *env, jclass, jobject rwchar) {
  if (jchar *cell = QEVDJCellAs<jchar>(env, rwchar)) ++*cell;
}

// The Java object for any C address: the registered wrapper, or a new proxy of the class.
JNIEXPORT jobject JNICALL Java_demo_Glue_objectAt(JNIEnv *env, jclass, jlong address, jstring class_name) {
  const char *name = env->GetStringUTFChars(class_name, nullptr);
  if (name == nullptr) return nullptr;
  jobject result =
      QEVDJGetorCreateJavaObject(env, name, reinterpret_cast<void *>(static_cast<std::uintptr_t>(address)));
  env->ReleaseStringUTFChars(class_name, name);
  return result;
}

// ---- Sensor: a C++ object that Java sees through a proxy ----

JNIEXPORT jobject JNICALL Java_demo_Sensor_create(JNIEnv *env, jclass, jint id, jdouble scale, jstring name) {
  const char *chars = env->GetStringUTFChars(name, nullptr);
  if (chars == nullptr) return nullptr;
  auto *sensor = new example::Sensor(id, scale, chars);
  env->ReleaseStringUTFChars(name, chars);
  // Nobody entered this address, so the result is a new non-owning proxy.
  jobject proxy = QEVDJGetorCreateJavaObject(env, kSensorClass, sensor);
  if (proxy == nullptr) delete sensor;
  return proxy;
}

JNIEXPORT void JNICALL Java_demo_Sensor_destroy(JNIEnv *env, jobject self) {
  delete SensorOf(env, self);
  QEVDJsetHandle(env, self, 0);
}

JNIEXPORT jint JNICALL Java_demo_Sensor_id(JNIEnv *env, jobject self) { return SensorOf(env, self)->id(); }
JNIEXPORT jdouble JNICALL Java_demo_Sensor_scale(JNIEnv *env, jobject self) { return SensorOf(env, self)->scale(); }
JNIEXPORT jstring JNICALL Java_demo_Sensor_name(JNIEnv *env, jobject self) {
  return env->NewStringUTF(SensorOf(env, self)->name().c_str());
}
JNIEXPORT jdouble JNICALL Java_demo_Sensor_total(JNIEnv *env, jobject self) { return SensorOf(env, self)->Total(); }

// UINT[] -> std::vector<unsigned>, through the array accessor.
JNIEXPORT void JNICALL Java_demo_Sensor_setReadings(JNIEnv *env, jobject self, jobjectArray values) {
  const jsize n = env->GetArrayLength(values);
  std::vector<unsigned> buffer(static_cast<std::size_t>(n));
  QEVDJgetUIntArray(env, values, n, buffer.data());
  if (!env->ExceptionCheck()) SensorOf(env, self)->readings() = std::move(buffer);
}

// std::vector<unsigned> -> a new UINT[].
JNIEXPORT jobjectArray JNICALL Java_demo_Sensor_readings(JNIEnv *env, jobject self) {
  const std::vector<unsigned> &readings = SensorOf(env, self)->readings();
  jclass uint_class = env->FindClass("com/zelmo/qev/nuv/j2cppaccess/UINT");
  if (uint_class == nullptr) return nullptr;
  const jsize n = static_cast<jsize>(readings.size());
  jobjectArray array = env->NewObjectArray(n, uint_class, nullptr);
  if (array == nullptr) return nullptr;
  QEVDJsetUIntArray(env, array, n, readings.data());
  return array;
}

// WCHAR[] <-> std::u16string, through the plain wide-character array accessors.
JNIEXPORT void JNICALL Java_demo_Sensor_setLabel(JNIEnv *env, jobject self, jobjectArray chars) {
  const jsize n = env->GetArrayLength(chars);
  std::vector<jchar> buffer(static_cast<std::size_t>(n));
  QEVDJgetWCharArray(env, chars, n, buffer.data());
  if (!env->ExceptionCheck()) SensorOf(env, self)->label().assign(buffer.begin(), buffer.end());
}

JNIEXPORT jobjectArray JNICALL Java_demo_Sensor_label(JNIEnv *env, jobject self) {
  const std::u16string &label = SensorOf(env, self)->label();
  jclass wchar_class = env->FindClass("com/zelmo/qev/nuv/j2cppaccess/WCHAR");
  if (wchar_class == nullptr) return nullptr;
  const jsize n = static_cast<jsize>(label.size());
  jobjectArray array = env->NewObjectArray(n, wchar_class, nullptr);
  if (array == nullptr) return nullptr;
  QEVDJsetWCharArray(env, array, n, reinterpret_cast<const jchar *>(label.data()));
  return array;
}

}  // extern "C"
