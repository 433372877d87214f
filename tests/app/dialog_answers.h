// The window's file dialogs and message boxes, answered by the test and never
// shown: a file dialog takes the next queued name (an empty one cancels it), the
// replace question the next queued reply, the unsaved-frames question a set
// answer, and error boxes are collected. Everything asked is kept in the order
// asked. Make it before the window and let it go after: it removes its hooks.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Dialogs.h"

class DialogAnswers {
 public:
  DialogAnswers() {
    TCommonDialog::SetHook([this](TCommonDialog& dialog) { return AnswerDialog(dialog); });
    SetErrorBoxHook([this](const std::string& message) { Errors.push_back(message); });
    SetQuestionBoxHook([this](const std::string& message) { return AnswerQuestion(message); });
    SetSaveQuestionBoxHook([this](const std::string& message) {
      SaveQuestions.push_back(message);
      Log.push_back("save frames?");
      if (OnlyQueued) ADD_FAILURE() << "the test did not expect the question: " << message;
      return SaveAnswer;
    });
  }
  ~DialogAnswers() {
    TCommonDialog::SetHook(nullptr);
    SetSaveQuestionBoxHook(nullptr);
    SetQuestionBoxHook(nullptr);
    SetErrorBoxHook(nullptr);
  }
  DialogAnswers(const DialogAnswers&) = delete;
  DialogAnswers& operator=(const DialogAnswers&) = delete;

  // Names for the file dialogs, in order; an empty one cancels its dialog, and so
  // does a dialog that finds none left.
  std::deque<std::optional<std::filesystem::path>> Names;
  // Replies to the replace question, in order; Replace once none is left.
  std::deque<bool> Replies;
  bool Replace = false;
  TSaveAnswer SaveAnswer = TSaveAnswer::Cancel;
  // A file dialog or replace question that finds no answer queued fails the
  // test, and so does the unsaved-frames question.
  bool OnlyQueued = false;

  std::vector<std::string> Errors;         // the error boxes' messages
  std::vector<std::string> Dialogs;        // the file dialogs' object names
  std::vector<std::string> Filters;        // the file dialogs' filters
  std::vector<std::string> Questions;      // the replace questions
  std::vector<std::string> SaveQuestions;  // the unsaved-frames questions
  // Dialogs' names, "replace? " and each question, "save frames?": all in turn.
  std::vector<std::string> Log;

 private:
  bool AnswerDialog(TCommonDialog& dialog) {
    const std::string name = dialog.objectName().toStdString();
    Dialogs.push_back(name);
    Filters.push_back(dialog.Filter);
    Log.push_back(name);
    if (Names.empty()) {
      if (OnlyQueued) ADD_FAILURE() << "a dialog was shown that the test did not expect: " << name;
      return false;
    }
    const std::optional<std::filesystem::path> answer = Names.front();
    Names.pop_front();
    if (!answer) return false;
    dialog.FileName = answer->string();
    return true;
  }

  bool AnswerQuestion(const std::string& message) {
    Questions.push_back(message);
    Log.push_back("replace? " + message);
    if (Replies.empty()) {
      if (OnlyQueued) {
        ADD_FAILURE() << "a question was asked that the test did not expect: " << message;
        return false;
      }
      return Replace;
    }
    const bool yes = Replies.front();
    Replies.pop_front();
    return yes;
  }
};
