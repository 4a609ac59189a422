#include "host/command/LineEditor.h"

#include <histedit.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>

#include "utils/container/ScopeGuard.h"

namespace keldb::host {
namespace {

// Enough for a session; the oldest lines go first.
constexpr int kRememberedLines = 1000;

// What std::mbrtowc answers for bytes that begin no character, and for the first bytes of one.
constexpr size_t kInvalidCharacter = static_cast<size_t>(-1);
constexpr size_t kIncompleteCharacter = static_cast<size_t>(-2);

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
    const ThreadLocale utf8(utf8_);
    el_end(editor_);
  }
  if (history_ != nullptr) history_end(history_);
  if (ownsShown_) std::fclose(shown_);
  if (utf8_ != nullptr) freelocale(utf8_);
}

void LineEditor::Open(const platform::KeyByKeyTerminal& keys) {
  history_ = history_init();
  HistEvent event;
  history(history_, &event, H_SETSIZE, kRememberedLines);
  // The editor takes its keys for erasing and quoting from the modes that it begins with, the terminal's own. Without a
  // stand-in it changes the real terminal's modes, as if the terminal were not held.
  if (const termios* usual = keys.usualModes()) standIn_.emplace(*usual);
  editor_ = el_init("keldb", standIn_ && standIn_->stream() ? standIn_->stream() : stdin, shown_, shown_);
  el_set(editor_, EL_CLIENTDATA, this);
  el_set(editor_, EL_GETCFN, &LineEditor::ReadCharacter);
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_HIST, history, history_);
  el_set(editor_, EL_PROMPT, &LineEditor::Prompt);
  // The editor's own Ctrl-D writes "^D" where the prompt said that the key leaves.
  el_wset(editor_, EL_ADDFN, L"keldb-leave-or-delete", L"End the input at an empty line, else delete a character",
          &LineEditor::LeaveOrDelete);
  el_set(editor_, EL_BIND, "^D", "keldb-leave-or-delete", nullptr);
  if (const std::optional<char> interruptKey = keys.interruptKey()) {
    // The editor keeps the texts as they are given, and would not free copies of narrow ones.
    el_wset(editor_, EL_ADDFN, L"keldb-interrupt", L"End the line, and leave it unrun", &LineEditor::Interrupt);
    const char key[] = {*interruptKey, '\0'};
    el_set(editor_, EL_BIND, key, "keldb-interrupt", nullptr);
  }
}

std::optional<platform::TypedLine> LineEditor::Read(const std::string& prompt) {
  // Held already while a conversation lasts, else for this line.
  platform::KeyByKeyTerminal keys;
  const ThreadLocale utf8(utf8_);
  if (editor_ == nullptr) Open(keys);
  // A line being read ends at the interrupt key; outside, the key is SIGINT.
  keys.TakeInterruptKey(true);
  const ScopeGuard signalAgain([&] { keys.TakeInterruptKey(false); });
  if (standIn_) standIn_->TakeSizeOf(STDIN_FILENO);
  decoding_ = {};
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

int LineEditor::ReadCharacter(editline* editor, wchar_t* character) {
  LineEditor* self = nullptr;
  el_get(editor, EL_CLIENTDATA, &self);
  // Byte by byte, so that what follows the line stays with the terminal for the next read.
  for (;;) {
    char byte = 0;
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return static_cast<int>(count);
    // As the editor's own reading does, a sequence that breaks off is dropped, and its last byte may begin the next.
    const bool isFirst = std::mbsinit(&self->decoding_) != 0;
    size_t length = std::mbrtowc(character, &byte, 1, &self->decoding_);
    if (length == kInvalidCharacter && !isFirst) {
      self->decoding_ = {};
      length = std::mbrtowc(character, &byte, 1, &self->decoding_);
    }
    if (length == kInvalidCharacter) self->decoding_ = {};
    if (length != kInvalidCharacter && length != kIncompleteCharacter) return 1;
  }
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
