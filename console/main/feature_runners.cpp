/*
 * Holds the one runner table, created on first use with null entries.
 */
#include "console/main/feature_runners.h"

namespace kn {
FeatureRunners& Features() {
  static FeatureRunners runners;
  return runners;
}
}  // namespace kn
