#include "host/command/LineEditor.h"

#include <histedit.h>
#include <unistd.h>

#include <cwchar>

namespace keldb::host {
namespace {

// Enough for a session; the oldest lines go first.
constexpr int kRememberedLines = 1000;

// While it lives, the calling thread converts between bytes and characters by the locale given, and the process's
// locale stays as it is.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t locale) : previous_(locale != nullptr ? uselocale(locale) : nullptr) {}
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  ~ThreadLocale() {
    if (previous_ != nullptr) uselocale(previous_);
  }

 private:
  locale_t previous_;
};

}  // namespace

LineEditor::LineEditor() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
  if (platform::IsTerminal(stderr)) return;
  // The standard error may have been sent to a file while the user types at the terminal.
  if (const char* terminal = ttyname(STDIN_FILENO)) {
    if (std::FILE* file = std::fopen(terminal, "we")) {
      shown_ = file;
      ownsShown_ = true;
    }
  }
}

LineEditor::~LineEditor() {
  if (editor_ != nullptr) {
    // Ending the editor gives the terminal the modes that it had when the editor began.
    const platform::TerminalModesKept modes;
    const ThreadLocale utf8(utf8_);
    el_end(editor_);
  }
  if (history_ != nullptr) history_end(history_);
  if (ownsShown_) std::fclose(shown_);
  if (utf8_ != nullptr) freelocale(utf8_);
}

void LineEditor::Open(std::optional<char> interruptKey) {
  history_ = history_init();
  HistEvent event;
  history(history_, &event, H_SETSIZE, kRememberedLines);
  editor_ = el_init("keldb", stdin, shown_, shown_);
  el_set(editor_, EL_CLIENTDATA, this);
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_HIST, history, history_);
  el_set(editor_, EL_PROMPT, &LineEditor::Prompt);
  // The editor's own Ctrl-D writes "^D" where the prompt said that the key leaves.
  el_wset(editor_, EL_ADDFN, L"keldb-leave-or-delete", L"End the input at an empty line, else delete a character",
          &LineEditor::LeaveOrDelete);
  el_set(editor_, EL_BIND, "^D", "keldb-leave-or-delete", nullptr);
  if (interruptKey) {
    // The editor keeps the texts as they are given, and would not free copies of narrow ones.
    el_wset(editor_, EL_ADDFN, L"keldb-interrupt", L"End the line, and leave it unrun", &LineEditor::Interrupt);
    const char key[] = {*interruptKey, '\0'};
    el_set(editor_, EL_BIND, key, "keldb-interrupt", nullptr);
  }
}

std::optional<platform::TypedLine> LineEditor::Read(const std::string& prompt) {
  // The editor changes the modes as it likes while it reads.
  platform::TerminalModesKept modes;
  const ThreadLocale utf8(utf8_);
  if (editor_ == nullptr) Open(modes.interruptKey());
  // The editor takes its modes for editing from those that it began with, and follows what has changed since: begun
  // with the usual ones, it sees the key go, and the key reaches it as a key instead of as SIGINT.
  modes.TakeInterruptKey();
  prompt_ = prompt;
  interrupted_.reset();
  int count = 0;
  const char* text = el_gets(editor_, &count);
  if (interrupted_) return platform::TypedLine{std::move(*interrupted_), true};
  if (text == nullptr || count <= 0) {
    // Nothing has ended the prompt's line.
    std::fputs("\n", shown_);
    std::fflush(shown_);
    return std::nullopt;
  }
  platform::TypedLine line{std::string(text, static_cast<size_t>(count))};
  if (const std::string kept = line.text.substr(0, line.text.find_last_not_of('\n') + 1); !kept.empty()) {
    HistEvent event;
    history(history_, &event, H_ENTER, kept.c_str());
  }
  return line;
}

char* LineEditor::Prompt(editline* editor) {
  LineEditor* self = nullptr;
  el_get(editor, EL_CLIENTDATA, &self);
  return self->prompt_.data();
}

unsigned char LineEditor::LeaveOrDelete(editline* editor, int /*key*/) {
  const LineInfoW* line = el_wline(editor);
  if (line->buffer == line->lastchar) return CC_EOF;
  if (line->cursor == line->lastchar) return CC_REFRESH_BEEP;
  el_cursor(editor, 1);
  el_deletestr(editor, 1);
  return CC_REFRESH;
}

unsigned char LineEditor::Interrupt(editline* editor, int /*key*/) {
  LineEditor* self = nullptr;
  el_get(editor, EL_CLIENTDATA, &self);
  const LineInfo* line = el_line(editor);
  self->interrupted_ = std::string(line->buffer, line->lastchar);
  // Shown as the terminal would echo the key; then the line ends as at the Enter key, below all that it shows.
  const LineInfoW* characters = el_wline(editor);
  el_cursor(editor, static_cast<int>(characters->lastchar - characters->cursor));
  el_insertstr(editor, "^C");
  el_push(editor, "\n");
  return CC_REFRESH;
}

}  // namespace keldb::host
