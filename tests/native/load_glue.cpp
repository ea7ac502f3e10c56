// A glue library as a consumer builds it: linked against libqevtjs20 without a run path, reaching a
// wrapper's cell through the public header's typed helper.
#include "qevtjs20.h"

extern "C" JNIEXPORT jint JNICALL Java_com_zelmo_qev_nuv_j2cppaccess_LoadCheck_bumpThroughGlue(JNIEnv *env, jclass,
                                                                                               jobject pint) {
  int *cell = QEVDJCellAs<int>(env, pint);
  return cell != nullptr ? ++*cell : -1;
}
