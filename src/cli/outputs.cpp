#include "cli/outputs.h"

#include <charconv>
#include <system_error>

#include "cli/cellsamples.h"
#include "cli/gammaoption.h"
#include "cli/headeroptions.h"
#include "cli/showoutputs.h"
#include "cli/wiringoptions.h"
#include "core/field/field.h"
#include "core/field/fielddrawing.h"
#include "core/formats/identifier.h"
#include "core/formats/xbm.h"
#include "core/listtext.h"
#include "core/pictures/framepictures.h"
#include "core/pictures/pngwrite.h"

namespace {

TPatternBytes PairBytes(const TOutputRequest& request) {
  return PatternBytesOf(FieldViewOf(request.Cells), request.Arguments.Has("--mono"));
}

TOutputCost DataCost(const TOutputRequest& request) { return {PairBytes(request).Data.size()}; }

TStatus WriteData(const TOutputRequest& request, TOutputStream& out) {
  out.Put(PairBytes(request).Data);
  return std::nullopt;
}

TOutputCost TextCost(const TOutputRequest& request) { return {PairBytes(request).Text.size()}; }

TStatus WriteText(const TOutputRequest& request, TOutputStream& out) {
  out.Put(PairBytes(request).Text);
  return std::nullopt;
}

// "--scale N" as 1 to 32; nothing when it is no such number.
std::optional<int> ScaleOf(const TArguments& arguments) {
  const std::string text = arguments.Value("--scale", "1");
  int scale = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || scale < 1 ||
      scale > 32) {
    return std::nullopt;
  }
  return scale;
}

TStatus CheckPng(const TArguments& arguments) {
  if (!ScaleOf(arguments)) {
    return InvalidArgument("invalid --scale '" + arguments.Value("--scale") +
                           "': a whole number from 1 to 32");
  }
  if (arguments.Has("--scale") && arguments.Has("--field")) {
    return InvalidArgument("--scale and --field do not go together");
  }
  if (arguments.Has("--round") && !arguments.Has("--field")) {
    return InvalidArgument("--round needs --field");
  }
  return std::nullopt;
}

// The pictures' cost for `pictures` of them: the field picture's size, or the
// frames' dots at --scale.
TOutputCost PicturesCost(const TOutputRequest& request, std::uint64_t pictures) {
  if (request.Arguments.Has("--field")) return {0, pictures, FieldPictureSize, FieldPictureSize};
  const int scale = ScaleOf(request.Arguments).value_or(1);
  const TGridSize size = AnimationSize(request.Animation);
  return {0, pictures, size.Width * scale, size.Height * scale};
}

TOutputCost PngCost(const TOutputRequest& request) { return PicturesCost(request, 1); }

TStatus WritePng(const TOutputRequest& request, TOutputStream& out) {
  std::string bytes;
  const TStatus error =
      request.Arguments.Has("--field")
          ? EncodePng(
                FieldPicture(FieldViewOf(request.Cells), request.Arguments.Has("--round") ? 1 : 0),
                bytes)
          : EncodePng(FrameThumbnail(request.Cells, ScaleOf(request.Arguments).value_or(1)), bytes);
  if (error) return error;
  out.Put(bytes);
  return std::nullopt;
}

TOutputCost GifCost(const TOutputRequest& request) {
  return PicturesCost(request, request.Animation.Frames.size());
}

// convert checks the animation and the options first, and the pictures are
// ours: what is left to fail is memory. The GIF is made whole before it is
// written: its pictures are within the budget of pixels, which bounds its bytes.
TStatus WriteGif(const TOutputRequest& request, TOutputStream& out) {
  const TArguments& arguments = request.Arguments;
  std::string bytes;
  TStatus error;
  if (arguments.Has("--field")) {
    const int dotShape = arguments.Has("--round") ? 1 : 0;
    error = EncodeGif(
        request.Animation,
        [&](const TCellGrid& cells) { return FieldPicture(FieldViewOf(cells), dotShape); }, bytes);
  } else if (const int scale = ScaleOf(arguments).value_or(1); scale > 1) {
    error = EncodeGif(
        request.Animation, [&](const TCellGrid& cells) { return FrameThumbnail(cells, scale); },
        bytes);
  } else {
    error = EncodeGif(request.Animation, bytes);
  }
  if (error) return error;
  out.Put(bytes);
  return std::nullopt;
}

std::string XbmOf(const TOutputRequest& request) {
  const std::string stem = request.OutputName == "-"
                               ? "pattern"
                               : std::filesystem::path(request.OutputName).stem().string();
  return XbmBytes(request.Cells, CIdentifierOf(stem));
}

TOutputCost XbmCost(const TOutputRequest& request) { return {XbmOf(request).size()}; }

TStatus WriteXbm(const TOutputRequest& request, TOutputStream& out) {
  out.Put(XbmOf(request));
  return std::nullopt;
}

TStatus CheckHeader(const TArguments& arguments) { return HeaderOptionsOf(arguments, "-").Error(); }

// The header's options for the request's frames: the panel, when neither --panel
// nor --map names one, is the frames' size after --rotate (32 x 32 for the
// field's), and rgb888's wiring must place the frames on its display.
TResult<THeaderOptions> HeaderOptionsFor(const TOutputRequest& request) {
  TResult<THeaderOptions> read = HeaderOptionsOf(request.Arguments, request.OutputName);
  if (!read.Ok()) return read;
  THeaderOptions options = std::move(read).Value();
  const TGridSize pattern = AnimationSize(request.Animation);
  if (!request.Arguments.Has("--panel") && !request.Arguments.Has("--map")) {
    const TGridSize turned = TurnedSize(pattern, options.Wiring.Rotate);
    options.Wiring.PanelWidth = turned.Width;
    options.Wiring.PanelHeight = turned.Height;
  }
  if (options.Target == THeaderTarget::Rgb888) {
    if (TStatus problem = FramesPlaceProblem(options.Wiring, pattern)) return *problem;
  }
  return options;
}

TStatus CheckHeaderFrames(const TOutputRequest& request) {
  return HeaderOptionsFor(request).Error();
}

TOutputCost HeaderCost(const TOutputRequest& request) {
  // Checked by CheckHeader and CheckHeaderFrames; an LED map changed since is
  // refused when written.
  const TResult<THeaderOptions> options = HeaderOptionsFor(request);
  if (!options.Ok()) return {};
  return {AnimationHeaderSize(request.Animation, options.Value())};
}

TStatus WriteHeader(const TOutputRequest& request, TOutputStream& out) {
  // Checked by CheckHeader and CheckHeaderFrames; only an LED map changed since
  // can be refused here.
  const TResult<THeaderOptions> options = HeaderOptionsFor(request);
  if (!options.Ok()) return TError(TErrorKind::NotWritable, options.Error()->Reason);
  WriteAnimationHeader(request.Animation, options.Value(), out);
  return std::nullopt;
}

// A header's own options, then the wiring's.
std::vector<TOptionSpec> HeaderOptionSpecs() {
  std::vector<TOptionSpec> specs = {
      {"--mono"},         {"--target", true}, {"--name", true}, {"--msb-first"}, {"--serpentine"},
      {"--rotate", true}, {"--flip-x"},       {"--flip-y"},     {"--progmem"},   GammaOption};
  specs.insert(specs.end(), std::begin(WiringOptionSpecs), std::end(WiringOptionSpecs));
  return specs;
}

const TOutputFormat kFormats[] = {
    {"dat", "data file", {{"--mono"}}, nullptr, DataCost, WriteData},
    {"txt", "text file", {{"--mono"}}, nullptr, TextCost, WriteText},
    {"png",
     "PNG",
     {{"--scale", true}, {"--field"}, {"--round"}},
     CheckPng,
     PngCost,
     WritePng,
     false,
     true},
    {"xbm", "X bitmap", {}, nullptr, XbmCost, WriteXbm, false, true},
    {"gif",
     "GIF",
     {{"--scale", true}, {"--field"}, {"--round"}},
     CheckPng,
     GifCost,
     WriteGif,
     true,
     true},
    {"h", "header", HeaderOptionSpecs(), CheckHeader, HeaderCost, WriteHeader, true, true,
     CheckHeaderFrames},
    {"fseq", "show file", FseqOptionSpecs(), CheckFseq, FseqCost, WriteFseqOutput, true, true,
     CheckFseqFrames},
    {"out",
     "raw frames file",
     {std::begin(RawFramesOptionSpecs), std::end(RawFramesOptionSpecs)},
     CheckRawFrames,
     RawFramesCost,
     WriteRawFramesOutput,
     true,
     true},
};

// Image and document formats that speckwork-cli does not write. An OUTPUT with one
// of these extensions is refused rather than taken for the base of a pair
// ("out.jpg" would give out.jpg.txt and out.jpg.dat). Lower case; the match is
// not.
constexpr std::string_view kUnwrittenExtensions[] = {"jpg",  "jpeg", "bmp", "webp", "tif",
                                                     "tiff", "svg",  "pdf", "ico"};

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The extension without its dot, in lower case; empty when there is none.
std::string ExtensionOf(const std::filesystem::path& output) {
  const std::string extension = output.extension().string();
  return extension.size() < 2 ? std::string() : LowerCase(extension.substr(1));
}

}  // namespace

std::span<const TOutputFormat> OutputFormats() { return kFormats; }

TStatus OutputFramesProblem(const TOutputFormat* format, const TOutputRequest& request) {
  const TGridSize size = AnimationSize(request.Animation);
  const std::string frames = "the frames are " + SizeText(size) + " dots";
  if (size != FieldGridSize && (format == nullptr || !format->AnySize)) {
    std::vector<std::string> anySize;
    for (const TOutputFormat& known : kFormats) {
      // Appended piece by piece: GCC 12 warns, wrongly, of an overlapping copy in
      // "." + std::string(...) once it is inlined here.
      if (!known.AnySize) continue;
      std::string name = ".";
      name += known.Name;
      anySize.push_back(std::move(name));
    }
    return TError(TErrorKind::NotWritable,
                  "a pattern pair (BASE.txt and BASE.dat) holds 32 x 32 dots and " + frames + ": " +
                      ListText(anySize, "and") + " take any size");
  }
  if (size != FieldGridSize && request.Arguments.Has("--field")) {
    return TError(TErrorKind::NotWritable,
                  "--field draws the field's 32 x 32 dots and " + frames +
                      ": without it a dot is one pixel, or --scale N pixels");
  }
  if (format != nullptr && format->CheckFrames != nullptr) return format->CheckFrames(request);
  return std::nullopt;
}

TOutputCost PairCost(const TCellGrid& cells, const TArguments& arguments) {
  const TPatternBytes bytes = PatternBytesOf(FieldViewOf(cells), arguments.Has("--mono"));
  return {bytes.Text.size() + bytes.Data.size()};
}

TStatus RefusedOutput(const std::string& output) {
  if (output == "-") return std::nullopt;
  if (output.empty()) {
    return InvalidArgument("OUTPUT is empty: give a file name or the base of a pair");
  }
  std::error_code ignored;
  if (output.back() == '/' || std::filesystem::is_directory(output, ignored)) {
    return InvalidArgument("OUTPUT '" + output +
                           "' is a folder: give a file name, or the base of a pair, inside it");
  }
  const std::string extension = ExtensionOf(output);
  for (const std::string_view unwritten : kUnwrittenExtensions) {
    if (extension != unwritten) continue;
    std::string names;
    for (const TOutputFormat& format : kFormats) {
      names += '.';
      names += format.Name;
      names += ", ";
    }
    return InvalidArgument("OUTPUT '" + output + "': speckwork-cli does not write ." + extension +
                           "; it writes " + names +
                           "or a pair BASE.txt and BASE.dat for any other name");
  }
  return std::nullopt;
}

const TOutputFormat* FormatNamed(std::string_view name) {
  for (const TOutputFormat& format : kFormats) {
    if (format.Name == name) return &format;
  }
  return nullptr;
}

const TOutputFormat* FormatOfOutput(const std::filesystem::path& output) {
  const std::string extension = ExtensionOf(output);
  return extension.empty() ? nullptr : FormatNamed(extension);
}
