/* The public header must compile as plain C. */
#include "qevtjs20.h"

QEVDJAddress qev_header_c_check(JNIEnv *env, jobject obj) { return QEVDJgetHandle(env, obj); }
