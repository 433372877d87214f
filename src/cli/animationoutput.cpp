/*
 * Settles where and how an animation is written, then writes it. ChooseOutput turns the arguments
 * into a TOutputChoice; WriteChosenOutput later takes that choice with the loaded animation, which
 * must hold at least one frame. It checks the frame count, the format's limits and the cost before
 * WriteFrame opens the first output. A null format stands for a pair, and the helpers for cost and
 * writing branch on it. Inside, failures travel as TStatus values; WriteChosenOutput turns them
 * into a report and an exit status.
 */
#include "cli/animationoutput.h"

#include <cerrno>

#include "cli/cellsamples.h"
#include "cli/output.h"
#include "cli/status.h"
#include "cli/wiringoptions.h"
#include "core/save/patternfiles.h"

namespace {

// A format's own option given to an output that does not take it, as
// InvalidArgument.
TStatus MisplacedOption(const TArguments& arguments, std::span<const TOptionSpec> taken,
                        const std::string& output) {
  // Gathers the options of every format and of the pair, so that one given for the wrong output
  // can be told from a general option such as --frame, which is not in this list and passes. A
  // name shared by two formats appears twice, which only repeats the same test.
  std::vector<std::string_view> ownOptions;
  for (const TOutputFormat& format : OutputFormats()) {
    for (const TOptionSpec& spec : format.Options) ownOptions.push_back(spec.Name);
  }
  for (const TOptionSpec& spec : PairOptions) ownOptions.push_back(spec.Name);
  for (const std::string_view name : ownOptions) {
    if (!arguments.Has(name)) continue;
    bool takes = false;
    for (const TOptionSpec& spec : taken) takes = takes || spec.Name == name;
    if (!takes) return InvalidArgument(std::string(name) + " does not apply to " + output);
  }
  return std::nullopt;
}

// Writes one output in its format as it is made: to standard output, or into the
// file's safe save, which keeps every guarantee of a save of bytes in memory. A
// pair (`format` null) is written from memory.
TStatus WriteFrame(const TOutputFormat* format, const TCellGrid& cells, const TAnimation& animation,
                   const TArguments& arguments, const std::string& output) {
  if (format == nullptr) {
    return SavePatternPair(output, PatternBytesOf(FieldViewOf(cells), arguments.Has("--mono")));
  }
  const TOutputRequest request{cells, animation, arguments, output};
  // Kept outside the lambda because the save's callback can hand back only an error number, while
  // the encoder's failure has a kind and a reason worth reporting.
  TStatus made;
  const auto make = [&](TOutputStream& out) {
    made = format->Write(request, out);
    if (made) made->Path = output == "-" ? "standard output" : output;
  };
  if (output == "-") {
    TOutputStream out(WriteStandardOutputBlock);
    make(out);
    // The stream is finished even when the encoder failed, but the encoder's failure is then the
    // one returned.
    const int error = out.Finish();
    if (made) return made;
    if (error != 0) return StandardOutputError(error);
    return std::nullopt;
  }
  const TStatus saved = SaveFileSafely(output, [&](const TContentPut& put) {
    TOutputStream out(put);
    make(out);
    const int error = out.Finish();
    // The encoder's own failure is what is reported; the save only has to fail.
    return made ? ENOMEM : error;
  });
  // When the encoder failed, the save's error only reflects the ENOMEM given above, so it is
  // dropped. Otherwise the save's own result stands, be it an error or nothing.
  return made ? made : saved;
}

// What the output's files cost together: each numbered file, or the one OUTPUT.
TOutputCost CostOf(const TOutputFormat* format, const TOutputChoice& choice,
                   const TAnimation& animation, const TArguments& arguments) {
  const auto costOf = [&](const TCellGrid& cells, const std::string& name) {
    if (format == nullptr) return PairCost(cells, arguments);
    return format->Cost(TOutputRequest{cells, animation, arguments, name});
  };
  // An output without a number is costed once, with the first frame's cells; the request also
  // carries the whole animation for formats that hold every frame.
  if (!choice.Numbered) return costOf(animation.Frames[0].Cells, choice.Output);
  TOutputCost total;
  for (std::size_t n = 0; n < animation.Frames.size(); ++n) {
    // The index counts from 0 and the file names from 1. WriteChosenOutput names its files the
    // same way, so the cost is worked out for the names that are written.
    const TOutputCost one =
        costOf(animation.Frames[n].Cells, NameOfFrame(*choice.Numbered, static_cast<int>(n + 1)));
    // Bytes and pictures add up while the size is that of the last frame: three files of 100 bytes
    // each make 300 bytes, still at one frame's width and height.
    total.Bytes += one.Bytes;
    total.Pictures += one.Pictures;
    total.Width = one.Width;
    total.Height = one.Height;
  }
  return total;
}

// Why the chosen output cannot be written within what one command writes and
// draws (outputbudget.h); nothing when it can.
TStatus BudgetProblem(const TOutputFormat* format, const TOutputChoice& choice,
                      const TAnimation& animation, const TArguments& arguments) {
  const TOutputCost cost = CostOf(format, choice, animation, arguments);
  const std::string noun = format ? std::string(format->Noun) : "pair";
  const std::string what = choice.Numbered ? "the " + noun + "s" : "the " + noun;
  const std::string pictures = choice.Numbered ? noun + "s" : "frames";
  // Pixels are looked at first, so an output over both limits is refused for its pixels.
  if (TStatus problem = OutputPixelsProblem(what, pictures, cost)) return problem;
  return OutputBytesProblem(what, cost.Bytes);
}

}  // namespace

std::vector<TOptionSpec> OutputOptions() {
  std::vector<TOptionSpec> specs = {{"--to", true}, {"--frame", true}};
  const auto add = [&](const TOptionSpec& spec) {
    // The first spec with a name wins. A later format that reuses the name gets the earlier spec,
    // including whether it takes a value.
    for (const TOptionSpec& known : specs) {
      if (known.Name == spec.Name) return;
    }
    specs.push_back(spec);
  };
  for (const TOutputFormat& format : OutputFormats()) {
    for (const TOptionSpec& spec : format.Options) add(spec);
  }
  for (const TOptionSpec& spec : PairOptions) add(spec);
  return specs;
}

TResult<TOutputChoice> ChooseOutput(const TArguments& arguments, const std::string& output) {
  TOutputChoice choice;
  choice.Output = output;
  // An empty name would write the hidden pair ".txt" and ".dat" into the current folder.
  if (output.empty()) return InvalidArgument("OUTPUT is empty: it names no file");
  if (TStatus error = RefusedOutput(output)) return *error;

  const TOutputFormat* format = nullptr;
  if (arguments.Has("--to")) {
    format = FormatNamed(arguments.Value("--to"));
    if (format == nullptr) {
      std::string names;
      for (const TOutputFormat& known : OutputFormats()) {
        names += (names.empty() ? "" : ", ") + std::string(known.Name);
      }
      return InvalidArgument("invalid --to '" + arguments.Value("--to") + "': " + names);
    }
  } else if (output == "-") {
    return InvalidArgument(
        "'-' as OUTPUT needs --to FORMAT (a pair never goes to standard output)");
  } else {
    // Without --to the name decides, and a null result here means a pair, not an error as it does
    // for --to above.
    format = FormatOfOutput(output);
  }
  choice.Format = format;
  const std::string described = format ? "a ." + std::string(format->Name) + " output" : "a pair";
  const std::span<const TOptionSpec> taken = format ? std::span<const TOptionSpec>(format->Options)
                                                    : std::span<const TOptionSpec>(PairOptions);
  if (TStatus error = MisplacedOption(arguments, taken, described)) return *error;
  // An LED map that cannot be read is an input's failure, said before the options are checked.
  if (format && arguments.Has("--map")) {
    TWiring wiring;
    // Only a refusal of another kind stops here. An InvalidArgument one is passed over so that the
    // format's Check below comes first, and the wiring read here is thrown away.
    if (TStatus refusal = WiringOptionsOf(arguments, wiring);
        refusal && refusal->Kind != TErrorKind::InvalidArgument) {
      return *refusal;
    }
  }
  if (format && format->Check) {
    if (TStatus error = format->Check(arguments)) return *error;
  }
  if (arguments.Has("--frame")) {
    // How many frames there are is not known yet, so this only bounds the number;
    // WriteChosenOutput compares it with the loaded animation.
    choice.FrameNumber = NumberIn(arguments.Value("--frame"), 1, MaxAnimationFrames);
    if (!choice.FrameNumber) {
      return InvalidArgument("invalid --frame '" + arguments.Value("--frame") +
                             "': a frame number from 1");
    }
  }
  // Standard output has no file name to number, so Numbered stays empty for it.
  if (output != "-") {
    TResult<std::optional<TNumberedName>> named = NumberedNameOf(output);
    if (!named.Ok()) return *named.Error();
    choice.Numbered = std::move(named).Value();
  }
  const bool animated = format != nullptr && format->Animated;
  if (choice.Numbered && animated) {
    return InvalidArgument("a ." + std::string(format->Name) +
                           " output holds every frame; it takes no frame number");
  }
  if (choice.Numbered && choice.FrameNumber) {
    return InvalidArgument("--frame and a numbered OUTPUT do not go together");
  }
  return choice;
}

int ReportOutputRefusal(std::string_view command, const TError& refusal) {
  return ReportWiringRefusal(command, refusal);
}

int WriteChosenOutput(std::string_view command, std::string_view source,
                      const TOutputChoice& choice, TAnimation& animation,
                      const TArguments& arguments) {
  const TOutputFormat* format = choice.Format;
  const std::size_t frameCount = animation.Frames.size();
  // Reduces the caller's animation to the chosen frame, so everything below sees one frame:
  // --frame 3 of five keeps index 2. The range test must come first, as the index is not checked
  // again. The count taken before this stays the original one, for the messages.
  if (choice.FrameNumber) {
    if (static_cast<std::size_t>(*choice.FrameNumber) > frameCount) {
      return ReportUsage(command, "--frame " + std::to_string(*choice.FrameNumber) + ": " +
                                      std::string(source) + " has " + std::to_string(frameCount) +
                                      (frameCount == 1 ? " frame" : " frames"));
    }
    animation.Frames = {animation.Frames[static_cast<std::size_t>(*choice.FrameNumber - 1)]};
  }
  const bool animated = format != nullptr && format->Animated;
  // Tested after --frame has been applied, so a chosen frame passes. More than one frame needs a
  // format that holds them all or a numbered name.
  if (!animated && !choice.Numbered && animation.Frames.size() > 1) {
    return ReportUsage(command,
                       std::string(source) + " has " + std::to_string(frameCount) + " frames and " +
                           (format ? "a ." + std::string(format->Name) + " output" : "a pair") +
                           " holds one: choose one with --frame N, or number the OUTPUT "
                           "(f%03d.dat, heart-%02d) to write each to its own file");
  }
  const TOutputRequest frames{animation.Frames[0].Cells, animation, arguments, choice.Output};
  if (TStatus problem = OutputFramesProblem(format, frames)) {
    // A limit reported as InvalidArgument is the user's choice of options and ends as a usage
    // error; other kinds count as a failure of the output.
    if (problem->Kind == TErrorKind::InvalidArgument) return ReportUsage(command, problem->Reason);
    return ReportFailure(ExitOutput, choice.Output == "-" ? "standard output" : choice.Output,
                         problem->Reason);
  }
  // Comes before the first WriteFrame, so a command over the budget leaves no file behind, not
  // even the first of a numbered series.
  if (TStatus problem = BudgetProblem(format, choice, animation, arguments)) {
    return ReportFailure(ExitTooLarge, choice.Output == "-" ? "standard output" : choice.Output,
                         problem->Reason);
  }
  if (choice.Numbered) {
    // Stops at the first failure. If the second of three files fails, the first stays on disk and
    // the third is not tried.
    for (std::size_t n = 0; n < animation.Frames.size(); ++n) {
      const std::string name = NameOfFrame(*choice.Numbered, static_cast<int>(n + 1));
      if (TStatus error =
              WriteFrame(format, animation.Frames[n].Cells, animation, arguments, name)) {
        return ReportFailure(ExitOutput, error->Path.string(), error->Reason);
      }
    }
    return ExitSuccess;
  }
  if (TStatus error =
          WriteFrame(format, animation.Frames[0].Cells, animation, arguments, choice.Output)) {
    return ReportFailure(ExitOutput, error->Path.string(), error->Reason);
  }
  return ExitSuccess;
}
