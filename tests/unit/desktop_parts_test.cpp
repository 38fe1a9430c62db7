// The desktop backend's parts that need no window: key mapping and held keys, placement of the picture,
// the error report's layout and answers, icons, and the frame and report hand-off.
#include <gtest/gtest.h>
#include <poll.h>

#include <X11/keysym.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/desktop/desktop_backend.h"
#include "platform/backends/desktop/dialog_view.h"
#include "platform/backends/desktop/icon.h"
#include "platform/backends/desktop/keymap.h"
#include "platform/backends/desktop/picture_fit.h"
#include "platform/backends/desktop/window_names.h"
#include "platform/backends/desktop/window_options.h"
#include "platform/fonts.h"
#include "platform/keyboard.h"

namespace kx::desktop {
namespace {

TEST(DesktopKeys, CharactersGetTheirSet1ScanCodeAndCharacter) {
  struct Case {
    unsigned char c;
    int scan;
    int ch;
  };
  const Case cases[] = {
      {'q', 16, 'q'}, {'p', 25, 'p'}, {'a', 30, 'a'}, {'l', 38, 'l'}, {'z', 44, 'z'},
      {'m', 50, 'm'}, {'R', 19, 'R'}, {'A', 30, 'A'}, {'1', 2, '1'},  {'9', 10, '9'},
      {'0', 11, '0'}, {'!', 2, '!'},  {')', 11, ')'}, {' ', 57, ' '}, {27, 1, 27},
      {13, 28, 13},   {8, 14, 8},     {9, 15, 9},     {'-', 12, '-'}, {'/', 53, '/'},
      {1, 30, 1},     // Ctrl+A
      {127, 83, 0},   // Delete types nothing
      {0xE9, 0, 0xE9},  // a character off the US layout: no scan code
  };
  for (const Case& k : cases) {
    const KeyEvent down = key_from_char(k.c, true);
    EXPECT_TRUE(down.down);
    EXPECT_EQ(down.scan, k.scan) << "char " << int(k.c);
    EXPECT_EQ(down.ch, k.ch) << "char " << int(k.c);
    const KeyEvent up = key_from_char(k.c, false);
    EXPECT_FALSE(up.down);
    EXPECT_EQ(up.scan, k.scan) << "char " << int(k.c);
    // Releases name the key by scan code; a key without one by its character.
    EXPECT_EQ(up.ch, k.scan == 0 ? k.ch : 0) << "char " << int(k.c);
  }
}

// Every key that went down comes up again, whether the US layout knows it or not, and
// whichever way its release is told.
TEST(DesktopKeys, EveryKeyThatWentDownComesUp) {
  for (int c : {int{'a'}, int{'Q'}, int{'-'}, int{' '}, 13, 0x80, 0xA3, 0xE9, 0xFF}) {
    const auto byte = static_cast<unsigned char>(c);
    feed_key_event(key_from_char(byte, true));
    EXPECT_EQ(key_down(c), kTrue) << "char " << c;
    feed_key_event(key_from_char(byte, false));
    EXPECT_EQ(key_down(c), kFalse) << "char " << c;
  }
}

TEST(DesktopKeys, KeysWithoutCharacterGetScanCodes) {
  const std::pair<KeySym, int> cases[] = {
      {XK_Up, 72},    {XK_Down, 80},    {XK_Left, 75},   {XK_Right, 77},     {XK_KP_Up, 72},
      {XK_KP_Left, 75}, {XK_F1, 59},    {XK_F10, 68},    {XK_F11, 87},       {XK_F12, 88},
      {XK_Home, 71},  {XK_End, 79},     {XK_Next, 81},   {XK_KP_Delete, 83}, {XK_KP_Begin, 76},
  };
  for (auto [sym, scan] : cases) {
    for (bool down : {true, false}) {
      auto e = key_from_x(sym, "", 0, down);
      ASSERT_TRUE(e.has_value()) << sym;
      EXPECT_EQ(e->scan, scan) << sym;
      EXPECT_EQ(e->ch, 0) << sym;
      EXPECT_EQ(e->down, down);
    }
  }
  // Modifiers alone type nothing and must not reach read_key.
  const KeySym modifiers[] = {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Alt_R, XK_Num_Lock, XK_Super_L, NoSymbol};
  for (KeySym sym : modifiers)
    EXPECT_FALSE(key_from_x(sym, "", 0, true).has_value()) << sym;
  // What the key types comes first: Delete types 127, the keypad's 8 with Num Lock a digit.
  EXPECT_EQ(key_from_x(XK_Delete, "\x7f", 1, true)->scan, 83);
  EXPECT_EQ(key_from_x(XK_KP_8, "8", 1, true)->ch, '8');
}

// Feeds what the window's held keys make of X's events into the keyboard.
struct WindowKeys {
  HeldKeys held;
  void press(unsigned keycode, const std::optional<KeyEvent>& e) {
    for (const KeyEvent& f : held.press(keycode, e)) feed_key_event(f);
  }
  void press(unsigned keycode, const KeyEvent& e) { press(keycode, std::optional<KeyEvent>(e)); }
  void release(unsigned keycode, std::optional<KeyEvent> now) {
    if (auto f = held.release(keycode, now)) feed_key_event(*f);
  }
  void lose_focus() {
    for (const KeyEvent& f : held.release_all()) feed_key_event(f);
  }
};

// A key comes up as the key that went down, whatever its release would type now.
TEST(DesktopKeys, AKeyComesUpAsTheKeyThatWentDown) {
  struct Case {
    const char* what;
    KeyEvent press;
    std::optional<KeyEvent> release_now;
  };
  const Case cases[] = {
      {"Shift+E acute, Shift let go first", {true, 0, 0xC9}, KeyEvent{false, 0, 0xE9}},
      {"e acute, Shift pressed before its release", {true, 0, 0xE9}, KeyEvent{false, 0, 0xC9}},
      {"a key whose mapping went away", {true, 0, 0xE9}, std::nullopt},
      {"Shift+A, Shift let go first", {true, 30, 'A'}, KeyEvent{false, 30, 0}},
  };
  for (const Case& c : cases) {
    WindowKeys keys;
    keys.press(47, c.press);
    EXPECT_EQ(key_down(c.press.ch), kTrue) << c.what;
    keys.release(47, c.release_now);
    EXPECT_EQ(key_down(c.press.ch), kFalse) << c.what;
    if (c.release_now && c.release_now->ch != 0) {
      EXPECT_EQ(key_down(c.release_now->ch), kFalse) << c.what;
    }
  }
}

// A repeat that types another character (Shift pressed meanwhile) holds only the new one.
TEST(DesktopKeys, ARepeatThatTypesAnotherCharacterHoldsOnlyThatOne) {
  WindowKeys keys;
  keys.press(47, {true, 0, 0xE9});
  keys.press(47, {true, 0, 0xC9});
  EXPECT_EQ(key_down(0xE9), kFalse);
  EXPECT_EQ(key_down(0xC9), kTrue);
  keys.release(47, KeyEvent{false, 0, 0xE9});
  EXPECT_EQ(key_down(0xC9), kFalse);

  // A key with a scan code stays one press to the scan-code queue.
  clear_key_buffers();
  keys.press(38, {true, 30, 'a'});
  keys.press(38, {true, 30, 'A'});
  EXPECT_EQ(key_down('a'), kFalse);
  EXPECT_EQ(key_down('A'), kTrue);
  keys.release(38, KeyEvent{false, 30, 0});
  EXPECT_EQ(key_down('A'), kFalse);
  EXPECT_EQ(read_port(0x60), 30);
  EXPECT_EQ(read_port(0x60), 30 + 128);
}

// When the window loses the keyboard every held key comes up as if released: key_down gives
// 0 and the releases are queued, so that the fire latches re-arm.
TEST(DesktopKeys, LosingTheKeyboardBringsEveryHeldKeyUp) {
  WindowKeys keys;
  clear_key_buffers();
  keys.press(111, {true, 72, 0});     // Up
  keys.press(65, {true, 57, ' '});    // Space
  keys.press(34, {true, 0, 0xE9});    // e acute: no scan code
  keys.press(50, std::nullopt);       // Shift: not a key to the programs
  keys.lose_focus();
  EXPECT_EQ(key_down(kKeyUp), kFalse);
  EXPECT_EQ(key_down(' '), kFalse);
  EXPECT_EQ(key_down(0xE9), kFalse);
  for (int want : {72, 57, 57 + 128, 72 + 128}) EXPECT_EQ(read_port(0x60), want);
  EXPECT_EQ(read_port(0x60), 72 + 128);  // nothing more
  EXPECT_TRUE(keys.held.release_all().empty());
  // A key pressed again after that goes down and up as usual.
  keys.press(111, {true, 72, 0});
  EXPECT_EQ(key_down(kKeyUp), kTrue);
  keys.release(111, KeyEvent{false, 72, 0});
  EXPECT_EQ(key_down(kKeyUp), kFalse);
}

TEST(DesktopWindowNames, Latin1TitlesBecomeUtf8IconNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Korvanthex", "Korvanthex"},
      {"Caf\xE9 \xC9t\xE9", "Caf\xC3\xA9 \xC3\x89t\xC3\xA9"},
      {"\x80\xFF", "\xC2\x80\xC3\xBF"},
      {"", ""},
  };
  for (const auto& [latin1, utf8] : cases) EXPECT_EQ(latin1_to_utf8(latin1), utf8) << latin1;
}

// -iconic is taken out for the backend; every other argument reaches freeglut in order,
// and a value of -display or -geometry is that option's even when it reads "-iconic".
TEST(DesktopWindowOptions, IconicIsTakenOutAndTheRestStaysInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> left;
    bool iconic;
  };
  const Case cases[] = {
      {{"kx"}, {"kx"}, false},
      {{"kx", "-iconic"}, {"kx"}, true},
      {{"kx", "-display", ":1", "-iconic", "-geometry", "1x1", "x"}, {"kx", "-display", ":1", "-geometry", "1x1", "x"}, true},
      {{"kx", "-display", "-iconic"}, {"kx", "-display", "-iconic"}, false},
      {{"kx", "-geometry", "-iconic", "-iconic"}, {"kx", "-geometry", "-iconic"}, true},
      {{"kx", "-iconic", "--iconic", "-iconic", "-Iconic"}, {"kx", "--iconic", "-Iconic"}, true},
      {{"kx", "-sync", "-display"}, {"kx", "-sync", "-display"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.args;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    const bool iconic = take_iconic_option(argc, argv.data());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(iconic, c.iconic);
    ASSERT_EQ(argc, static_cast<int>(c.left.size()));
    for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.left[i]);
    EXPECT_EQ(argv[argc], nullptr);
  }
}

TEST(DesktopPicture, FillsTheWindowOrKeepsItsShape) {
  struct Case {
    int sw, sh, ww, wh;
    bool square;
    PictureRect want;
  };
  const Case cases[] = {
      {320, 200, 640, 400, false, {0, 0, 640, 400}},      // the window at start: exactly 2x
      {320, 200, 1000, 300, false, {0, 0, 1000, 300}},    // stretched without square pixels
      {320, 200, 1280, 1024, true, {0, 112, 1280, 800}},  // bars above and below
      {320, 200, 1280, 800, true, {0, 0, 1280, 800}},
      {320, 200, 1920, 1080, true, {96, 0, 1728, 1080}},  // bars at the sides, scale 5.4
      {320, 200, 100, 400, true, {0, 168, 100, 63}},
      {320, 200, 0, 0, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_picture(c.sw, c.sh, c.ww, c.wh, c.square), c.want) << c.ww << "x" << c.wh;
}

const char* kReport = "Line: 11 (in main module)\nIllegal function call\nContinue?";

TEST(DesktopDialog, ReportOffersYesAndNoOrOkAlone) {
  DialogView v(kReport, false);
  ASSERT_EQ(v.buttons().size(), 2u);
  EXPECT_EQ(v.buttons()[0].label, "Yes");
  EXPECT_EQ(v.buttons()[1].label, "No");
  DialogView critical("Line: 3 (in main module)\n", true);
  ASSERT_EQ(critical.buttons().size(), 1u);
  EXPECT_EQ(critical.buttons()[0].label, "OK");
}

// With two buttons that go round, forward and back land alike: which way a key moves is
// told apart here.
TEST(DesktopDialog, KeysByTheirSymbols) {
  struct Case {
    KeySym sym;
    bool shift;
    DialogKey want;
    bool alt = false;
  };
  const Case cases[] = {
      {XK_Tab, false, DialogKey::next},          {XK_KP_Tab, false, DialogKey::next},
      {XK_ISO_Left_Tab, true, DialogKey::previous},
      {XK_Tab, true, DialogKey::previous},  // a map without ISO_Left_Tab
      {XK_Right, false, DialogKey::next},        {XK_KP_Right, false, DialogKey::next},
      {XK_Left, false, DialogKey::previous},     {XK_KP_Left, false, DialogKey::previous},
      {XK_Return, false, DialogKey::enter},      {XK_KP_Enter, false, DialogKey::enter},
      {XK_space, false, DialogKey::space},       {XK_y, false, DialogKey::yes},
      {XK_Y, true, DialogKey::yes},              {XK_n, false, DialogKey::no},
      {XK_N, true, DialogKey::no},               {XK_Escape, false, DialogKey::other},
      {XK_Up, false, DialogKey::other},          {XK_x, false, DialogKey::other},
      {XK_F4, false, DialogKey::close, true},    {XK_F4, false, DialogKey::other},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialog_key(c.sym, c.shift, c.alt), c.want)
        << "keysym " << std::hex << c.sym << " shift " << c.shift << " alt " << c.alt;
}

// Keys pressed one after another in a fresh report, as X names them: the button focused
// afterwards, and the answer of the last key (none: the report stays up). No key before
// the last may answer.
TEST(DesktopDialog, KeysMoveTheFocusRoundAndPressTheFocusedButton) {
  struct Press {
    KeySym sym;
    bool shift = false;
  };
  struct Case {
    const char* name;
    bool critical;
    std::vector<Press> keys;
    int focused;
    std::optional<DialogAnswer> answer;
  };
  const auto yes = DialogAnswer::yes, no = DialogAnswer::no, ok = DialogAnswer::ok;
  const Case cases[] = {
      {"opens on Yes", false, {}, 0, std::nullopt},
      {"Enter", false, {{XK_Return}}, 0, yes},
      {"Space", false, {{XK_space}}, 0, yes},
      {"Tab", false, {{XK_Tab}}, 1, std::nullopt},
      {"Tab Enter", false, {{XK_Tab}, {XK_Return}}, 1, no},
      {"Tab Space", false, {{XK_Tab}, {XK_space}}, 1, no},
      {"Tab keypad Enter", false, {{XK_Tab}, {XK_KP_Enter}}, 1, no},
      {"Tab Shift+Tab", false, {{XK_Tab}, {XK_ISO_Left_Tab, true}}, 0, std::nullopt},
      {"Tab Shift+Tab Enter", false, {{XK_Tab}, {XK_ISO_Left_Tab, true}, {XK_Return}}, 0, yes},
      {"Tab wraps to Yes", false, {{XK_Tab}, {XK_Tab}}, 0, std::nullopt},
      {"Shift+Tab wraps to No", false, {{XK_ISO_Left_Tab, true}, {XK_space}}, 1, no},
      {"Right", false, {{XK_Right}}, 1, std::nullopt},
      {"Right Left", false, {{XK_Right}, {XK_Left}}, 0, std::nullopt},
      {"Right Right wraps", false, {{XK_Right}, {XK_Right}}, 0, std::nullopt},
      {"Left wraps to No", false, {{XK_Left}, {XK_Return}}, 1, no},
      {"keypad arrows", false, {{XK_KP_Right}, {XK_KP_Right}, {XK_KP_Left}}, 1, std::nullopt},
      {"y on No", false, {{XK_Tab}, {XK_y}}, 1, yes},
      {"Y on No", false, {{XK_Tab}, {XK_Y, true}}, 1, yes},
      {"n on Yes", false, {{XK_n}}, 0, no},
      {"N on Yes", false, {{XK_N, true}}, 0, no},
      {"other keys do nothing", false, {{XK_Tab}, {XK_x}, {XK_Escape}, {XK_Up}, {XK_Down}}, 1,
       std::nullopt},
      {"OK: Enter", true, {{XK_Return}}, 0, ok},
      {"OK: Space", true, {{XK_space}}, 0, ok},
      {"OK: moves stay on OK", true,
       {{XK_Tab}, {XK_ISO_Left_Tab, true}, {XK_Left}, {XK_Right}}, 0, std::nullopt},
      {"OK: Tab Enter", true, {{XK_Tab}, {XK_Return}}, 0, ok},
      {"OK: y and n do nothing", true, {{XK_y}, {XK_n}, {XK_Y, true}}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    DialogView v(kReport, c.critical);
    std::optional<DialogAnswer> answer;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      ASSERT_EQ(answer, std::nullopt) << c.name << ": answered before its last key";
      answer = v.key(dialog_key(c.keys[i].sym, c.keys[i].shift));
    }
    EXPECT_EQ(v.focused(), c.focused) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
}

// Key events as the report's window reads them, from its opening on: which of them act.
// A key answers only if it went down while the report had the keyboard; the last event
// gives the answer (none: the report stays up), no event before it may.
TEST(DesktopDialog, OnlyKeysPressedInTheReportAnswerIt) {
  enum Kind { press, release, keyboard };
  struct Event {
    Kind kind;
    unsigned code = 0;
    DialogKey key = DialogKey::other;
    std::vector<unsigned> down = {};  // keyboard: the keys down
  };
  constexpr unsigned kSpace = 65, kEnter = 36, kTab = 23, kY = 29, kN = 57, kF4 = 70;
  const auto space_down = Event{press, kSpace, DialogKey::space};
  const auto space_up = Event{release, kSpace};
  const auto enter_down = Event{press, kEnter, DialogKey::enter};
  const auto enter_up = Event{release, kEnter};
  const auto tab_down = Event{press, kTab, DialogKey::next};
  const auto tab_up = Event{release, kTab};
  struct Case {
    const char* name;
    bool critical;
    std::vector<unsigned> down_at_open;
    std::vector<Event> events;
    int focused;
    std::optional<DialogAnswer> answer;
  };
  const auto yes = DialogAnswer::yes, no = DialogAnswer::no, ok = DialogAnswer::ok;
  const Case cases[] = {
      {"Space held from before: its repeats and its release do nothing", false, {kSpace},
       {space_down, space_down, space_down, space_up}, 0, std::nullopt},
      {"Space held from before, released, then tapped in the report", false, {kSpace},
       {space_down, space_up, space_down, space_up}, 0, yes},
      {"Space pressed in the report answers on its release", false, {}, {space_down, space_up}, 0,
       yes},
      {"Space's repeats do not answer before its release", false, {},
       {space_down, space_down, space_down, space_up}, 0, yes},
      {"Space presses the button focused at its release", false, {},
       {space_down, tab_down, tab_up, space_up}, 1, no},
      {"a release of a key not seen going down does nothing", false, {}, {space_up, enter_up}, 0,
       std::nullopt},
      {"Enter pressed in the report answers on its press", false, {}, {enter_down}, 0, yes},
      {"Enter held from before (its press answered the report before) does nothing", false,
       {kEnter}, {enter_down, enter_down, enter_up}, 0, std::nullopt},
      {"Enter held from before, released, pressed again", false, {kEnter},
       {enter_down, enter_up, enter_down}, 0, yes},
      {"y held from before does nothing, n pressed meanwhile answers", false, {kY},
       {{press, kY, DialogKey::yes}, {release, kY}, {press, kN, DialogKey::no}}, 0, no},
      {"y pressed in the report", false, {kSpace}, {space_down, {press, kY, DialogKey::yes}}, 0,
       yes},
      {"Tab held from before moves nothing until pressed again", false, {kTab},
       {tab_down, tab_down, tab_up, tab_down}, 1, std::nullopt},
      {"Tab pressed in the report moves the focus on its repeats", false, {},
       {tab_down, tab_down, tab_down, enter_down}, 1, no},
      {"Shift turns the repeats of Tab back", false, {},
       {tab_down, {press, kTab, DialogKey::previous}}, 0, std::nullopt},
      {"the keyboard comes back with Space down, pressed elsewhere", false, {},
       {{keyboard, 0, DialogKey::other, {kSpace}}, space_down, space_up}, 0, std::nullopt},
      {"the keyboard comes back with Space still down from its press here", false, {},
       {space_down, {keyboard, 0, DialogKey::other, {kSpace}}, space_up}, 0, yes},
      {"Space pressed here came up and went down again elsewhere", false, {},
       {space_down, {keyboard}, {keyboard, 0, DialogKey::other, {kSpace}}, space_up}, 0,
       std::nullopt},
      {"OK: y and n pressed in the report do nothing, Space presses OK", true, {},
       {{press, kY, DialogKey::yes}, {release, kY}, {press, kN, DialogKey::no}, {release, kN},
        space_down, space_up},
       0, ok},
      {"OK: Space held from before does nothing", true, {kSpace}, {space_down, space_up}, 0,
       std::nullopt},
      {"Alt+F4 pressed in the report answers as its close button", false, {},
       {tab_down, {press, kF4, DialogKey::close}}, 1, no},
      {"OK: Alt+F4 pressed in the report presses OK", true, {}, {{press, kF4, DialogKey::close}}, 0,
       ok},
      {"Alt+F4 held from before does nothing", false, {kF4},
       {{press, kF4, DialogKey::close}, {release, kF4}}, 0, std::nullopt},
  };
  const auto keys_of = [](const std::vector<unsigned>& codes) {
    DialogKeys::Down down;
    for (unsigned c : codes) down.set(c);
    return down;
  };
  for (const Case& c : cases) {
    DialogView v(kReport, c.critical);
    DialogKeys keys;
    keys.keyboard(keys_of(c.down_at_open));
    std::optional<DialogAnswer> answer;
    size_t taken = 0;
    for (; taken < c.events.size() && !answer; ++taken) {
      const Event& e = c.events[taken];
      if (e.kind == press)
        answer = keys.press(e.code, e.key, v);
      else if (e.kind == release)
        answer = keys.release(e.code, v);
      else
        keys.keyboard(keys_of(e.down));
    }
    EXPECT_EQ(taken, c.events.size()) << c.name << ": answered before its last event";
    EXPECT_EQ(v.focused(), c.focused) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
}

// The blue 2-pixel edge marks the focused button alone; the others keep a 1-pixel grey one.
TEST(DesktopDialog, FocusEdgeIsDrawnOnTheFocusedButton) {
  const auto edge_at = [](DialogView& v, int button, int inset) {
    const auto& b = v.buttons()[button];
    return v.pixels()[static_cast<size_t>(b.y + inset) * v.width() + b.x + inset];
  };
  DialogView v(kReport, false);
  for (int focus : {0, 1, 0}) {
    if (v.focused() != focus) {
      v.key(DialogKey::next);
      EXPECT_TRUE(v.changed());
    }
    ASSERT_EQ(v.focused(), focus);
    for (int i = 0; i < 2; ++i) {
      if (i == focus) {
        EXPECT_EQ(edge_at(v, i, 0), DialogView::kFocusEdge) << "focus " << focus;
        EXPECT_EQ(edge_at(v, i, 1), DialogView::kFocusEdge) << "focus " << focus;
        EXPECT_EQ(edge_at(v, i, 2), DialogView::kButtonFace) << "focus " << focus;
      } else {
        EXPECT_EQ(edge_at(v, i, 0), DialogView::kButtonEdge) << "focus " << focus;
        EXPECT_EQ(edge_at(v, i, 1), DialogView::kButtonFace) << "focus " << focus;
      }
    }
  }
  DialogView critical("x", true);
  EXPECT_EQ(edge_at(critical, 0, 1), DialogView::kFocusEdge);
}

TEST(DesktopDialog, ClickAnswersOnlyWhenPressAndReleaseMeetOneButton) {
  DialogView v(kReport, false);
  const auto& yes = v.buttons()[0];
  const auto& no = v.buttons()[1];
  const int yx = yes.x + yes.w / 2, yy = yes.y + yes.h / 2;
  const int nx = no.x + no.w / 2, ny = no.y + no.h / 2;

  EXPECT_EQ(v.mouse(true, yx, yy), std::nullopt);
  EXPECT_EQ(v.mouse(false, nx, ny), std::nullopt);  // dragged off: nothing
  EXPECT_EQ(v.mouse(true, 2, 2), std::nullopt);
  EXPECT_EQ(v.mouse(false, nx, ny), std::nullopt);  // pressed outside: nothing
  EXPECT_EQ(v.mouse(true, nx, ny), std::nullopt);
  EXPECT_EQ(v.mouse(false, nx, ny), DialogAnswer::no);
  EXPECT_EQ(v.mouse(true, yes.x, yes.y), std::nullopt);  // corners count
  EXPECT_EQ(v.mouse(false, yes.x + yes.w - 1, yes.y + yes.h - 1), DialogAnswer::yes);
  EXPECT_EQ(v.mouse(true, yes.x + yes.w, yy), std::nullopt);  // just outside
  EXPECT_EQ(v.mouse(false, yes.x + yes.w, yy), std::nullopt);
}

TEST(DesktopDialog, DrawsEveryLineWithTheBuiltInFontInsideTheBox) {
  DialogView v(kReport, false);
  const int w = v.width(), h = v.height();
  const auto& px = v.pixels();
  ASSERT_EQ(px.size(), static_cast<size_t>(w) * h);
  // The buttons lie inside the box, below the text, and apart.
  const auto& b = v.buttons();
  EXPECT_GT(b[0].y, v.text_y() + 3 * DialogView::kLineHeight);
  EXPECT_LE(b[1].x + b[1].w, w);
  EXPECT_LE(b[1].y + b[1].h, h);
  EXPECT_GE(b[1].x, b[0].x + b[0].w);
  // Each cell of each line holds exactly its glyph.
  const std::string lines[] = {"Line: 11 (in main module)", "Illegal function call", "Continue?"};
  for (int l = 0; l < 3; ++l)
    for (size_t i = 0; i < lines[l].size(); ++i) {
      const uint8_t* g = detail::glyph_rows(16, static_cast<unsigned char>(lines[l][i]));
      for (int r = 0; r < 16; ++r)
        for (int bit = 0; bit < 8; ++bit) {
          const int x = v.text_x() + static_cast<int>(i) * 8 + bit;
          const int y = v.text_y() + l * DialogView::kLineHeight + r;
          const uint32_t want = (g[r] & (0x80 >> bit)) ? DialogView::kInk : DialogView::kBackground;
          ASSERT_EQ(px[static_cast<size_t>(y) * w + x], want) << lines[l] << " char " << i;
        }
    }
  // A long line widens the box instead of being cut.
  DialogView wide(std::string(100, 'W') + "\nx", false);
  EXPECT_GE(wide.width(), 100 * 8);
}

TEST(DesktopIcon, BuiltInIconComesIn16And32AndFillsTheProperty) {
  const auto& icons = builtin_icons();
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].w, 16);
  EXPECT_EQ(icons[1].w, 32);
  int opaque = 0, clear = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t p = icons[1].pixels[y * 32 + x];
      EXPECT_EQ(p, icons[0].pixels[(y / 2) * 16 + x / 2]);
      (p >> 24 == 0xFF ? opaque : clear) += 1;
    }
  EXPECT_GT(opaque, 100);
  EXPECT_GT(clear, 100);

  const auto data = net_wm_icon_data(icons);
  ASSERT_EQ(data.size(), 2u + 256 + 2 + 1024);
  EXPECT_EQ(data[0], 16u);
  EXPECT_EQ(data[1], 16u);
  EXPECT_EQ(data[2 + 256], 32u);
  EXPECT_EQ(data[2 + 256 + 1], 32u);
  EXPECT_EQ(data[2 + 7 * 16 + 15], icons[0].pixels[7 * 16 + 15]);
}

bool wake_ready(const Mailbox& m, int timeout_ms) {
  pollfd p{m.wake_fd(), POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

TEST(DesktopMailbox, FrameHandOffReturnsOnlyOnceTakenAndKeepsACopy) {
  Mailbox m;
  std::vector<uint32_t> source(320 * 200);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
  std::atomic<bool> returned{false};
  std::thread program([&] {
    m.post_frame(source.data(), 320, 200);
    returned = true;
    source.assign(source.size(), 0);  // the caller may reuse its memory at once
  });
  ASSERT_TRUE(wake_ready(m, 5000));
  EXPECT_FALSE(returned.load());
  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  MailboxWork work = m.take(frame, w, h);
  program.join();
  EXPECT_TRUE(returned.load());
  ASSERT_TRUE(work.frame);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  ASSERT_EQ(frame.size(), 320u * 200u);
  for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], static_cast<uint32_t>(i * 2654435761u));
  EXPECT_FALSE(m.take(frame, w, h).frame);  // taken once
}

// A frame that is the one on screen to the byte is taken from the program as any other,
// but not drawn again; any difference, in a pixel or in the size, is drawn.
TEST(DesktopMailbox, AFrameLikeTheOneOnScreenIsTakenButNotDrawnAgain) {
  Mailbox m;
  std::vector<uint32_t> frame;
  int w = 0, h = 0;
  // Posts from a program thread and takes on this one; whether the take has a new frame.
  auto hand_off = [&](const std::vector<uint32_t>& px, int pw, int ph) {
    std::thread program([&] { m.post_frame(px.data(), pw, ph); });
    EXPECT_TRUE(wake_ready(m, 5000));
    const bool fresh = m.take(frame, w, h).frame;
    program.join();  // returns only once taken, fresh or not
    return fresh;
  };
  std::vector<uint32_t> a(8, 0xFF102030), b = a;
  b[7] = 0xFF102031;
  struct Step {
    const std::vector<uint32_t>* px;
    int w, h;
    bool drawn;
  };
  const Step steps[] = {
      {&a, 4, 2, true},   // the first frame
      {&a, 4, 2, false},  // the same again
      {&b, 4, 2, true},   // one pixel differs
      {&b, 4, 2, false},
      {&b, 2, 4, true},   // the same pixels in another shape
      {&a, 4, 2, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    EXPECT_EQ(hand_off(*s.px, s.w, s.h), s.drawn) << "step " << i;
    EXPECT_EQ(frame, *s.px) << "step " << i;
    EXPECT_EQ(w, s.w) << "step " << i;
    EXPECT_EQ(h, s.h) << "step " << i;
  }
}

TEST(DesktopMailbox, ReportWaitsForTheAnswer) {
  Mailbox m;
  DialogAnswer got = DialogAnswer::ok;
  std::thread program([&] { got = m.ask({"Unhandled Error #5", "text", false}); });
  ASSERT_TRUE(wake_ready(m, 5000));
  std::vector<uint32_t> frame;
  int w, h;
  MailboxWork work = m.take(frame, w, h);
  ASSERT_TRUE(work.dialog.has_value());
  EXPECT_EQ(work.dialog->caption, "Unhandled Error #5");
  EXPECT_FALSE(work.dialog->critical);
  m.answer(DialogAnswer::yes);
  program.join();
  EXPECT_EQ(got, DialogAnswer::yes);
}

TEST(DesktopMailbox, ClosedWindowReleasesWaitersAndAnswersNo) {
  Mailbox m;
  DialogAnswer got = DialogAnswer::yes;
  std::thread asker([&] { got = m.ask({"Unhandled Error #5", "text", false}); });
  ASSERT_TRUE(wake_ready(m, 5000));
  m.window_closed();
  asker.join();
  EXPECT_EQ(got, DialogAnswer::no);
  EXPECT_EQ(m.ask({"Critical Error #300", "t", true}), DialogAnswer::ok);
  EXPECT_EQ(m.ask({"Unhandled Error #5", "t", false}), DialogAnswer::no);
  const uint32_t px[4] = {1, 2, 3, 4};
  m.post_frame(px, 2, 2);  // returns at once: nobody will take it
}

TEST(DesktopMailbox, SettingsArriveOnceLatestFirst) {
  Mailbox m;
  m.post_title("one");
  m.post_title("two");
  m.post_full_screen(2);
  m.post_hide_pointer();
  m.post_icon({});
  std::vector<uint32_t> frame;
  int w, h;
  MailboxWork work = m.take(frame, w, h);
  EXPECT_EQ(work.title, "two");
  EXPECT_EQ(work.full_screen, 2);
  EXPECT_TRUE(work.hide_pointer);
  ASSERT_TRUE(work.icon.has_value());
  EXPECT_TRUE(work.icon->empty());  // the built-in icon
  EXPECT_FALSE(work.program_ended);
  work = m.take(frame, w, h);
  EXPECT_FALSE(work.title || work.full_screen || work.icon || work.hide_pointer);
  m.post_program_end();
  EXPECT_TRUE(m.take(frame, w, h).program_ended);
}

}  // namespace
}  // namespace kx::desktop
