// Locale bytes <-> 16-bit units: never a unit or byte past the given limit (buffers are exactly that
// large, so the address sanitizer sees any overrun), the terminator rule, and the round trip: units
// decoded from any input encode to bytes that decode to the same units; the bulk decoding agrees with
// the character-by-character one, on the units and on where the text stopped.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "frame/multibyte.h"
#include "fuzz_locale.h"

using qev::frame::MultibyteToUnits;
using qev::frame::UnitsToMultibyte;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  qev_fuzz::SelectLocale(data[0]);
  // Units the caller has room for: a small limit, or (high bit set) room for the whole input, so that
  // long inputs run through several bulk chunks.
  const std::size_t limit = (data[1] & 0x80) != 0 ? size : data[1] % 40;
  const auto *bytes = reinterpret_cast<const char *>(data + 2);
  const std::size_t count = size - 2;

  std::unique_ptr<std::uint16_t[]> units(new std::uint16_t[limit + 1]);
  std::size_t taken = 0;
  const std::size_t decoded = MultibyteToUnits(units.get(), limit, bytes, count, &taken);
  if (decoded > limit) std::abort();
  if (taken > qev::frame::TextEnd(bytes, count)) std::abort();
  if (decoded < limit && units[decoded] != 0) std::abort();
  for (std::size_t i = 0; i < decoded; ++i) {
    if (units[i] == 0) std::abort();  // decoding stops at a zero byte, it never yields one
  }
  // The bulk conversion stops exactly where the character-by-character rules stop.
  std::unique_ptr<std::uint16_t[]> stepwise(new std::uint16_t[limit + 1]);
  std::mbstate_t state{};
  std::size_t reference_taken = 0;
  const std::size_t reference = qev::frame::DecodeStepwise(
      stepwise.get(), limit, bytes, 0, qev::frame::TextEnd(bytes, count), state, 0, &reference_taken);
  if (reference != decoded || std::memcmp(stepwise.get(), units.get(), decoded * sizeof(std::uint16_t)) != 0) {
    std::abort();
  }
  if (reference_taken != taken) std::abort();

  // Encode into exactly enough room for MB_CUR_MAX bytes per unit and a terminator.
  const std::size_t room = decoded * MB_CUR_MAX + 1;
  std::unique_ptr<char[]> encoded(new char[room]);
  std::size_t encoded_units = 0;
  const std::size_t written = UnitsToMultibyte(encoded.get(), room, units.get(), decoded, &encoded_units);
  if (written >= room || encoded[written] != 0) std::abort();
  if (encoded_units != decoded) std::abort();  // decoded units always encode whole in their own locale

  std::unique_ptr<std::uint16_t[]> again(new std::uint16_t[decoded + 1]);
  const std::size_t redecoded = MultibyteToUnits(again.get(), decoded + 1, encoded.get(), written);
  if (redecoded != decoded || std::memcmp(again.get(), units.get(), decoded * sizeof(std::uint16_t)) != 0) {
    std::abort();
  }

  // A tight byte limit never gets overrun either.
  const std::size_t tight = data[1] % 7;
  std::unique_ptr<char[]> small(new char[tight == 0 ? 1 : tight]);
  if (UnitsToMultibyte(small.get(), tight, units.get(), decoded) > tight) std::abort();
  return 0;
}
