/*
 * Implements the example library: Sensor::Total scales its summed readings, and three free
 * functions change caller-owned values through pointers.
 */
#include "sensor.h"

#include <cctype>
#include <cstring>

namespace example {

double Sensor::Total() const {
  double sum = 0;
  for (unsigned r : readings_) sum += r;
  return sum * scale_;
}

void Bump(int *value) { ++*value; }

std::size_t Shout(char *text) {
  // Casting to unsigned char keeps toupper defined for negative char values.
  for (char *p = text; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return std::strlen(text);
}

void AddToTotal(unsigned long *total, unsigned long amount) { *total += amount; }

}  // namespace example
