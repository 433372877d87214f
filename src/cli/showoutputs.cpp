/*
 * Turns parsed arguments and a finished animation into a sequence file or raw RGB frames, in steps
 * that check, estimate the size and write. CheckFseq reads the options alone, before there are
 * frames; CheckFseqFrames reads them again with the frames' size and adds their place on the
 * display and the layout. The cost and write steps keep nothing from the checks: both work out
 * options and layout afresh through LayoutFor, which drops the reason for a refusal. So the checks
 * have to run first, or the user is not told which option is wrong.
 */
#include "cli/showoutputs.h"

#include "cli/gammaoption.h"
#include "cli/help.h"
#include "cli/wiringoptions.h"
#include "core/listtext.h"
#include "core/shows/rawframes.h"

namespace {

// The options of a show file that need no frames: everything but the frames'
// place on the display. `pattern` is the frames' size, or nothing before they
// are read (the panel is then left as given).
TResult<TFseqOptions> FseqOptionsOf(const TArguments& arguments, std::optional<TGridSize> pattern) {
  TFseqOptions options;
  if (arguments.Has("--compress")) {
    const std::string text = arguments.Value("--compress");
    const std::optional<TFseqCompression> compression = CompressionOf(text);
    if (!compression) {
      return InvalidArgument("invalid --compress '" + text +
                             "': " + ListText(CompressionNames(), "or"));
    }
    options.Compression = *compression;
  }
  if (arguments.Has("--step-time")) {
    const std::string text = arguments.Value("--step-time");
    // NumberIn gives nothing for text outside the range, so the emptiness of StepMs itself is the
    // test for a wrong value.
    options.StepMs = NumberIn(text, 1, MaxFseqStepMs);
    if (!options.StepMs) {
      return InvalidArgument("invalid --step-time '" + text + "': the step time in ms, 1 to " +
                             std::to_string(MaxFseqStepMs));
    }
  }
  // The order already in the new options goes in as the fallback, so without --order it comes back
  // unchanged.
  const TResult<TColorOrder> order = ColorOrderOptionOf(arguments, options.Led.Order);
  if (!order.Ok()) return *order.Error();
  options.Led.Order = order.Value();
  const TResult<double> gamma = GammaOptionOf(arguments);
  if (!gamma.Ok()) return *gamma.Error();
  options.Led.Gamma = gamma.Value();

  TWiring& wiring = options.Led.Wiring;
  const TResult<int> rotate = RotateOf(arguments);
  if (!rotate.Ok()) return *rotate.Error();
  wiring.Rotate = rotate.Value();
  wiring.FlipX = arguments.Has("--flip-x");
  wiring.FlipY = arguments.Has("--flip-y");
  wiring.Serpentine = arguments.Has("--serpentine");
  // Comes after the turn, flips and serpentine are set, since it ends by checking the wiring as a
  // whole.
  if (TStatus refusal = WiringOptionsOf(arguments, wiring)) return *refusal;
  // Frames of 32 x 16 with --rotate 90 give a panel 16 wide and 32 high. The size is for one
  // panel: with --panels 2x1 the display is then twice as wide as the turned frames. A map already
  // says where every LED is, so it gets no panel size.
  if (pattern && !arguments.Has("--panel") && !arguments.Has("--map")) {
    const TGridSize turned = TurnedSize(*pattern, wiring.Rotate);
    wiring.PanelWidth = turned.Width;
    wiring.PanelHeight = turned.Height;
  }
  // The same text is printed for --version, so the line ends it may close with are taken off
  // before it becomes the producer's name.
  std::string producer(VersionText);
  while (!producer.empty() && producer.back() == '\n') producer.pop_back();
  options.Producer = producer;
  return options;
}

// The layout of the request's file; nothing when its options are refused
// (CheckFseq and CheckFseqFrames have said why before it is asked).
std::optional<TFseqLayout> LayoutFor(const TOutputRequest& request, TFseqOptions& options) {
  TResult<TFseqOptions> read = FseqOptionsFor(request);
  if (!read.Ok()) return std::nullopt;
  options = std::move(read).Value();
  // The layout is made from the caller's `options`, so the two belong together. When it is
  // refused, `options` has been overwritten all the same and must not be used.
  TResult<TFseqLayout> layout = FseqLayoutOf(request.Animation, options);
  if (!layout.Ok()) return std::nullopt;
  return std::move(layout).Value();
}

}  // namespace

std::vector<TOptionSpec> FseqOptionSpecs() {
  std::vector<TOptionSpec> specs = {{"--compress", true}, {"--step-time", true}, {"--order", true},
                                    GammaOption,          {"--serpentine"},      {"--rotate", true},
                                    {"--flip-x"},         {"--flip-y"}};
  specs.insert(specs.end(), std::begin(WiringOptionSpecs), std::end(WiringOptionSpecs));
  return specs;
}

TResult<TFseqOptions> FseqOptionsFor(const TOutputRequest& request) {
  TResult<TFseqOptions> read = FseqOptionsOf(request.Arguments, AnimationSize(request.Animation));
  if (!read.Ok()) return read;
  // Checked on the wiring as completed above, whose panel may have taken its size from these same
  // frames.
  if (TStatus problem =
          FramesPlaceProblem(read.Value().Led.Wiring, AnimationSize(request.Animation))) {
    return *problem;
  }
  return read;
}

TStatus CheckFseq(const TArguments& arguments) {
  return FseqOptionsOf(arguments, std::nullopt).Error();
}

TStatus CheckFseqFrames(const TOutputRequest& request) {
  TResult<TFseqOptions> options = FseqOptionsFor(request);
  if (!options.Ok()) return options.Error();
  return FseqLayoutOf(request.Animation, options.Value()).Error();
}

TOutputCost FseqCost(const TOutputRequest& request) {
  TFseqOptions options;
  const std::optional<TFseqLayout> layout = LayoutFor(request, options);
  // An empty cost, not an error: the cost step has no way to report a refusal.
  if (!layout) return {};
  return {FseqSizeBound(*layout, options.Compression)};
}

TStatus WriteFseqOutput(const TOutputRequest& request, TOutputStream& out) {
  TFseqOptions options;
  const std::optional<TFseqLayout> layout = LayoutFor(request, options);
  // Checked by CheckFseqFrames; only an LED map changed since can be refused here.
  if (!layout) {
    return TError(TErrorKind::NotWritable, "the show file's wiring changed while it was made");
  }
  return WriteFseq(request.Animation, options, *layout, out);
}

TStatus CheckRawFrames(const TArguments& arguments) { return GammaOptionOf(arguments).Error(); }

TOutputCost RawFramesCost(const TOutputRequest& request) {
  // The size depends on the animation alone; gamma plays no part in it.
  return {RawFramesSize(request.Animation)};
}

TStatus WriteRawFramesOutput(const TOutputRequest& request, TOutputStream& out) {
  // Checked by CheckRawFrames.
  const TResult<double> gamma = GammaOptionOf(request.Arguments);
  WriteRawFrames(request.Animation, gamma.Ok() ? gamma.Value() : DefaultGamma, out);
  return std::nullopt;
}
