#include "app/Unit1.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "app/Unit1Command.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "core/field/counts.h"
#include "core/field/fielddrawing.h"
#include "core/field/fieldoutside.h"
#include "core/formats/patterns.h"
#include "core/frames/animationfiles.h"
#include "core/frames/playback.h"
#include "core/pictures/framepictures.h"
#include "platform/Application.h"
#include "platform/Clock.h"

TSpeckwork* Speckwork = nullptr;

namespace {

constexpr int ViewStep = 8;  // cells a view key moves the view by

std::string IntText(int value) {
  // As "%i" writes it; to_chars spares the format parsing on every mouse move.
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

TSpeckwork::TSpeckwork(TObject* Owner) : TForm(Owner) {
  // The window and its controls, with the handlers bound.
  SetName("Speckwork");
  SetCaption("Speckwork");
  Label1 = new TLabel(this, "Label1", {12, 527, 60, 13}, "ドット占有率");
  Image1 = new TImage(this, "Image1", {8, 32, FieldPictureSize, FieldPictureSize});
  // As a drawing canvas: a press on the field takes the keyboard focus from the
  // status box, so the Frame menu's keys work while painting.
  Image1->TakeFocusOnPress();
  // Live output, while on, listens to the field's picture.
  liveOutput_ = std::make_unique<TLiveOutput>(
      *Image1, [this] { return document_.CurrentFrame().Cells; },
      [this](const std::string& failure) { ShowLiveFailure(failure); });
  Label8 = new TLabel(this, "Label8", {8, 8, 30, 13}, "X座標");
  Label9 = new TLabel(this, "Label9", {128, 8, 30, 13}, "Y座標");
  Image2 = new TImage(this, "Image2", {86, 342, LegendWidth, LegendHeight});
  PaintBox1 = new TPaintBox(this, "PaintBox1", {225, 315, 40, 40});
  Label10 = new TLabel(this, "Label10", {164, 342, 11, 13}, "%");
  Label11 = new TLabel(this, "Label11", {164, 365, 11, 13}, "%");
  Label12 = new TLabel(this, "Label12", {164, 387, 11, 13}, "%");
  Label2 = new TLabel(this, "Label2", {291, 527, 11, 13}, "%");
  Label3 = new TLabel(this, "Label3", {164, 408, 11, 13}, "%");
  Label4 = new TLabel(this, "Label4", {164, 431, 11, 13}, "%");
  Label5 = new TLabel(this, "Label5", {164, 453, 11, 13}, "%");
  Label6 = new TLabel(this, "Label6", {164, 475, 11, 13}, "%");
  Edit1 = new TEdit(this, "Edit1", {8, 295, 145, 21}, "Edit1");
  Edit1->SetColor(clWhite);
  ProgressBar1 = new TProgressBar(this, "ProgressBar1", {78, 527, 150, 17});
  Edit8 = new TEdit(this, "Edit8", {44, 5, 40, 21});
  Edit9 = new TEdit(this, "Edit9", {164, 5, 37, 21});
  RadioGroup1 =
      new TRadioGroup(this, "RadioGroup1", {7, 328, 73, 193}, "色の選択",
                      {"Red", "Green", "Blue", "Yellow", "Biolet", "Aqia", "White", "Mono"}, 0);
  Edit11 = new TEdit(this, "Edit11", {116, 339, 42, 21});
  Edit12 = new TEdit(this, "Edit12", {116, 361, 42, 21});
  Edit13 = new TEdit(this, "Edit13", {116, 383, 42, 21});
  Edit18 = new TEdit(this, "Edit18", {234, 524, 51, 21});
  Edit14 = new TEdit(this, "Edit14", {116, 405, 42, 21});
  Edit15 = new TEdit(this, "Edit15", {116, 427, 42, 21});
  Edit16 = new TEdit(this, "Edit16", {116, 449, 42, 21});
  Edit17 = new TEdit(this, "Edit17", {116, 471, 42, 21});

  MainMenu1 = new TMainMenu(this, "MainMenu1");
  File1 = new TMenuItem(MainMenu1, "File1", "File");
  open1 = new TMenuItem(File1, "open1", "open（読込）");
  N7 = new TMenuItem(File1, "N7", "-");
  save1 = new TMenuItem(File1, "save1", "save（上書き）");
  save2 = new TMenuItem(File1, "save2", "save（別名で保存）");
  N8 = new TMenuItem(File1, "N8", "-");
  save3 = new TMenuItem(File1, "save3", "モノクロsave（上書き）");
  save4 = new TMenuItem(File1, "save4", "モノクロsave（別名で保存）");
  N1 = new TMenuItem(File1, "N1", "-");
  Exit2 = new TMenuItem(File1, "Exit2", "Exit（終了）");
  Clear1 = new TMenuItem(MainMenu1, "Clear1", "Clear");
  N2 = new TMenuItem(Clear1, "N2", "全消去");
  N3 = new TMenuItem(Clear1, "N3", "消去の取消");
  DotCheck1 = new TMenuItem(MainMenu1, "DotCheck1", "DotCheck");
  buturishoku1 = new TMenuItem(DotCheck1, "buturishoku1", "物理色ドット数 ");
  N4 = new TMenuItem(DotCheck1, "N4", "視覚色ドット数");
  DotType1 = new TMenuItem(MainMenu1, "DotType1", "DotType");
  N5 = new TMenuItem(DotType1, "N5", "■", /*checked=*/true);
  N6 = new TMenuItem(DotType1, "N6", "●");
  open1->ShortCut = "Ctrl+O";
  save1->ShortCut = "Ctrl+S";
  save2->ShortCut = "Ctrl+Shift+S";
  Frame1 = new TMenuItem(MainMenu1, "Frame1", "Frame");
  frames1 = new TMenuItem(Frame1, "frames1", "frames（フレーム一覧）");
  N9 = new TMenuItem(Frame1, "N9", "-");
  addframe1 = new TMenuItem(Frame1, "addframe1", "add（フレーム追加）");
  duplicateframe1 = new TMenuItem(Frame1, "duplicateframe1", "duplicate（フレーム複製）");
  deleteframe1 = new TMenuItem(Frame1, "deleteframe1", "delete（フレーム削除）");
  N10 = new TMenuItem(Frame1, "N10", "-");
  previousframe1 = new TMenuItem(Frame1, "previousframe1", "previous（前のフレーム）");
  nextframe1 = new TMenuItem(Frame1, "nextframe1", "next（次のフレーム）");
  N11 = new TMenuItem(Frame1, "N11", "-");
  play1 = new TMenuItem(Frame1, "play1", "play（再生／停止）");
  onionskin1 = new TMenuItem(Frame1, "onionskin1", "onion skin（前のフレームを薄く表示）");
  N12 = new TMenuItem(Frame1, "N12", "-");
  undo1 = new TMenuItem(Frame1, "undo1", "undo（元に戻す）");
  redo1 = new TMenuItem(Frame1, "redo1", "redo（やり直し）");
  N13 = new TMenuItem(Frame1, "N13", "-");
  openanimation1 = new TMenuItem(Frame1, "openanimation1", "animation open（GIF読込）");
  saveanimation1 = new TMenuItem(Frame1, "saveanimation1", "animation save（GIF上書き）");
  saveanimation2 = new TMenuItem(Frame1, "saveanimation2", "animation save（GIF別名で保存）");
  N14 = new TMenuItem(Frame1, "N14", "-");
  liveoutput1 = new TMenuItem(Frame1, "liveoutput1", "live output（ライブ出力）");
  N15 = new TMenuItem(Frame1, "N15", "-");
  imageimport1 = new TMenuItem(Frame1, "imageimport1", "image import（画像読込）");
  text1 = new TMenuItem(Frame1, "text1", "text（文字）");
  N16 = new TMenuItem(Frame1, "N16", "-");
  displaysize1 = new TMenuItem(Frame1, "displaysize1", "display size（表示サイズ）");
  // Keys no control of the window uses: the edit boxes keep their own keys while
  // they have the focus.
  frames1->ShortCut = "Ctrl+T";
  addframe1->ShortCut = "Alt+N";
  duplicateframe1->ShortCut = "Alt+D";
  deleteframe1->ShortCut = "Alt+Del";
  previousframe1->ShortCut = ",";
  previousframe1->AddShortCut("PgUp");
  nextframe1->ShortCut = ".";
  nextframe1->AddShortCut("PgDown");
  play1->ShortCut = "Return";
  play1->AddShortCut("Enter");
  onionskin1->ShortCut = "F3";
  undo1->ShortCut = "Ctrl+Z";
  redo1->ShortCut = "Ctrl+Shift+Z";
  redo1->AddShortCut("Ctrl+Y");
  openanimation1->ShortCut = "Ctrl+Alt+O";
  saveanimation1->ShortCut = "Ctrl+Alt+S";
  saveanimation2->ShortCut = "Ctrl+Alt+Shift+S";

  OpenDialog1 = new TOpenDialog(this, "OpenDialog1");
  SaveDialog1 = new TSaveDialog(this, "SaveDialog1");
  Timer1 = new TTimer(this, "Timer1");
  OpenDialog2 = new TOpenDialog(this, "OpenDialog2");
  OpenDialog2->Filter = "GIF (*.gif)";
  SaveDialog2 = new TSaveDialog(this, "SaveDialog2");
  SaveDialog2->Filter = "GIF (*.gif)";
  SaveDialog2->DefaultExt = "gif";
  Timer2 = new TTimer(this, "Timer2", /*enabled=*/false, /*interval=*/DefaultFrameDelayMs);

  // A press on the field while the animation plays only stops it; a press to its
  // release is one step of the history.
  Image1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) {
    if (Playing) {
      StopPlayback();
      return;
    }
    document_.BeginStroke();
    Image1MouseDown(s, b, k, x, y);
    ShowOnionCell(x, y);
  };
  Image1->OnMouseMove = [this](TObject* s, TShiftState k, int x, int y) {
    Image1MouseMove(s, k, x, y);
    if (PenDown == 1) ShowOnionCell(x, y);
  };
  Image1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) {
    Image1MouseUp(s, b, k, x, y);
    if (!document_.StrokeOpen()) return;
    document_.EndStroke();
    UpdateFramesWindow(false);
  };
  open1->OnClick = [this](TObject* s) { Command([&] { open1Click(s); }); };
  save1->OnClick = [this](TObject* s) { Command([&] { save1Click(s); }); };
  save2->OnClick = [this](TObject* s) { Command([&] { save2Click(s); }); };
  save3->OnClick = [this](TObject* s) { Command([&] { save3Click(s); }); };
  save4->OnClick = [this](TObject* s) { Command([&] { save4Click(s); }); };
  Exit2->OnClick = [this](TObject* s) {
    StopPlayback();
    if (MayDiscardFrames()) Exit2Click(s);
  };
  N2->OnClick = [this](TObject* s) { Command([&] { N2Click(s); }); };
  N3->OnClick = [this](TObject* s) { Command([&] { N3Click(s); }); };
  buturishoku1->OnClick = [this](TObject* s) { Command([&] { buturishoku1Click(s); }); };
  N4->OnClick = [this](TObject* s) { Command([&] { N4Click(s); }); };
  N5->OnClick = [this](TObject* s) { Command([&] { N5Click(s); }); };
  N6->OnClick = [this](TObject* s) { Command([&] { N6Click(s); }); };
  frames1->OnClick = [this](TObject* s) { frames1Click(s); };
  addframe1->OnClick = [this](TObject* s) { addframe1Click(s); };
  duplicateframe1->OnClick = [this](TObject* s) { duplicateframe1Click(s); };
  deleteframe1->OnClick = [this](TObject* s) { deleteframe1Click(s); };
  previousframe1->OnClick = [this](TObject* s) { previousframe1Click(s); };
  nextframe1->OnClick = [this](TObject* s) { nextframe1Click(s); };
  play1->OnClick = [this](TObject* s) { play1Click(s); };
  onionskin1->OnClick = [this](TObject* s) { onionskin1Click(s); };
  undo1->OnClick = [this](TObject* s) { undo1Click(s); };
  redo1->OnClick = [this](TObject* s) { redo1Click(s); };
  openanimation1->OnClick = [this](TObject* s) { openanimation1Click(s); };
  saveanimation1->OnClick = [this](TObject* s) { saveanimation1Click(s); };
  saveanimation2->OnClick = [this](TObject* s) { saveanimation2Click(s); };
  liveoutput1->OnClick = [this](TObject* s) { liveoutput1Click(s); };
  imageimport1->OnClick = [this](TObject* s) { imageimport1Click(s); };
  text1->OnClick = [this](TObject* s) { text1Click(s); };
  displaysize1->OnClick = [this](TObject* s) { displaysize1Click(s); };
  // The view of a frame larger than the field moves by a wide grid cell's half.
  AddKey("Ctrl+Left", [this] { MoveView(-ViewStep, 0); });
  AddKey("Ctrl+Right", [this] { MoveView(ViewStep, 0); });
  AddKey("Ctrl+Up", [this] { MoveView(0, -ViewStep); });
  AddKey("Ctrl+Down", [this] { MoveView(0, ViewStep); });
  AddKey("Ctrl+Home", [this] { ViewHome(); });
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
  OnDropFile = [this](TObject* /*s*/, const std::string& name) {
    Command([&] { OpenFile(name); });
  };
  OnCloseQuery = [this](TObject* /*s*/, bool& CanClose) {
    StopPlayback();
    CanClose = MayDiscardFrames();
    if (CanClose && FramesWindow != nullptr) FramesWindow->Hide();
  };
  SetClientSize(308, 555);

  // The working fields, the legend, and a black field under its grid.
  CellRect = TRect{0, 0, 0, 0};
  PenDown = 0;
  FileOpened = 0;
  DotShape = 0;
  FieldColumns = 32;
  FieldRows = 32;
  CellsPerPercent = 10.24;
  DrawLegend();
  DrawNewField(*Image1->Canvas, FieldColumns, FieldRows);
}

// ---- Field operations -------------------------------------------------------

// The frame first, then the field that shows it. A cell left of or above the
// field (a drag past its edge) lies in no frame; it is drawn off the picture as
// the field always drew it.
void TSpeckwork::PaintCell(int x, int y, TColor color) {
  if (x >= FieldColumns || y >= FieldRows) return;
  if (x >= 0 && y >= 0) {
    document_.SetCell(ViewLeft + x, ViewTop + y, static_cast<std::uint8_t>(IndexOfColor(color)));
  }
  CellRect = ::PaintCell(*Image1->Canvas, DotShape, x, y, color);
}

TColor TSpeckwork::SampleCell(int x, int y) const { return ::SampleCell(*Image1->Canvas, x, y); }

TCellSamples TSpeckwork::SampleField() const { return ::SampleCells(*Image1->Canvas); }

TCellIndices TSpeckwork::FieldCellIndices() const {
  return FieldViewOf(document_.CurrentFrame().Cells, ViewLeft, ViewTop);
}

TAnimation TSpeckwork::CurrentAnimation() const { return document_.Copy(); }

void TSpeckwork::ShowField(TFieldRedraw redraw) {
  const TCellGrid& frame = document_.CurrentFrame().Cells;
  FieldColumns = std::min(frame.Width(), FieldCells);
  FieldRows = std::min(frame.Height(), FieldCells);
  // A view kept on the frame, whatever size the frames now have.
  ViewLeft = std::clamp(ViewLeft, 0, frame.Width() - FieldColumns);
  ViewTop = std::clamp(ViewTop, 0, frame.Height() - FieldRows);
  ClearedCells = FieldViewOf(document_.ClearSnapshot(), ViewLeft, ViewTop);
  TCanvas& canvas = *Image1->Canvas;
  const TUpdateHold hold(canvas);
  if (frame.Size() != shownSize_) {
    // Another display size: the field drawn anew, as a new window's, first.
    shownSize_ = frame.Size();
    canvas.Brush.Color = clBlack;
    canvas.FillRect(TRect{0, 0, FieldPictureSize, FieldPictureSize});
    ::DrawGridLines(canvas, FieldColumns, FieldRows);
  }
  switch (redraw) {
    case TFieldRedraw::Frame:
      // A cell that already shows its colour costs only the look at its pixels,
      // so frames alike change quickly. Round dots never reach a cell's corners,
      // so they need no clearing first; of a whole grid only the wide lines'
      // inner pixels can have been painted over.
      ::PaintCells(canvas, DotShape, ColorsOfCells(FieldCellIndices()));
      if (FieldColumns == FieldCells && FieldRows == FieldCells) {
        DrawWideGridLines(canvas);
      } else {
        ::DrawGridLines(canvas, FieldColumns, FieldRows);
      }
      break;
    case TFieldRedraw::Cleared:
      ClearField(canvas, FieldColumns, FieldRows);
      break;
    case TFieldRedraw::Restored: {
      const TCellIndices cells = FieldCellIndices();
      for (int y = 0; y < FieldRows; ++y) {
        for (int x = 0; x < FieldColumns; ++x) {
          CellRect = ::PaintCell(canvas, DotShape, x, y, Palette[cells[y * FieldCells + x]]);
        }
      }
      ::DrawGridLines(canvas, FieldColumns, FieldRows);
      break;
    }
    case TFieldRedraw::Opened:
      ::PaintCells(canvas, DotShape, ColorsOfCells(FieldCellIndices()));
      CellRect = CellRectOf(FieldCells - 1, FieldCells - 1);  // as after PaintCell of each
      break;
  }
  if (FieldColumns < FieldCells || FieldRows < FieldCells) {
    FillOutsideDisplay(canvas, FieldColumns, FieldRows);
  }
  // Past the view of a larger frame the field shows no change.
  if (liveOutput_ && !FieldIsFrame()) liveOutput_->FrameChanged();
}

void TSpeckwork::DrawGridLines() {
  const TUpdateHold hold(*Image1->Canvas);
  ::DrawGridLines(*Image1->Canvas, FieldColumns, FieldRows);
}

void TSpeckwork::DrawLegend() { ::DrawLegend(*Image2->Canvas); }

// ---- Status box ---------------------------------------------------------------

void TSpeckwork::ShowStatus(const std::string& message) {
  Edit1->Text = message;
  Timer1->Enabled = true;
}

void TSpeckwork::ShowLiveFailure(const std::string& failure) {
  Edit1->ShowFitted("ライブ出力: " + failure);
  Timer1->Enabled = true;
  MadeLiveOutputWindow().ShowFailure(failure);
}

void TSpeckwork::Timer1Timer(TObject* /*Sender*/) {
  Edit1->Text = std::string();
  Timer1->Enabled = false;
}

// std::exit runs no destructors, so the live stream is ended here first, as
// closing the window ends it (E1.31 receivers are told the stream is over).
void TSpeckwork::Exit2Click(TObject* /*Sender*/) {
  StopLiveOutput();
  liveOutput_->End();  // each stream waits, boundedly, for its worker to end it
  std::exit(0);
}

// ---- Mouse painting -------------------------------------------------------------

void TSpeckwork::Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                 int Y) {
  PenDown = 1;
  BrushIndex = Button == mbLeft ? static_cast<int>(RadioGroup1->ItemIndex) : BlackIndex;
  Image1MouseMove(Sender, Shift, X, Y);
}

void TSpeckwork::Image1MouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int X, int Y) {
  // Integer division truncates toward zero: -1..-7 give column 0. The boxes
  // show the frame's cell, and nothing off a display smaller than the field.
  const int column = X / CellSize;
  const int row = Y / CellSize;
  const TGridSize display = document_.Size();
  if ((display.Width < FieldCells && (column < 0 || column >= display.Width)) ||
      (display.Height < FieldCells && (row < 0 || row >= display.Height))) {
    Edit8->Text = std::string();
    Edit9->Text = std::string();
  } else {
    Edit8->Text = IntText(ViewLeft + column);
    Edit9->Text = IntText(ViewTop + row);
  }
  if (PenDown != 1) return;
  if (X >= FieldColumns * CellSize) return;
  if (Y >= FieldRows * CellSize) return;
  PaintCell(column, row, Palette[BrushIndex]);
}

void TSpeckwork::Image1MouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                               int /*X*/, int /*Y*/) {
  PenDown = 0;
}

// ---- Clear, undo clear and dot shape ----------------------------------------------

// Both act on the whole current frame, whatever part of it is in view.
void TSpeckwork::N2Click(TObject* /*Sender*/) {
  document_.ClearFrame();
  ShowField(TFieldRedraw::Cleared);
}

void TSpeckwork::N3Click(TObject* /*Sender*/) {
  document_.UndoClearFrame();
  ShowField(TFieldRedraw::Restored);
}

void TSpeckwork::N5Click(TObject* Sender) {
  N5->Checked = true;
  N6->Checked = false;
  DotShape = 0;
  N2Click(Sender);
  N3Click(Sender);
}

void TSpeckwork::N6Click(TObject* Sender) {
  N5->Checked = false;
  N6->Checked = true;
  DotShape = 1;
  N2Click(Sender);
  N3Click(Sender);
}

// ---- Dot counts ---------------------------------------------------------------------

// Percentages of the display's dots. A 32 x 32 frame is counted as the field
// shows it, its samples, so a colour put on the field that no palette entry
// holds counts as lit as it always did; any other size from the frame's cells.
void TSpeckwork::buturishoku1Click(TObject* /*Sender*/) {
  const TPhysicalCount count = FieldIsFrame() ? CountPhysical(SampleField())
                                              : CountPhysicalOf(document_.CurrentFrame().Cells);
  const int dots = static_cast<int>(document_.Size().Dots());
  CellsPerPercent = CellsPerPercentOf(document_.Size().Dots());
  Edit11->Text = PercentText(count.Red, CellsPerPercent);
  Edit12->Text = PercentText(count.Green, CellsPerPercent);
  Edit13->Text = PercentText(count.Blue, CellsPerPercent);
  for (TEdit* box : {Edit14, Edit15, Edit16, Edit17}) box->Text = std::string();
  ProgressBar1->Position = OccupancyPosition(count.Lit, dots);
  Edit18->Text = PercentText(count.Lit, CellsPerPercent);
  buturishoku1->Checked = true;
  N4->Checked = false;
}

void TSpeckwork::N4Click(TObject* /*Sender*/) {
  const TVisualCount count =
      FieldIsFrame() ? CountVisual(SampleField()) : CountVisualOf(document_.CurrentFrame().Cells);
  const int dots = static_cast<int>(document_.Size().Dots());
  CellsPerPercent = CellsPerPercentOf(document_.Size().Dots());
  TEdit* const boxes[] = {Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17};
  for (int i = 0; i < 7; ++i) boxes[i]->Text = PercentText(count.Colors[i], CellsPerPercent);
  ProgressBar1->Position = OccupancyPosition(count.Total, dots);
  Edit18->Text = PercentText(count.Total, CellsPerPercent);
  N4->Checked = true;
  buturishoku1->Checked = false;
}

// ---- Pattern files ----------------------------------------------------------------------

void TSpeckwork::SetPreviewField(const TCellSamples& colors) {
  PaintBox1->Canvas->SetPixels(TRect{4, 4, 4 + FieldCells, 4 + FieldCells}, colors.data());
}

TStatus TSpeckwork::ReadPattern(const std::filesystem::path& path) {
  TCellIndices cells{};
  if (TStatus error = LoadPatternFile(path, cells)) return error;
  if (!FieldIsFrame()) {
    return TError(path, TErrorKind::NotAPattern,
                  "a pattern pair holds 32 x 32 dots; the display is " +
                      SizeText(document_.Size()) + " (display size in the Frame menu)");
  }
  document_.SetCurrentCells(cells);
  ShowField(TFieldRedraw::Opened);
  SetPreviewField(ColorsOfCells(cells));
  return std::nullopt;
}

// The frame's cells, saved as the field shows them: a colour no palette entry
// holds is a dark dot.
bool TSpeckwork::PairHoldsFrame() {
  if (FieldIsFrame()) return true;
  ShowErrorBox("a pattern pair holds 32 × 32 dots; save the frames as GIF, or export a header");
  return false;
}

bool TSpeckwork::SavePair(const std::filesystem::path& base, bool color) {
  if (!PairHoldsFrame()) return false;
  const TCellSamples samples = ColorsOfCells(FieldCellIndices());
  const TPatternBytes bytes = color ? ColorPatternBytes(samples) : MonoPatternBytes(samples);
  if (const auto error = SavePatternPair(base, bytes, SaveHooks)) {
    ShowFileError("保存できませんでした", *error);
    return false;
  }
  // The preview shows every cell in its own colour, also after a monochrome save.
  SetPreviewField(samples);
  return true;
}

bool TSpeckwork::WriteColorPattern(const std::filesystem::path& base) {
  return SavePair(base, true);
}

bool TSpeckwork::WriteMonoPattern(const std::filesystem::path& base) {
  return SavePair(base, false);
}

void TSpeckwork::ShowFileError(const char* what, const TError& error) {
  ShowErrorBox(std::string(what) + ": " + error.Path.string() + "\n" + error.Reason);
}

// A GIF chosen here opens as the animation, as a drop does. Whether unsaved
// frames may go is asked before the dialog, since the name chosen may be a GIF.
void TSpeckwork::open1Click(TObject* /*Sender*/) {
  if (!MayDiscardFrames()) return;
  if (!OpenDialog1->Execute()) return;
  OpenFile(OpenDialog1->FileName, TOpenWay::Dialog);
}

void TSpeckwork::OpenPatternFile(const std::filesystem::path& chosen) {
  const TStatus error = OpenPatternSteps(chosen);
  if (error) ShowFileError("読み込めませんでした", *error);
}

void TSpeckwork::StartWithPatternFile(const std::filesystem::path& file) {
  OpenFile(file, TOpenWay::CommandLine);
}

TStatus TSpeckwork::OpenPatternSteps(const std::filesystem::path& chosen) {
  const TStatus error = ReadPattern(chosen);
  // Only a file read, or one not there yet, becomes the name an overwrite save
  // writes over: a file the user has not seen (no pattern, or unreadable) is never
  // replaced by mistake. An empty name names no pair at all.
  if (!chosen.empty() && (!error || error->Kind == TErrorKind::Missing)) {
    CurrentFileName = chosen;
    FileOpened = 1;
  }
  DrawGridLines();
  buturishoku1Click(open1);
  return error;
}

void TSpeckwork::save1Click(TObject* /*Sender*/) {
  if (FileOpened == 0) return;
  if (!PairHoldsFrame()) return;
  if (!WriteColorPattern(OverwriteBaseOf(CurrentFileName))) return;
  ShowStatus("上書き保存しました。");
}

void TSpeckwork::save3Click(TObject* /*Sender*/) {
  if (FileOpened == 0) return;
  if (!PairHoldsFrame()) return;
  if (!WriteMonoPattern(OverwriteBaseOf(CurrentFileName))) return;
  ShowStatus("上書き保存しました。");
}

// Save as asks before it replaces a file of an existing pair; the overwrite saves
// never ask, replacing is what they are for.
bool TSpeckwork::MayReplacePair(const std::filesystem::path& base) {
  std::string existing;
  for (const char* extension : {".txt", ".dat"}) {
    std::filesystem::path file = base;
    file += extension;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) continue;
    if (!existing.empty()) existing += " と ";
    existing += file.filename().string();
  }
  return existing.empty() || AskQuestionBox(existing + " は既にあります。置き換えますか？");
}

void TSpeckwork::save2Click(TObject* /*Sender*/) {
  if (!PairHoldsFrame()) return;
  if (!SaveDialog1->Execute()) return;
  if (!MayReplacePair(SaveDialog1->FileName)) return;
  WriteColorPattern(SaveDialog1->FileName);
}

void TSpeckwork::save4Click(TObject* /*Sender*/) {
  if (!PairHoldsFrame()) return;
  if (!SaveDialog1->Execute()) return;
  if (!MayReplacePair(SaveDialog1->FileName)) return;
  WriteMonoPattern(SaveDialog1->FileName);
}
