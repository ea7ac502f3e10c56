// Conversions between a Java value and a C value, shared by the wrappers' cells and the array
// accessors' elements.
#ifndef QEV_FRAME_CONVERT_H_
#define QEV_FRAME_CONVERT_H_

namespace qev::frame {

// Java value -> C value: integers keep their low bits, floating-point values keep every bit. For an
// unsigned long as wide as the Java long this is the whole bit pattern.
template <typename C, typename J>
constexpr C ToC(J value) noexcept {
  return static_cast<C>(value);
}

// C value -> Java value: signed types sign-extend, unsigned types zero-extend; an unsigned value as
// wide as the Java type comes back as its bit pattern.
template <typename J, typename C>
constexpr J ToJava(C value) noexcept {
  return static_cast<J>(value);
}

}  // namespace qev::frame

#endif  // QEV_FRAME_CONVERT_H_
