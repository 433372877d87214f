// The start-up baseline: a window of the same bare Qt controls as Speckwork's, at
// the same places with the same captions and font (menus, labels, edit boxes, the
// radio group, the progress bar and three pictures) and no logic at all. It ends
// once painted and idle, as startup_window does.
#include <QApplication>
#include <QButtonGroup>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>

#include "first_paint.h"

namespace {

// The parent takes ownership of the control. The geometry has to come after setParent, which moves
// a widget to (0, 0) of its new parent.
void Place(QWidget* control, QWidget* parent, int left, int top, int width, int height) {
  control->setParent(parent);
  control->setGeometry(left, top, width, height);
}

void Label(QWidget* parent, int left, int top, int width, int height, const char* text) {
  Place(new QLabel(QString::fromUtf8(text)), parent, left, top, width, height);
}

void Edit(QWidget* parent, int left, int top, int width, int height, const char* text = "") {
  Place(new QLineEdit(QString::fromUtf8(text)), parent, left, top, width, height);
}

// The pixmap has the label's own size, so it fills the label exactly. It must be filled, because a
// new QPixmap holds undefined pixels.
void Picture(QWidget* parent, int left, int top, int width, int height, Qt::GlobalColor color) {
  auto* picture = new QLabel;
  QPixmap pixmap(width, height);
  pixmap.fill(color);
  picture->setPixmap(pixmap);
  Place(picture, parent, left, top, width, height);
}

// An item of "-" becomes a separator; string_view makes the test compare characters, not pointers.
// The menu is returned so that the caller can reach its actions, and the window's menu bar owns
// it.
QMenu* Menu(QMainWindow& window, const char* caption, std::initializer_list<const char*> items) {
  QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(caption));
  for (const char* item : items) {
    if (std::string_view(item) == "-") {
      menu->addSeparator();
    } else {
      menu->addAction(QString::fromUtf8(item));
    }
  }
  return menu;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QFont font;
  // Families are tried in this order. The font is set before the first widget exists, so every
  // control starts with it.
  font.setFamilies({QStringLiteral("Sans Serif"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  // A size in pixels does not follow the screen's DPI, which keeps captions in step with the fixed
  // pixel geometry below.
  font.setPixelSize(11);
  QApplication::setFont(font);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Speckwork"));
  auto* client = new QWidget;
  // The window now owns client, whose coordinates start below the menu bar.
  window.setCentralWidget(client);

  Label(client, 12, 527, 60, 13, "ドット占有率");
  Picture(client, 8, 32, 257, 257, Qt::black);
  Label(client, 8, 8, 30, 13, "X座標");
  Label(client, 128, 8, 30, 13, "Y座標");
  Picture(client, 86, 342, 24, 171, Qt::lightGray);
  Picture(client, 225, 315, 40, 40, Qt::transparent);
  for (const int top : {342, 365, 387, 408, 431, 453, 475}) Label(client, 164, top, 11, 13, "%");
  Label(client, 291, 527, 11, 13, "%");
  Edit(client, 8, 295, 145, 21, "Edit1");
  auto* progress = new QProgressBar;
  progress->setTextVisible(false);
  Place(progress, client, 78, 527, 150, 17);
  Edit(client, 44, 5, 40, 21);
  Edit(client, 164, 5, 37, 21);

  auto* radio = new QGroupBox(QString::fromUtf8("色の選択"));
  Place(radio, client, 7, 328, 73, 193);
  // The group only manages the buttons, which are children of the box. Each is added with its
  // index as id, so button(0) below is "Red".
  auto* buttons = new QButtonGroup(radio);
  const char* items[] = {"Red", "Green", "Blue", "Yellow", "Biolet", "Aqia", "White", "Mono"};
  for (int i = 0; i < 8; ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(items[i]), radio);
    // Rows are 21 pixels apart: the last, i = 7, starts at 161 and ends at 182, inside the box's
    // height of 193.
    button->setGeometry(8, 14 + i * 21, 61, 21);
    buttons->addButton(button, i);
  }
  buttons->button(0)->setChecked(true);
  for (const int top : {339, 361, 383, 405, 427, 449, 471}) Edit(client, 116, top, 42, 21);
  Edit(client, 234, 524, 51, 21);

  Menu(window, "File",
       {"open（読込）", "-", "save（上書き）", "save（別名で保存）", "-", "モノクロsave（上書き）",
        "モノクロsave（別名で保存）", "-", "Exit（終了）"});
  Menu(window, "Clear", {"全消去", "消去の取消"});
  Menu(window, "DotCheck", {"物理色ドット数 ", "視覚色ドット数"});
  QMenu* shape = Menu(window, "DotType", {"■", "●"});
  shape->actions().front()->setCheckable(true);
  shape->actions().front()->setChecked(true);
  // The 555 pixels are for client alone, whose lowest control ends at 545. The menu bar's height
  // is added on top, so this comes after the menus are filled.
  window.resize(308, 555 + window.menuBar()->sizeHint().height());

  // Installed before show() so that the first paint cannot be missed. The window owns the object,
  // and its quit() is what ends exec() below.
  new TQuitWhenPaintedAndIdle(&window);
  window.show();
  return QApplication::exec();
}
