// The main window: the dot field, the colour choice and legend, the count boxes,
// the preview, the status box and the menu, with the handlers of every command.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/LiveOutput.h"
#include "core/field/field.h"
#include "core/frames/animation.h"
#include "core/frames/framesdocument.h"
#include "core/save/patternfiles.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/Menus.h"
#include "platform/Timer.h"

class TFramesWindow;
class TLiveOutputWindow;
class TImportWindow;
class TTextWindow;
class TDisplaySizeWindow;

class TSpeckwork : public TForm {
  // The frames, their history and whether they changed since saved; first, as
  // the public views of it below refer to it.
  TFramesDocument document_;

 public:
  explicit TSpeckwork(TObject* Owner);

  // Controls, in the order the window creates them.
  TLabel* Label1;
  TImage* Image1;
  TLabel* Label8;
  TLabel* Label9;
  TImage* Image2;
  TPaintBox* PaintBox1;
  TLabel* Label10;
  TLabel* Label11;
  TLabel* Label12;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label6;
  TEdit* Edit1;
  TProgressBar* ProgressBar1;
  TEdit* Edit8;
  TEdit* Edit9;
  TRadioGroup* RadioGroup1;
  TEdit* Edit11;
  TEdit* Edit12;
  TEdit* Edit13;
  TEdit* Edit18;
  TEdit* Edit14;
  TEdit* Edit15;
  TEdit* Edit16;
  TEdit* Edit17;
  TMainMenu* MainMenu1;
  TMenuItem* File1;
  TMenuItem* open1;
  TMenuItem* N7;
  TMenuItem* save1;
  TMenuItem* save2;
  TMenuItem* N8;
  TMenuItem* save3;
  TMenuItem* save4;
  TMenuItem* N1;
  TMenuItem* Exit2;
  TMenuItem* Clear1;
  TMenuItem* N2;
  TMenuItem* N3;
  TMenuItem* DotCheck1;
  TMenuItem* buturishoku1;
  TMenuItem* N4;
  TMenuItem* DotType1;
  TMenuItem* N5;
  TMenuItem* N6;
  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;
  TTimer* Timer1;
  // The animation's menu, after the four above.
  TMenuItem* Frame1;
  TMenuItem* frames1;
  TMenuItem* N9;
  TMenuItem* addframe1;
  TMenuItem* duplicateframe1;
  TMenuItem* deleteframe1;
  TMenuItem* N10;
  TMenuItem* previousframe1;
  TMenuItem* nextframe1;
  TMenuItem* N11;
  TMenuItem* play1;
  TMenuItem* onionskin1;
  TMenuItem* N12;
  TMenuItem* undo1;
  TMenuItem* redo1;
  TMenuItem* N13;
  TMenuItem* openanimation1;
  TMenuItem* saveanimation1;
  TMenuItem* saveanimation2;
  TMenuItem* N14;
  TMenuItem* liveoutput1;  // checked while live output is on
  TMenuItem* N15;
  TMenuItem* imageimport1;
  TMenuItem* text1;
  TMenuItem* N16;
  TMenuItem* displaysize1;
  TOpenDialog* OpenDialog2;  // animations
  TSaveDialog* SaveDialog2;
  TTimer* Timer2;  // playback: ticks when the next frame is due
  // The frames window, made when it is first shown.
  TFramesWindow* FramesWindow = nullptr;
  // The live output window, made when it is first shown.
  TLiveOutputWindow* LiveOutputWindow = nullptr;
  // The image import window, made when it is first shown.
  TImportWindow* ImportWindow = nullptr;
  // The text window, made when it is first shown.
  TTextWindow* TextWindow = nullptr;
  // The display size window, made when it is first shown.
  TDisplaySizeWindow* DisplaySizeWindow = nullptr;

  // Mouse painting.
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // Clear all, undo clear, square and round dots.
  void N2Click(TObject* Sender);
  void N3Click(TObject* Sender);
  void N5Click(TObject* Sender);
  void N6Click(TObject* Sender);
  // Physical and visual colour counts.
  void buturishoku1Click(TObject* Sender);
  void N4Click(TObject* Sender);
  // Open, the overwrite saves and the save-as commands, colour and monochrome.
  void open1Click(TObject* Sender);
  // The steps of open after the dialog, for a name chosen in it, given on the
  // command line or dropped on the window: all three open the same way.
  void OpenPatternFile(const std::filesystem::path& chosen);
  // The file named on the command line: opened as OpenPatternFile opens it, but a
  // file not there yet names the pair quietly, with no error box, since
  // `speckwork new.dat` is the way to start a new pair.
  void StartWithPatternFile(const std::filesystem::path& file);
  void save1Click(TObject* Sender);
  void save2Click(TObject* Sender);
  void save3Click(TObject* Sender);
  void save4Click(TObject* Sender);
  void Exit2Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);

  // The Frame menu. Every command stops playback first.
  void frames1Click(TObject* Sender);
  void addframe1Click(TObject* Sender);
  void duplicateframe1Click(TObject* Sender);
  void deleteframe1Click(TObject* Sender);
  void previousframe1Click(TObject* Sender);
  void nextframe1Click(TObject* Sender);
  void play1Click(TObject* Sender);
  void onionskin1Click(TObject* Sender);
  void undo1Click(TObject* Sender);
  void redo1Click(TObject* Sender);
  void openanimation1Click(TObject* Sender);
  void saveanimation1Click(TObject* Sender);
  void saveanimation2Click(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void liveoutput1Click(TObject* Sender);
  // Pictures made into frames: a GIF's frames after the current frame (the
  // reason when they cannot go there), a picture's dots into the current frame;
  // each one step of the history.
  void imageimport1Click(TObject* Sender);
  std::optional<std::string> InsertFrames(const std::vector<TAnimationFrame>& frames);
  void PutCells(const TCellGrid& cells);
  // Text made into frames, which replace the animation (one step of the
  // history) or go after the current frame.
  void text1Click(TObject* Sender);
  std::optional<std::string> ReplaceFrames(const TAnimation& animation);
  std::optional<std::string> OtherSizeThanDisplay(TGridSize size) const;
  // The display's size: every frame at `size`, its dots kept from `corner`, as
  // one step; the reason when it cannot be done.
  void displaysize1Click(TObject* Sender);
  std::optional<std::string> SetDisplaySize(TGridSize size, TKeptCorner corner);
  // Moves the view of a frame larger than the field by whole cells (kept on the
  // frame), or back to its top-left, and shows where it is in the status box.
  void MoveView(int columns, int rows);
  void ViewHome();
  // Moves the view of a frame larger than the field so that frame cell
  // (column, row) is in it, as near its middle as the frame allows.
  void ShowPlace(int column, int row);
  // The frames window's own commands.
  void SelectFrame(int index);
  void MoveFrame(int from, int to);
  void SetFrameDelay(int delayMs);
  void SetLoopCount(int loopCount);
  // How a name came to be opened: open（読込）'s dialog (which asked whether
  // unsaved frames may go before it was shown), a drop on the window, or the
  // command line (where a name not there yet quietly names a new pair).
  enum class TOpenWay { Dialog, Drop, CommandLine };
  // The one place that tells what a name opens as: a GIF as the animation and a
  // PNG as its one frame, each at its own size, any other name as a pattern into
  // the current frame. An animation of more than one
  // frame shows the frames window.
  void OpenFile(const std::filesystem::path& chosen, TOpenWay way = TOpenWay::Drop);
  void OpenAnimationFile(const std::filesystem::path& chosen);
  // Whether frames may go: true at once with one frame or nothing changed since
  // the animation was last opened or saved; else the user is asked to save them,
  // discard them or cancel, and true once saved or discarded.
  bool MayDiscardFrames();

  // Live output: while on, every change of the field is handed to a worker that
  // sends the current frame to the display; its failures show in the status box
  // and, in full, in the live output window.
  void StartLiveOutput(const TLiveSettings& settings,
                       const std::optional<TCrop>& crop = std::nullopt);
  // Nothing more is sent: the worker ends the stream and stops by itself.
  void StopLiveOutput();
  bool LiveOutputOn() const { return liveOutput_->On(); }
  // Whether a worker stopped earlier is still ending its stream.
  bool LiveOutputEnding() const { return liveOutput_->Ending(); }

  // Working fields.
  int PenDown = 0;     // 1 while a button pressed on the field is held
  int DotShape = 0;    // 0 square dots, 1 round dots
  int FileOpened = 0;  // 1 once a file was named in the open dialog
  int FieldColumns = 0;
  int FieldRows = 0;
  std::filesystem::path CurrentFileName;  // the file last opened; overwrite saves write its pair
  TSaveHooks SaveHooks;         // how the pair saves write: the real save, or a test's seams
  TCellIndices ClearedCells{};  // the current frame's clear-all snapshot in view, row-major
  double CellsPerPercent = 0;
  int BrushIndex = 0;  // palette index mouse painting paints with
  TRect CellRect{};    // the rectangle of the cell last drawn

  // The frames, as the document holds them: the model every stroke and command
  // changes. The field shows the part of the current frame in view, from frame
  // cell (ViewLeft, ViewTop): all of a 32 x 32 frame.
  const TSharedAnimation& Animation = document_.Animation();
  const int& CurrentFrame = document_.Current();
  bool Playing = false;
  bool OnionSkin = false;
  std::filesystem::path AnimationFileName;                     // the animation last opened or saved
  const TSharedAnimation& SavedAnimation = document_.Saved();  // as it was then
  int ViewLeft = 0;
  int ViewTop = 0;
  // The frames as they are now.
  TAnimation CurrentAnimation() const;
  // The palette index of every cell of the field: the current frame's cells in
  // view, black where the display has none.
  TCellIndices FieldCellIndices() const;
  // The display's size: every frame's.
  TGridSize DisplaySize() const { return document_.Size(); }

  // The field operations on Image1 (and Image2 for the legend). PaintCell paints
  // field cell (x, y) of the view, into the current frame and on the field; a
  // cell outside a display smaller than the field is left alone.
  void PaintCell(int x, int y, TColor color);
  TColor SampleCell(int x, int y) const;
  void DrawGridLines();
  void DrawLegend();

  // Reads a data file into the field and the preview, in the current dot shape.
  // A file that cannot be read or is no pattern changes nothing; the result says why.
  TStatus ReadPattern(const std::filesystem::path& path);
  // Write the colour or monochrome pair under `base`; false, with the error
  // shown, when the pair could not be saved.
  bool WriteColorPattern(const std::filesystem::path& base);
  bool WriteMonoPattern(const std::filesystem::path& base);

 private:
  void ShowStatus(const std::string& message);
  // A live output failure, "TARGET: reason": the status box shows as much as
  // fits, the live output window all of it.
  void ShowLiveFailure(const std::string& failure);
  void ShowFileError(const char* what, const TError& error);
  // Open's steps after the name is known, all but the error box: the result says
  // what went wrong.
  TStatus OpenPatternSteps(const std::filesystem::path& chosen);
  TCellSamples SampleField() const;
  // Every cell's colour into the preview at once, reported as one change.
  void SetPreviewField(const TCellSamples& colors);
  bool SavePair(const std::filesystem::path& base, bool color);
  // A pattern pair holds 32 x 32 dots: another display size is refused with its
  // reason in a message box, and nothing is written.
  bool PairHoldsFrame();
  bool MayReplacePair(const std::filesystem::path& base);

  // Runs a command as one step of the history: stops playback first, and brings
  // the onion skin and the frames window up to date after it.
  template <class Step>
  void Command(Step&& step);
  // How the field is brought in step with the document, as each command has
  // always drawn it: a frame shown (its cells, then the wide grid lines), clear
  // all's black field, undo clear's cells painted one by one under the whole
  // grid, or a file's cells painted at once (open draws the grid itself).
  enum class TFieldRedraw { Frame, Cleared, Restored, Opened };
  // The one place the field and ClearedCells follow the document's current
  // frame and snapshot, in view; outside a display smaller than the field the
  // cells show the window's face colour with no grid.
  void ShowField(TFieldRedraw redraw);
  // The document's current frame on the field after a frame command, with its
  // onion skin and the frames window.
  void ShowCurrentFrame();
  // Whether the field shows the whole of the current frame's 32 x 32 cells.
  bool FieldIsFrame() const { return document_.Size() == FieldGridSize; }
  void StartPlayback();
  void StopPlayback();
  void ShowOnionSkin();
  void ShowOnionCell(int x, int y);
  void UpdateFramesWindow(bool everyFrame);
  void ShowFramesWindow();
  TLiveOutputWindow& MadeLiveOutputWindow();
  bool SaveAnimation();
  bool SaveAnimationAs();
  bool SaveAnimationTo(const std::filesystem::path& path);
  void ReplaceAnimation(const std::filesystem::path& chosen);
  TStatus LoadFramesFile(const std::filesystem::path& chosen, TAnimation& opened);
  void ShowAnimation(const std::filesystem::path& chosen, const TAnimation& opened);

  void ShowView(int left, int top);

  std::unique_ptr<TLiveOutput> liveOutput_;  // made with the field it listens to
  TGridSize shownSize_ = FieldGridSize;      // the display size the field was drawn for
};

extern TSpeckwork* Speckwork;
