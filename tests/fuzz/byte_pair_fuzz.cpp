// Byte-pair decoding reads at most two bytes and never past the array (the input is copied into a
// buffer of exactly its length); byte-pair encoding of a decoded character decodes back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "access/char_rules.h"
#include "fuzz_locale.h"

using qev::access::DecodeMultibyte;
using qev::access::EncodeMultibyte;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  qev_fuzz::SelectLocale(data[0]);
  const std::size_t length = size - 1;
  std::unique_ptr<jbyte[]> bytes(new jbyte[length == 0 ? 1 : length]);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<jbyte>(data[i + 1]);

  jchar wide = 0xABCD;  // an existing cell's value
  const bool decoded = DecodeMultibyte(bytes.get(), length, &wide);
  if (!decoded && wide != 0xABCD) std::abort();  // a failed decoding leaves the target alone
  if (!decoded) return 0;

  const qev::access::BytePair pair = EncodeMultibyte(wide);
  if (wide == 0) return 0;
  jchar back = 0;
  const std::size_t pair_length = pair.bytes[1] == 0 ? 1 : 2;
  if (!DecodeMultibyte(pair.bytes, pair_length, &back) || back != wide) std::abort();
  return 0;
}
