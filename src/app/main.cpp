// Start-up: the command line, the application object, the main window, the
// message loop.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/CommandLine.h"
#include "app/Identity.h"
#include "app/Unit1.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  // --help and --version answer without a display: no Qt application is made.
  switch (InformationRequest(std::vector<std::string>(argv, argv + argc))) {
    case TStartAction::Help:
      std::fputs(HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case TStartAction::Version:
      std::fputs(VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    default:
      break;
  }
  try {
    Application->Initialize(argc, argv, SpeckworkInfo());
    const TResult<TStartRequest> parsed = ParseStartArguments(Application->Arguments());
    if (!parsed.Ok()) {
      std::fprintf(stderr, "speckwork: %s\nTry 'speckwork --help'.\n",
                   parsed.Error()->Reason.c_str());
      return 2;
    }
    const TStartRequest& request = parsed.Value();
    if (request.Action == TStartAction::Help || request.Action == TStartAction::Version) {
      std::fputs((request.Action == TStartAction::Help ? HelpText() : VersionText()).c_str(),
                 stdout);
      return 0;
    }
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Speckwork);
    if (request.File) {
      // As the open dialog hands over a chosen file: by its full name.
      std::error_code ignored;
      std::filesystem::path file = std::filesystem::absolute(*request.File, ignored);
      if (file.empty()) file = *request.File;
      Application->Queue([file] { Speckwork->StartWithPatternFile(file); });
    }
    Application->Run();
  } catch (const Exception& exception) {
    Application->ShowException(exception);
  } catch (...) {
    // Anything else is shown as a failure with no message of its own.
    try {
      throw Exception("");
    } catch (const Exception& exception) {
      Application->ShowException(exception);
    }
  }
  return 0;
}
