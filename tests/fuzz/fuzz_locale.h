// Locale selection for the conversion fuzz targets: the first input byte picks one of the locales
// the tests use, so one run covers single-byte, UTF-8 and two-byte encodings.
#ifndef QEV_TESTS_FUZZ_LOCALE_H_
#define QEV_TESTS_FUZZ_LOCALE_H_

#include <clocale>
#include <cstdint>
#include <cstdlib>

namespace qev_fuzz {

inline void SelectLocale(std::uint8_t selector) {
  static const char *const kLocales[] = {"C", "C.UTF-8", "en_US.ISO-8859-1", "zh_CN.GBK"};
  static int current = -1;
  const int wanted = selector % 4;
  if (wanted == current) return;
  if (std::setlocale(LC_ALL, kLocales[wanted]) == nullptr) std::abort();  // the test command makes them
  current = wanted;
}

}  // namespace qev_fuzz

#endif  // QEV_TESTS_FUZZ_LOCALE_H_
