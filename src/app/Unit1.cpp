#include "Unit1.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "Application.h"
#include "counts.h"
#include "patterns.h"

TSpeckwork* Speckwork = nullptr;

namespace {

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
  RadioGroup1 = new TRadioGroup(this, "RadioGroup1", {7, 328, 73, 193}, "色の選択",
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

  OpenDialog1 = new TOpenDialog(this, "OpenDialog1");
  SaveDialog1 = new TSaveDialog(this, "SaveDialog1");
  Timer1 = new TTimer(this, "Timer1");

  Image1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) {
    Image1MouseDown(s, b, k, x, y);
  };
  Image1->OnMouseMove = [this](TObject* s, TShiftState k, int x, int y) { Image1MouseMove(s, k, x, y); };
  Image1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) {
    Image1MouseUp(s, b, k, x, y);
  };
  open1->OnClick = [this](TObject* s) { open1Click(s); };
  save1->OnClick = [this](TObject* s) { save1Click(s); };
  save2->OnClick = [this](TObject* s) { save2Click(s); };
  save3->OnClick = [this](TObject* s) { save3Click(s); };
  save4->OnClick = [this](TObject* s) { save4Click(s); };
  Exit2->OnClick = [this](TObject* s) { Exit2Click(s); };
  N2->OnClick = [this](TObject* s) { N2Click(s); };
  N3->OnClick = [this](TObject* s) { N3Click(s); };
  buturishoku1->OnClick = [this](TObject* s) { buturishoku1Click(s); };
  N4->OnClick = [this](TObject* s) { N4Click(s); };
  N5->OnClick = [this](TObject* s) { N5Click(s); };
  N6->OnClick = [this](TObject* s) { N6Click(s); };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  OnDropFile = [this](TObject* /*s*/, const std::string& name) { OpenPatternFile(name); };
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
  Image1->Canvas->Pen.Width = 1;
  Image1->Canvas->Brush.Color = clBlack;
  Image1->Canvas->FillRect(TRect{0, 0, 256, 256});
  DrawGridLines();
}

// ---- Field operations -------------------------------------------------------

void TSpeckwork::PaintCell(int x, int y, TColor color) {
  CellRect = ::PaintCell(*Image1->Canvas, DotShape, x, y, color);
}

TColor TSpeckwork::SampleCell(int x, int y) const { return ::SampleCell(*Image1->Canvas, x, y); }

TCellSamples TSpeckwork::SampleField() const { return ::SampleCells(*Image1->Canvas); }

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

void TSpeckwork::Timer1Timer(TObject* /*Sender*/) {
  Edit1->Text = std::string();
  Timer1->Enabled = false;
}

void TSpeckwork::Exit2Click(TObject* /*Sender*/) { std::exit(0); }

// ---- Mouse painting -------------------------------------------------------------

void TSpeckwork::Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                 int Y) {
  PenDown = 1;
  BrushIndex = Button == mbLeft ? static_cast<int>(RadioGroup1->ItemIndex) : BlackIndex;
  Image1MouseMove(Sender, Shift, X, Y);
}

void TSpeckwork::Image1MouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int X, int Y) {
  // Integer division truncates toward zero: -1..-7 give column 0.
  const int column = X / CellSize;
  Edit8->Text = IntText(column);
  const int row = Y / CellSize;
  Edit9->Text = IntText(row);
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

void TSpeckwork::N2Click(TObject* /*Sender*/) {
  const TUpdateHold hold(*Image1->Canvas);
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) {
      ClearedCells[y * FieldCells + x] = static_cast<std::uint8_t>(IndexOfColor(SampleCell(x, y)));
    }
  }
  Image1->Canvas->Brush.Color = clBlack;
  // Pixel row 256 is not part of the fill; the grid covers it.
  Image1->Canvas->FillRect(TRect{0, 0, 1023, 256});
  DrawGridLines();
}

void TSpeckwork::N3Click(TObject* /*Sender*/) {
  const TUpdateHold hold(*Image1->Canvas);
  for (int y = 0; y < FieldCells; ++y) {
    for (int x = 0; x < FieldCells; ++x) PaintCell(x, y, Palette[ClearedCells[y * FieldCells + x]]);
  }
  DrawGridLines();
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

void TSpeckwork::buturishoku1Click(TObject* /*Sender*/) {
  const TPhysicalCount count = CountPhysical(SampleField());
  Edit11->Text = PercentText(count.Red, CellsPerPercent);
  Edit12->Text = PercentText(count.Green, CellsPerPercent);
  Edit13->Text = PercentText(count.Blue, CellsPerPercent);
  for (TEdit* box : {Edit14, Edit15, Edit16, Edit17}) box->Text = std::string();
  ProgressBar1->Position = OccupancyPosition(count.Lit);
  Edit18->Text = PercentText(count.Lit, CellsPerPercent);
  buturishoku1->Checked = true;
  N4->Checked = false;
}

void TSpeckwork::N4Click(TObject* /*Sender*/) {
  const TVisualCount count = CountVisual(SampleField());
  TEdit* const boxes[] = {Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17};
  for (int i = 0; i < 7; ++i) boxes[i]->Text = PercentText(count.Colors[i], CellsPerPercent);
  ProgressBar1->Position = OccupancyPosition(count.Total);
  Edit18->Text = PercentText(count.Total, CellsPerPercent);
  N4->Checked = true;
  buturishoku1->Checked = false;
}

// ---- Pattern files ----------------------------------------------------------------------

void TSpeckwork::SetPreviewField(const TCellSamples& colors) {
  PaintBox1->Canvas->SetPixels(TRect{4, 4, 4 + FieldCells, 4 + FieldCells}, colors.data());
}

TFileResult TSpeckwork::ReadPattern(const std::filesystem::path& path) {
  TCellIndices cells{};
  if (TFileResult error = LoadPatternFile(path, cells)) return error;
  TCellSamples colors;
  {
    const TUpdateHold holdField(*Image1->Canvas);
    for (int y = 0; y < FieldCells; ++y) {
      for (int x = 0; x < FieldCells; ++x) {
        const TColor color = Palette[cells[y * FieldCells + x]];
        PaintCell(x, y, color);
        colors[y * FieldCells + x] = color;
      }
    }
  }
  SetPreviewField(colors);
  return std::nullopt;
}

bool TSpeckwork::SavePair(const std::filesystem::path& base, bool color) {
  const TCellSamples samples = SampleField();
  const TPatternBytes bytes = color ? ColorPatternBytes(samples) : MonoPatternBytes(samples);
  if (const auto error = SavePatternPair(base, bytes)) {
    ShowFileError("保存できませんでした", *error);
    return false;
  }
  // The preview shows every cell in its own colour, also after a monochrome save.
  SetPreviewField(samples);
  return true;
}

bool TSpeckwork::WriteColorPattern(const std::filesystem::path& base) { return SavePair(base, true); }

bool TSpeckwork::WriteMonoPattern(const std::filesystem::path& base) { return SavePair(base, false); }

void TSpeckwork::ShowFileError(const char* what, const TFileError& error) {
  ShowErrorBox(std::string(what) + ": " + error.Path.string() + "\n" + error.Reason);
}

void TSpeckwork::open1Click(TObject* /*Sender*/) {
  if (!OpenDialog1->Execute()) return;
  OpenPatternFile(OpenDialog1->FileName);
}

void TSpeckwork::OpenPatternFile(const std::filesystem::path& chosen) {
  const TFileResult error = OpenPatternSteps(chosen);
  if (error) ShowFileError("読み込めませんでした", *error);
}

void TSpeckwork::StartWithPatternFile(const std::filesystem::path& file) {
  const TFileResult error = OpenPatternSteps(file);
  if (error && error->Kind != TFileErrorKind::Missing) {
    ShowFileError("読み込めませんでした", *error);
  }
}

TFileResult TSpeckwork::OpenPatternSteps(const std::filesystem::path& chosen) {
  const TFileResult error = ReadPattern(chosen);
  // Only a file read, or one not there yet, becomes the name an overwrite save
  // writes over: a file the user has not seen (no pattern, or unreadable) is never
  // replaced by mistake. An empty name names no pair at all.
  if (!chosen.empty() && (!error || error->Kind == TFileErrorKind::Missing)) {
    CurrentFileName = chosen;
    FileOpened = 1;
  }
  DrawGridLines();
  buturishoku1Click(open1);
  return error;
}

void TSpeckwork::save1Click(TObject* /*Sender*/) {
  if (FileOpened == 0) return;
  if (!WriteColorPattern(OverwriteBaseOf(CurrentFileName))) return;
  ShowStatus("上書き保存しました。");
}

void TSpeckwork::save3Click(TObject* /*Sender*/) {
  if (FileOpened == 0) return;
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
  if (!SaveDialog1->Execute()) return;
  if (!MayReplacePair(SaveDialog1->FileName)) return;
  WriteColorPattern(SaveDialog1->FileName);
}

void TSpeckwork::save4Click(TObject* /*Sender*/) {
  if (!SaveDialog1->Execute()) return;
  if (!MayReplacePair(SaveDialog1->FileName)) return;
  WriteMonoPattern(SaveDialog1->FileName);
}
