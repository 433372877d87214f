#include "Form.h"

#include <QMenuBar>

TForm::TForm(TObject* /*Owner*/) : client_(new QWidget(this)) {
  setCentralWidget(client_);
}

void TForm::SetName(const char* name) { setObjectName(QString::fromLatin1(name)); }

void TForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TForm::SetClientSize(int width, int height) {
  resize(width, height + menuBar()->sizeHint().height());
}

int TForm::ClientWidth() const { return client_->width(); }
int TForm::ClientHeight() const { return client_->height(); }
