#pragma once
// Packing a model bundle: the model (binary glTF) and its settings become
//   assets/NAME.prefab.glb, assets/NAME.json
// in one zip, and the result is checked as the app would load it (bundle_check.h). The one
// implementation behind `fair-bundle pack` and the demo fair's generator.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/fair-bundle/bundle_check.h"

namespace fairtools {

struct PackedBundle {
  std::vector<std::uint8_t> bytes;
  BundleReport report;
};

// Packs and checks. Throws std::invalid_argument for a name that BundleNames::valid refuses.
PackedBundle pack_bundle(const std::string& name, const std::vector<std::uint8_t>& glb,
                         const std::string& settings);

// A bundle that the check refuses: what() names the failure's row or the first problem.
class BundleRefused : public std::runtime_error {
 public:
  explicit BundleRefused(BundleReport report);
  const BundleReport& report() const { return report_; }

 private:
  BundleReport report_;
};

// pack_bundle, then BundleRefused unless the report is ok().
PackedBundle pack_checked_bundle(const std::string& name, const std::vector<std::uint8_t>& glb,
                                 const std::string& settings);

}  // namespace fairtools
