// The address fields (handle, opaque) of a Java side built for the other address width. The jar of a
// 64-bit target declares them long, the jar of a 32-bit target int; a Java virtual machine loads only
// the library of its own width, so a jar of the other width cannot work with it, and the error says
// which jar this virtual machine needs.
#ifndef QEV_FRAME_ADDRESS_WIDTH_H_
#define QEV_FRAME_ADDRESS_WIDTH_H_

#include <jni.h>

namespace qev::frame {

// Called after GetFieldID found no field `name` of signature `sig` in cls, with its NoSuchFieldError
// pending. When the field is an address field (handle or opaque, asked for with this target's address
// signature) and cls has it with the other width's type, the error is replaced by
// UnsatisfiedLinkError naming the class, both widths, and the jar that this virtual machine needs and
// where the packages install it. Otherwise the pending error stays as it is. Only a lookup that
// failed comes here: a lookup that succeeds pays nothing.
void ExplainAddressWidth(JNIEnv *env, jclass cls, const char *name, const char *sig) noexcept;

}  // namespace qev::frame

#endif  // QEV_FRAME_ADDRESS_WIDTH_H_
