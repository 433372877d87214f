#include "cli/headeroptions.h"

#include <charconv>
#include <filesystem>

#include "cli/gammaoption.h"
#include "cli/wiringoptions.h"
#include "core/listtext.h"

TResult<THeaderOptions> HeaderOptionsOf(const TArguments& arguments, std::string_view outputName) {
  THeaderOptions options;
  const std::string target = arguments.Value("--target", "masks");
  const std::optional<THeaderTarget> known = TargetOf(target);
  if (!known)
    return InvalidArgument("invalid --target '" + target + "': " + ListText(TargetNames(), "or"));
  options.Target = *known;

  if (arguments.Has("--name")) {
    options.Name = arguments.Value("--name");
    if (HeaderNameOf(options.Name) != options.Name) {
      return InvalidArgument(
          "invalid --name '" + options.Name +
          "': letters, digits and single _ between them, starting with a letter, and no "
          "keyword of C or C++ nor a name <stdint.h> or <stddef.h> may define ('" +
          HeaderNameOf(options.Name) + "' would do)");
    }
  } else {
    options.Name = HeaderNameOf(
        outputName == "-" ? "pattern" : std::filesystem::path(outputName).stem().string());
  }

  const TResult<int> rotate = RotateOf(arguments);
  if (!rotate.Ok()) return *rotate.Error();
  options.Wiring.Rotate = rotate.Value();

  options.MsbFirst = arguments.Has("--msb-first");
  if (options.MsbFirst && options.Target != THeaderTarget::Masks) {
    return InvalidArgument("--msb-first applies to --target masks only");
  }
  options.Wiring.Serpentine = arguments.Has("--serpentine");
  if (options.Wiring.Serpentine && options.Target != THeaderTarget::Rgb888) {
    return InvalidArgument("--serpentine applies to --target rgb888 only");
  }
  if (HasWiringOptions(arguments)) {
    if (options.Target != THeaderTarget::Rgb888) {
      for (const TOptionSpec& spec : WiringOptionSpecs) {
        if (arguments.Has(spec.Name)) {
          return InvalidArgument(std::string(spec.Name) + " applies to --target rgb888 only");
        }
      }
    }
    if (TStatus refusal = WiringOptionsOf(arguments, options.Wiring)) {
      return InvalidArgument(refusal->Path.empty()
                                 ? refusal->Reason
                                 : refusal->Path.string() + ": " + refusal->Reason);
    }
  }
  const TResult<double> gamma = GammaOptionOf(arguments);
  if (!gamma.Ok()) return *gamma.Error();
  if (arguments.Has(GammaOption.Name) && options.Target == THeaderTarget::Masks) {
    return InvalidArgument("--gamma applies to --target rgb565 and rgb888 only");
  }
  options.Gamma = gamma.Value();
  options.Mono = arguments.Has("--mono");
  options.Wiring.FlipX = arguments.Has("--flip-x");
  options.Wiring.FlipY = arguments.Has("--flip-y");
  options.Progmem = arguments.Has("--progmem");
  return options;
}
