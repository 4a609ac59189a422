#pragma once

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "platform/Terminal.h"

struct editline;
struct history;

namespace keldb::host {

// Reads lines typed at the terminal that is the standard input, edited there as they are typed: the terminal's own
// line would cut a pasted line at a few kilobytes, and lets the user neither move in it nor take an earlier one again.
// The arrow keys move in the line and bring back the lines read before. The terminal is shown what is typed on the
// standard error or, where that leads elsewhere, directly.
//
// The editor library would give the terminal its line mode after each line, and what is typed until the next read
// would meet the terminal's own line reading. So the library sets its modes on a stand-in, and the keys reach it from
// the real terminal, which a KeyByKeyTerminal holds for as long as a conversation lasts, or else for one line.
class LineEditor {
 public:
  LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;
  ~LineEditor();

  // Shows the prompt and reads one line, however long, beginning with what was typed before. The interrupt key ends
  // the line as the Enter key does, marked as interrupted, and it is not kept for later. Nothing at the end of the
  // input.
  std::optional<platform::TypedLine> Read(const std::string& prompt);

 private:
  void Open(const platform::KeyByKeyTerminal& keys);

  static char* Prompt(editline* editor);
  static int ReadCharacter(editline* editor, wchar_t* character);
  static unsigned char LeaveOrDelete(editline* editor, int key);
  static unsigned char Interrupt(editline* editor, int key);

  std::FILE* shown_ = stderr;
  bool ownsShown_ = false;
  // The editor reads and shows UTF-8, which the process's own locale is not.
  locale_t utf8_ = nullptr;
  std::mbstate_t decoding_ = {};  // Of the bytes read from the terminal into characters.
  std::optional<platform::StandInTerminal> standIn_;
  editline* editor_ = nullptr;
  history* history_ = nullptr;
  std::string prompt_;
  std::optional<std::string> interrupted_;  // What the line held when the interrupt key ended it.
};

}  // namespace keldb::host
