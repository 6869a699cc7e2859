// Window automation for program tests: finds another program's windows and acts as its user would.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "output.h"
#include "text.h"
#include "windowfind.h"

namespace {

// wmain prints this text to standard error whenever a UsageError is raised, and then exits with 2.
const wchar_t kUsage[] =
    L"usage: winauto <command> [arguments] [--class C] [--has id] [--timeout ms] [--hidden] [--gone]\n"
    L"  list                                  top-level windows: handle, pid, class, caption, visible\n"
    L"  wait <caption>                        until the window shows (--gone: until none shows)\n"
    L"  text <caption> [id]                   texts of the static controls, or of control id\n"
    L"  controls <caption>                    child controls: id, class, text, visible, enabled\n"
    L"  click <caption> <button text or id>   press an enabled, visible button\n"
    L"  check <caption> <id> [0|1]            click a check box until its state is as asked\n"
    L"  state <caption> <id>                  check state, combo selection or progress position\n"
    L"  select <caption> <combo id> <index>   choose a combo box item, notifying the owner\n"
    L"  items <caption> <combo id>            the items of a combo box\n"
    L"  enabled|visible <caption> <id>        1 or 0\n"
    L"  settext <caption> <id> <text>         set a control's text (an edit or combo box)\n"
    L"  close <caption>                       ask the window to close\n"
    L"A window matches by exact caption, and by class (--class) and a control it holds (--has; a message\n"
    L"box's text is control 65535) when given; hidden ones only with --hidden. Windows are waited for\n"
    L"up to --timeout ms (default 10000). Exit 0 done, 1 failed, 2 usage.";

// Every Ask and every text read waits at most this long, so a hung window gives a Failure and not
// a blocked helper.
const UINT kSendTimeoutMs = 5000;
// A click whose handler runs longer (a modal dialog, a long job) is still a click.
const UINT kClickTimeoutMs = 1000;

// A Failure ends the run with its message and exit 1. A UsageError ends it with the usage text and
// exit 2.
struct Failure {
  std::wstring message;
};
struct UsageError {};

struct Options {
  std::vector<std::wstring> args;  // the command and its arguments
  WindowQuery query;
  DWORD timeoutMs = 10000;
  bool gone = false;
};

// Base 0 lets "0x1F" be read as hex and a leading 0 as octal. An empty string, or any character
// left after the number, gives a usage error.
int ParseInt(const std::wstring& s) {
  wchar_t* end = nullptr;
  long value = std::wcstol(s.c_str(), &end, 0);
  if (s.empty() || *end != L'\0') throw UsageError{};
  return int(value);
}

// This is the same test as ParseInt, but it answers false instead of throwing. It decides whether
// an argument is a control id ("65535") or a button's text ("OK").
bool IsNumber(const std::wstring& s) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  std::wcstol(s.c_str(), &end, 0);
  return *end == L'\0';
}

// Options may stand anywhere on the line. Every word that is not an option goes to `args` in
// order, so args[0] is the command and args[1] is the caption.
Options ParseOptions(int argc, wchar_t** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--class" && i + 1 < argc) {
      o.query.className = argv[++i];
    } else if (a == L"--timeout" && i + 1 < argc) {
      o.timeoutMs = DWORD(ParseInt(argv[++i]));
    } else if (a == L"--has" && i + 1 < argc) {
      o.query.needsControl = true;
      o.query.controlId = ParseInt(argv[++i]);
    } else if (a == L"--hidden") {
      o.query.includeHidden = true;
    } else if (a == L"--gone") {
      o.gone = true;
    } else {
      o.args.push_back(a);
    }
  }
  if (o.args.empty()) throw UsageError{};
  // Every command that takes a window reads its caption from here. `list` has none, and then the
  // caption stays empty.
  if (o.args.size() > 1) o.query.caption = o.args[1];
  return o;
}

void NeedArgs(const Options& o, size_t count) {
  if (o.args.size() < count) throw UsageError{};
}

// Asks `find` again and again until it gives a window or the time is up.
HWND PollFor(const std::function<HWND()>& find, DWORD timeoutMs) {
  // The tick difference is unsigned, so it stays right when the counter wraps. `find` is asked at
  // least once even with a timeout of 0, and then every 50 ms.
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND found = find()) return found;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(50);
  }
}

HWND NeedWindow(const Options& o) {
  HWND window = PollFor([&] { return FindTopLevel(o.query); }, o.timeoutMs);
  if (window == nullptr) throw Failure{L"no window \"" + o.query.caption + L"\""};
  return window;
}

// A control by id, or for buttons also by caption.
HWND NeedControl(const Options& o, HWND window, const std::wstring& which, bool buttonText) {
  // A numeric `which` is always taken as an id, even for a click. Text is matched only when
  // `buttonText` is set; otherwise the search finds nothing and times out.
  HWND control = PollFor(
      [&] {
        if (IsNumber(which)) return FindControlById(window, ParseInt(which));
        return buttonText ? FindButtonByText(window, which) : HWND(nullptr);
      },
      o.timeoutMs);
  if (control == nullptr) throw Failure{L"no control " + which + L" in \"" + o.query.caption + L"\""};
  return control;
}

// SMTO_ABORTIFHUNG stops at once if the target is hung. A zero return, whether from a timeout or a
// failure, becomes a Failure. Otherwise the window's answer is returned.
LRESULT Ask(HWND hwnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result))
    throw Failure{L"the window does not answer"};
  return LRESULT(result);
}

// A person can only use what is shown and enabled.
void NeedUsable(HWND control, const std::wstring& which) {
  if (!IsWindowVisible(control)) throw Failure{L"control " + which + L" is hidden"};
  if (!IsWindowEnabled(control)) throw Failure{L"control " + which + L" is disabled"};
}

// The click's own result is not checked. "clicked" is printed even when the handler is still
// running once the short timeout has passed.
void Click(HWND button, const std::wstring& which) {
  NeedUsable(button, which);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, kClickTimeoutMs, &ignored);
}

// The handle is printed as eight hex digits, the 32 bits of an unsigned long on this platform.
std::wstring Hex(HWND hwnd) { return text::Format(L"0x%08lX", static_cast<unsigned long>(UINT_PTR(hwnd))); }

std::wstring Flag(bool b) { return b ? L"1" : L"0"; }

// Only Static controls that show text count. Icons, bitmaps, metafiles and etched lines carry no
// text to read.
bool IsStaticText(HWND control) {
  if (!text::EqualNoCase(WindowClass(control), L"Static")) return false;
  LONG type = GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
  return type != SS_ICON && type != SS_BITMAP && type != SS_ENHMETAFILE && type != SS_ETCHEDHORZ &&
         type != SS_ETCHEDVERT && type != SS_ETCHEDFRAME;
}

// No filter is applied, so hidden windows are listed too, with their visible flag.
void List(const Options&) {
  for (const WindowInfo& w : ListTopLevelWindows())
    PrintRecord({Hex(w.hwnd), std::to_wstring(w.pid), w.className, w.caption, Flag(w.visible)});
}

// Without --gone the command prints the handle once the window shows. With --gone it polls until
// no window matches, so a window that never existed at all is reported as "gone" at once.
void Wait(const Options& o) {
  NeedArgs(o, 2);
  if (!o.gone) {
    PrintRecord({Hex(NeedWindow(o))});
    return;
  }
  DWORD start = GetTickCount();
  while (FindTopLevel(o.query) != nullptr) {
    if (GetTickCount() - start >= o.timeoutMs) throw Failure{L"window \"" + o.query.caption + L"\" stays"};
    Sleep(50);
  }
  PrintRecord({L"gone"});
}

// With an id, the command prints that control's text, whatever its class. Without one, it prints
// each static text control that has text, in the order the controls are listed.
void Text(const Options& o) {
  NeedArgs(o, 2);
  HWND window = NeedWindow(o);
  if (o.args.size() > 2) {
    PrintRecord({WindowText(NeedControl(o, window, o.args[2], false))});
    return;
  }
  for (HWND control : ListControls(window)) {
    if (!IsStaticText(control)) continue;
    std::wstring t = WindowText(control);
    if (!t.empty()) PrintRecord({t});
  }
}

// All descendants are printed, hidden and disabled ones included, each with its id, class, text
// and two 0/1 flags.
void Controls(const Options& o) {
  NeedArgs(o, 2);
  for (HWND control : ListControls(NeedWindow(o)))
    PrintRecord({std::to_wstring(GetDlgCtrlID(control)), WindowClass(control), WindowText(control),
                 Flag(IsWindowVisible(control)), Flag(IsWindowEnabled(control))});
}

void ClickCommand(const Options& o) {
  NeedArgs(o, 3);
  Click(NeedControl(o, NeedWindow(o), o.args[2], true), o.args[2]);
  PrintRecord({L"clicked"});
}

void Check(const Options& o) {
  NeedArgs(o, 3);
  HWND box = NeedControl(o, NeedWindow(o), o.args[2], false);
  // When no state is given, the box is set to checked (1). A 2 asks for the indeterminate state. A
  // word that is not a number gives a usage error.
  int wanted = o.args.size() > 3 ? ParseInt(o.args[3]) : BST_CHECKED;
  // An automatic three-state box needs two clicks to get from one state to another.
  for (int i = 0; i < 3 && Ask(box, BM_GETCHECK) != wanted; ++i) Click(box, o.args[2]);
  // The state is read again after at most three clicks. A box that cannot take the state fails
  // here instead of printing a wrong value.
  LRESULT state = Ask(box, BM_GETCHECK);
  if (state != wanted) throw Failure{L"check box " + o.args[2] + L" does not take that state"};
  PrintRecord({std::to_wstring(state)});
}

void State(const Options& o) {
  NeedArgs(o, 3);
  HWND control = NeedControl(o, NeedWindow(o), o.args[2], false);
  std::wstring cls = WindowClass(control);
  // The query depends on the class: ComboBox uses the current selection (-1 when nothing is
  // selected), a progress bar uses its position, and a Button uses its check state. Any other
  // class is a Failure that names the class.
  UINT query = BM_GETCHECK;
  if (text::EqualNoCase(cls, L"ComboBox"))
    query = CB_GETCURSEL;
  else if (text::EqualNoCase(cls, PROGRESS_CLASSW))
    query = PBM_GETPOS;
  else if (!text::EqualNoCase(cls, L"Button"))
    throw Failure{L"control " + o.args[2] + L" is a " + cls};
  PrintRecord({std::to_wstring(int(Ask(control, query)))});
}

void Select(const Options& o) {
  NeedArgs(o, 4);
  HWND combo = NeedControl(o, NeedWindow(o), o.args[2], false);
  NeedUsable(combo, o.args[2]);
  int index = ParseInt(o.args[3]);
  // CB_SETCURSEL also answers CB_ERR when given -1, which clears the selection. So -1 is accepted,
  // and any other CB_ERR means the index is out of range.
  if (Ask(combo, CB_SETCURSEL, WPARAM(index)) == CB_ERR && index != -1)
    throw Failure{L"no item " + o.args[3] + L" in combo box " + o.args[2]};
  // Choosing with the mouse also tells the owner; a set selection alone does not.
  DWORD_PTR ignored = 0;
  // The owner gets the CBN_SELCHANGE notice with the combo's id and handle, the same way a mouse
  // choice reaches it. The answer is not waited on past the click timeout.
  SendMessageTimeoutW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                      LPARAM(combo), SMTO_NORMAL, kClickTimeoutMs, &ignored);
  // The selection is printed as the combo box reports it after the owner has reacted.
  PrintRecord({std::to_wstring(int(Ask(combo, CB_GETCURSEL)))});
}

void Items(const Options& o) {
  NeedArgs(o, 3);
  HWND combo = NeedControl(o, NeedWindow(o), o.args[2], false);
  // The combo box is asked for each item's length first, and the buffer gets one more unit for the
  // terminator. The copied length then trims it. A negative answer (CB_ERR) gives an empty item.
  int count = int(Ask(combo, CB_GETCOUNT));
  for (int i = 0; i < count; ++i) {
    LRESULT length = Ask(combo, CB_GETLBTEXTLEN, WPARAM(i));
    std::wstring item(size_t(length > 0 ? length : 0) + 1, L'\0');
    LRESULT copied = Ask(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(&item[0]));
    item.resize(size_t(copied > 0 ? copied : 0));
    PrintRecord({item});
  }
}

void Enabled(const Options& o) {
  NeedArgs(o, 3);
  PrintRecord({Flag(IsWindowEnabled(NeedControl(o, NeedWindow(o), o.args[2], false)))});
}

void Visible(const Options& o) {
  NeedArgs(o, 3);
  PrintRecord({Flag(IsWindowVisible(NeedControl(o, NeedWindow(o), o.args[2], false)))});
}

void SetText(const Options& o) {
  NeedArgs(o, 4);
  HWND control = NeedControl(o, NeedWindow(o), o.args[2], false);
  // The platform carries the text to the other process. A false answer means the control refused
  // it.
  if (!Ask(control, WM_SETTEXT, 0, LPARAM(o.args[3].c_str()))) throw Failure{L"text not taken"};
  PrintRecord({L"ok"});
}

void Close(const Options& o) {
  NeedArgs(o, 2);
  // The message is posted, not sent, so "closed" only means it was asked. `wait --gone` confirms
  // that the window went away.
  PostMessageW(NeedWindow(o), WM_CLOSE, 0, 0);
  PrintRecord({L"closed"});
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The command is matched by its exact name in this table, and the first match runs.
  const std::pair<const wchar_t*, void (*)(const Options&)> commands[] = {
      {L"list", List},          {L"wait", Wait},       {L"text", Text},       {L"controls", Controls},
      {L"click", ClickCommand}, {L"check", Check},     {L"state", State},     {L"select", Select},
      {L"items", Items},        {L"enabled", Enabled}, {L"visible", Visible}, {L"settext", SetText},
      {L"close", Close},
  };
  try {
    Options options = ParseOptions(argc, argv);
    // A command that returns normally gives exit 0. A name not in the table falls through to the
    // usage error.
    for (const auto& [name, run] : commands) {
      if (options.args[0] == name) {
        run(options);
        return 0;
      }
    }
    throw UsageError{};
  } catch (const Failure& f) {
    PrintError(L"winauto: " + f.message);
    return 1;
  } catch (const UsageError&) {
    PrintError(kUsage);
    return 2;
  }
}
