// A small C++ library, as a project would have it before any Java binding exists.
#ifndef EXAMPLE_SENSOR_H_
#define EXAMPLE_SENSOR_H_

#include <cstddef>
#include <string>
#include <vector>

namespace example {

class Sensor {
 public:
  Sensor(int id, double scale, std::string name) : id_(id), scale_(scale), name_(std::move(name)) {}

  int id() const { return id_; }
  double scale() const { return scale_; }
  const std::string &name() const { return name_; }
  std::vector<unsigned> &readings() { return readings_; }
  std::u16string &label() { return label_; }
  // The sum of the readings, scaled.
  double Total() const;

 private:
  int id_;
  double scale_;
  std::string name_;
  std::vector<unsigned> readings_;
  std::u16string label_;
};

// Adds one to *value.
void Bump(int *value);
// Upper-cases the ASCII letters of a C string in place; returns its length.
std::size_t Shout(char *text);
// Adds amount to *total.
void AddToTotal(unsigned long *total, unsigned long amount);

}  // namespace example

#endif  // EXAMPLE_SENSOR_H_
