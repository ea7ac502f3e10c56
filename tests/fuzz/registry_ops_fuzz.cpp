// Random sequences of registry operations checked against a std::map model: every lookup answers
// what the model says, a duplicate never replaces the first entry, removal is idempotent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "qevtjs20.h"
#include "registry/registry.h"

namespace {
jobject Ref(std::uint32_t n) { return reinterpret_cast<jobject>(static_cast<std::uintptr_t>(n) * 8 + 8); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::map<std::uintptr_t, jobject> model;
  // Each operation takes 3 bytes: opcode, key, reference tag. Keys come from a small space so that
  // operations collide, plus the extremes 0 and the highest address.
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const std::uint8_t op = data[i] % 4;
    std::uintptr_t key = data[i + 1];
    if (key == 0xFF) key = UINTPTR_MAX;
    const void *address = reinterpret_cast<const void *>(key);
    const jobject ref = Ref(data[i + 2]);
    switch (op) {
      case 0:
        QEVDJEnterObjectPair(ref, address);
        model.emplace(key, ref);
        break;
      case 1: {
        auto outcome = qev::registry::Enter(ref, key);
        const bool fresh = model.emplace(key, ref).second;
        if ((outcome == qev::registry::EnterOutcome::kEntered) != fresh) std::abort();
        break;
      }
      case 2: {
        auto it = model.find(key);
        if (QEVDJGetJavaObject(address) != (it == model.end() ? nullptr : it->second)) std::abort();
        break;
      }
      default:
        QEVDJRemoveEntry(address);
        model.erase(key);
    }
  }
  for (auto &[key, ref] : model) {
    if (QEVDJGetJavaObject(reinterpret_cast<const void *>(key)) != ref) std::abort();
    QEVDJRemoveEntry(reinterpret_cast<const void *>(key));
  }
  return 0;
}
