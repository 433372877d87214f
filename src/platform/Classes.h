// Basic vocabulary of the window layer: the object every sender is, events,
// mouse buttons and the property objects that let window code read and assign
// control state by name (Edit1->Text = "...", Timer1->Enabled = true).
#pragma once

#include <functional>
#include <string>
#include <utility>

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;

// Modifier keys and buttons held when a mouse event happened.
struct TShiftState {
  bool Shift = false;
  bool Alt = false;
  bool Ctrl = false;
  bool Left = false;
  bool Right = false;
  bool Middle = false;
};

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// A named value of a control, read and written through its owner.
template <class T>
class TProperty {
 public:
  TProperty(std::function<T()> get, std::function<void(const T&)> set)
      : get_(std::move(get)), set_(std::move(set)) {}
  TProperty(const TProperty&) = delete;

  TProperty& operator=(const T& value) {
    set_(value);
    return *this;
  }
  TProperty& operator=(const TProperty& other) {
    set_(other.get_());
    return *this;
  }
  operator T() const { return get_(); }
  T operator()() const { return get_(); }

  friend bool operator==(const TProperty& property, const T& value) {
    return property.get_() == value;
  }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
};

// A failure the window layer shows in its standard error box.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};
