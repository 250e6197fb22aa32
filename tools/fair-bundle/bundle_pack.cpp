/*
 * Zips a model and its settings under the bundle's asset names, then runs check_bundle on those
 * very bytes, so the report describes exactly what a caller would write out. pack_bundle returns
 * the report whatever it says, while pack_checked_bundle turns a bad one into BundleRefused.
 */
#include "tools/fair-bundle/bundle_pack.h"

#include "tools/fair-bundle/bundle_zip.h"

namespace fairtools {

namespace {

std::string refusal(const BundleReport& r) {
  if (r.failure)
    return "the app would fail on this bundle: " + std::string(app::kindName(r.failure->kind)) +
           " (" + r.failure->row + "): " + r.failure->message;
  // The plain "refused" is left for a report that is in fact ok().
  return r.problems.empty() ? "refused" : r.problems.front();
}

}  // namespace

PackedBundle pack_bundle(const std::string& name, const std::vector<std::uint8_t>& glb,
                         const std::string& settings) {
  if (!BundleNames::valid(name))
    throw std::invalid_argument("bundle name \"" + name +
                                "\": use 1 to 64 letters, digits, \"_\" or \"-\" (no \".\")");
  PackedBundle packed;
  packed.bytes = zip_entries(
      {{BundleNames::model(name), glb, false},
       {BundleNames::settings(name), std::vector<std::uint8_t>(settings.begin(), settings.end())}});
  packed.report = check_bundle(packed.bytes);
  return packed;
}

// The base class is initialized before the member, so refusal reads the report before it is moved
// from.
BundleRefused::BundleRefused(BundleReport report)
    : std::runtime_error(refusal(report)), report_(std::move(report)) {}

PackedBundle pack_checked_bundle(const std::string& name, const std::vector<std::uint8_t>& glb,
                                 const std::string& settings) {
  PackedBundle packed = pack_bundle(name, glb, settings);
  if (!packed.report.ok()) throw BundleRefused(packed.report);
  return packed;
}

}  // namespace fairtools
