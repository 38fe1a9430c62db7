// Temporary: weak placeholders so each area links before it is built. Removed once every area is in.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <cstdlib>
#include <cstdio>
#include "platform/platform.h"
#include "platform/backend.h"
namespace kx {
// Prints the operation's name on standard error and aborts, so a program that reaches an unbuilt
// operation stops at that call instead of running on with a made-up result; the do-while wrapper
// lets the macro stand as one statement after an unbraced if.
#define KX_TODO(n) do { std::fprintf(stderr, "not built yet: %s\n", n); std::abort(); } while (0)
// Each placeholder is weak: a normal definition with the same signature linked into the program
// takes its place, and the placeholder is used only while none exists. Functions with a result
// need no return statement, since std::abort never returns.
__attribute__((weak)) Text single_to_string(float x) { KX_TODO("single_to_string"); }
__attribute__((weak)) Text int16_to_string(int16_t n) { KX_TODO("int16_to_string"); }
__attribute__((weak)) Text string_ltrim(const Text& s) { KX_TODO("string_ltrim"); }
__attribute__((weak)) Text string_upper(const Text& s) { KX_TODO("string_upper"); }
__attribute__((weak)) Text string_lower(const Text& s) { KX_TODO("string_lower"); }
__attribute__((weak)) Text string_left(const Text& s, int32_t n) { KX_TODO("string_left"); }
__attribute__((weak)) Text char_to_string(int32_t code) { KX_TODO("char_to_string"); }
__attribute__((weak)) Text string_concat(const Text& a, const Text& b) { KX_TODO("string_concat"); }
// Comparisons answer in TruthValue rather than bool, so a real definition must keep that return
// type to replace these placeholders.
__attribute__((weak)) TruthValue string_equal(const Text& a, const Text& b) { KX_TODO("string_equal"); }
__attribute__((weak)) TruthValue string_not_equal(const Text& a, const Text& b) { KX_TODO("string_not_equal"); }
__attribute__((weak)) int32_t round_to_integer(float x) { KX_TODO("round_to_integer"); }
// The float and double overloads of round_to_integer are separate symbols, and each needs its own
// definition to be replaced.
__attribute__((weak)) int32_t round_to_integer(double x) { KX_TODO("round_to_integer"); }
__attribute__((weak)) int16_t round_to_int16(double x) { KX_TODO("round_to_int16"); }
__attribute__((weak)) int32_t check_array_index(int32_t index, int32_t count) { KX_TODO("check_array_index"); }
// timer_seconds answers in float seconds while delay_seconds and limit_frame_rate take double, and
// a replacement must keep exactly these types.
__attribute__((weak)) float timer_seconds() { KX_TODO("timer_seconds"); }
__attribute__((weak)) void delay_seconds(double seconds) { KX_TODO("delay_seconds"); }
__attribute__((weak)) void limit_frame_rate(double rate) { KX_TODO("limit_frame_rate"); }
__attribute__((weak)) float random_number() { KX_TODO("random_number"); }
__attribute__((weak)) void seed_random(double seed, int restart) { KX_TODO("seed_random"); }
__attribute__((weak)) void open_file(const Text& name, int32_t mode, FileNumber number) { KX_TODO("open_file"); }
__attribute__((weak)) void close_file(FileNumber number) { KX_TODO("close_file"); }
// The close_file overload with no file number is a separate symbol from the one taking a
// FileNumber and needs its own definition.
__attribute__((weak)) void close_file() { KX_TODO("close_file"); }
__attribute__((weak)) void file_print(FileNumber number, const Text& text, bool new_line) { KX_TODO("file_print"); }
__attribute__((weak)) Text file_input_string(FileNumber number) { KX_TODO("file_input_string"); }
__attribute__((weak)) float file_input_number(FileNumber number) { KX_TODO("file_input_number"); }
__attribute__((weak)) TruthValue file_at_end(FileNumber number) { KX_TODO("file_at_end"); }
__attribute__((weak)) void change_folder(const Text& path) { KX_TODO("change_folder"); }
__attribute__((weak)) void make_folder(const Text& path) { KX_TODO("make_folder"); }
__attribute__((weak)) void delete_files(const Text& pattern) { KX_TODO("delete_files"); }
__attribute__((weak)) TruthValue file_exists(const Text& path) { KX_TODO("file_exists"); }
__attribute__((weak)) TruthValue folder_exists(const Text& path) { KX_TODO("folder_exists"); }
__attribute__((weak)) Text current_folder() { KX_TODO("current_folder"); }
__attribute__((weak)) Text special_folder(const Text& kind) { KX_TODO("special_folder"); }
__attribute__((weak)) void run_hidden_command(const Text& command_line, int32_t flags) { KX_TODO("run_hidden_command"); }
// read_key answers with Text and key_down takes an int32_t code, so each replacement has to keep
// those types as declared here.
__attribute__((weak)) Text read_key() { KX_TODO("read_key"); }
__attribute__((weak)) TruthValue key_down(int32_t code) { KX_TODO("key_down"); }
__attribute__((weak)) int32_t read_port(int32_t port) { KX_TODO("read_port"); }
__attribute__((weak)) void clear_key_buffers() { KX_TODO("clear_key_buffers"); }
__attribute__((weak)) void wait_for_key() { KX_TODO("wait_for_key"); }
// Except load_image, the operations from new_image to make_rgb32 have definitions with the same
// signatures in platform/screen.cpp, so when that file is linked these placeholders give way to
// them.
__attribute__((weak)) ImageHandle new_image(int32_t width, int32_t height, int32_t depth) { KX_TODO("new_image"); }
__attribute__((weak)) void set_screen(ImageHandle screen_image) { KX_TODO("set_screen"); }
__attribute__((weak)) void set_screen(PageNumber drawing_page, PageNumber shown_page) { KX_TODO("set_screen"); }
__attribute__((weak)) void copy_page(PageNumber source, PageNumber destination) { KX_TODO("copy_page"); }
__attribute__((weak)) void clear_screen() { KX_TODO("clear_screen"); }
__attribute__((weak)) void display_frame() { KX_TODO("display_frame"); }
__attribute__((weak)) void auto_display_on() { KX_TODO("auto_display_on"); }
__attribute__((weak)) void set_full_screen(int32_t mode) { KX_TODO("set_full_screen"); }
__attribute__((weak)) void set_window_title(const Text& title) { KX_TODO("set_window_title"); }
__attribute__((weak)) void set_window_icon() { KX_TODO("set_window_icon"); }
__attribute__((weak)) void set_window_icon(ImageHandle image) { KX_TODO("set_window_icon"); }
__attribute__((weak)) void hide_mouse_pointer() { KX_TODO("hide_mouse_pointer"); }
__attribute__((weak)) ImageHandle load_image(const Text& file_name) { KX_TODO("load_image"); }
__attribute__((weak)) ImageHandle copy_image(ImageHandle image) { KX_TODO("copy_image"); }
__attribute__((weak)) void free_image(ImageHandle image) { KX_TODO("free_image"); }
__attribute__((weak)) int32_t image_width(ImageHandle image) { KX_TODO("image_width"); }
__attribute__((weak)) int32_t image_height(ImageHandle image) { KX_TODO("image_height"); }
// put_image takes its four corners as double and the source handle last; a definition with other
// parameter types would be a new overload and leave this placeholder in place.
__attribute__((weak)) void put_image(double x1, double y1, double x2, double y2, ImageHandle source) { KX_TODO("put_image"); }
__attribute__((weak)) void set_pixel(float x, float y, Colour32 colour) { KX_TODO("set_pixel"); }
__attribute__((weak)) Colour32 make_rgb32(int32_t red, int32_t green, int32_t blue) { KX_TODO("make_rgb32"); }
// The text operations from set_color to input_from_keyboard are declared in screen.h;
// input_from_keyboard takes its Text by non-const reference, and a replacement must keep that to
// match.
__attribute__((weak)) void set_color(Colour32 colour) { KX_TODO("set_color"); }
__attribute__((weak)) void set_font(int32_t font) { KX_TODO("set_font"); }
__attribute__((weak)) void set_print_mode(int32_t mode) { KX_TODO("set_print_mode"); }
__attribute__((weak)) void locate_cursor(int32_t row, int32_t column) { KX_TODO("locate_cursor"); }
__attribute__((weak)) void print_string(const Text& text, bool new_line) { KX_TODO("print_string"); }
__attribute__((weak)) void fit_on_line(const Text& text) { KX_TODO("fit_on_line"); }
__attribute__((weak)) void print_at(float x, float y, const Text& text) { KX_TODO("print_at"); }
__attribute__((weak)) void input_from_keyboard(Text& line) { KX_TODO("input_from_keyboard"); }
// Sounds are named by SoundHandle, from load_sound through close_sound.
__attribute__((weak)) SoundHandle load_sound(const Text& file_name) { KX_TODO("load_sound"); }
__attribute__((weak)) void play_sound(SoundHandle sound) { KX_TODO("play_sound"); }
__attribute__((weak)) void loop_sound(SoundHandle sound) { KX_TODO("loop_sound"); }
__attribute__((weak)) void pause_sound(SoundHandle sound) { KX_TODO("pause_sound"); }
__attribute__((weak)) void stop_sound(SoundHandle sound) { KX_TODO("stop_sound"); }
__attribute__((weak)) TruthValue sound_paused(SoundHandle sound) { KX_TODO("sound_paused"); }
__attribute__((weak)) double sound_length(SoundHandle sound) { KX_TODO("sound_length"); }
__attribute__((weak)) void set_sound_volume(SoundHandle sound, double volume) { KX_TODO("set_sound_volume"); }
__attribute__((weak)) void close_sound(SoundHandle sound) { KX_TODO("close_sound"); }
// The volume is a std::optional<double>; only a definition with that same parameter type replaces
// this placeholder.
__attribute__((weak)) void play_sound_file(const Text& file_name, std::optional<double> volume) { KX_TODO("play_sound_file"); }
// Only the signature matters here, so the KeyEvent parameter goes unnamed.
__attribute__((weak)) void feed_key_event(const KeyEvent&) { KX_TODO("feed_key_event"); }
// A weak constructor: making any ScanCodeQueue aborts until the real constructor is linked, and if
// one is built as a global the abort happens before main runs.
__attribute__((weak)) ScanCodeQueue::ScanCodeQueue() { KX_TODO("ScanCodeQueue"); }
}  // namespace kx
