/*
 * Turns the text of --gamma into a checked number, so that its callers share one range and one
 * wording.
 */
#include "cli/gammaoption.h"

#include <string>

TResult<double> GammaOptionOf(const TArguments& arguments) {
  if (!arguments.Has(GammaOption.Name)) return DefaultGamma;
  const std::string text = arguments.Value(GammaOption.Name);
  const std::optional<double> gamma = GammaOf(text);
  if (!gamma) return InvalidArgument("invalid --gamma '" + text + "': " + GammaRule);
  return *gamma;
}
