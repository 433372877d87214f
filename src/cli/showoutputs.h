// The show files convert writes, as rows of the output table (outputs.h): a
// sequence for show players (OUTPUT.fseq, or --to fseq) with the wiring's
// options, --order, --gamma, --step and --compress, and raw RGB frames
// (OUTPUT.out, or --to out) with --gamma.
#pragma once

#include <vector>

#include "cli/outputs.h"
#include "core/shows/fseq.h"

// A show file's own options, then the wiring's.
std::vector<TOptionSpec> FseqOptionSpecs();
inline constexpr TOptionSpec RawFramesOptionSpecs[] = {{"--gamma", true}};

// The show file's options for the request's frames: the panel, when neither
// --panel nor --map names one, is the frames' size after --rotate, and the
// wiring must place the frames on its display. InvalidArgument with the usage
// error's message for an option that is wrong; a map file that cannot be read
// with its path.
TResult<TFseqOptions> FseqOptionsFor(const TOutputRequest& request);

TStatus CheckFseq(const TArguments& arguments);
TStatus CheckFseqFrames(const TOutputRequest& request);
TOutputCost FseqCost(const TOutputRequest& request);
TStatus WriteFseqOutput(const TOutputRequest& request, TOutputStream& out);

TStatus CheckRawFrames(const TArguments& arguments);
TOutputCost RawFramesCost(const TOutputRequest& request);
TStatus WriteRawFramesOutput(const TOutputRequest& request, TOutputStream& out);
