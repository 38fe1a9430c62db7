// Screen, pages, images and text.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace kx {

// --- screen and pages ------------------------------------------------------------------
ImageHandle new_image(int32_t width, int32_t height, int32_t depth);
void set_screen(ImageHandle screen_image);
void set_screen(PageNumber drawing_page, PageNumber shown_page);
void copy_page(PageNumber source, PageNumber destination);
void clear_screen();
void display_frame();
void auto_display_on();
void set_full_screen(int32_t mode);
void set_window_title(const Text& title);
void set_window_icon();
void set_window_icon(ImageHandle image);
void hide_mouse_pointer();

// --- images ----------------------------------------------------------------------------
ImageHandle load_image(const Text& file_name);
ImageHandle copy_image(ImageHandle image);
void free_image(ImageHandle image);
// Releases every image but the one that is the screen now (its pages stay): the game's
// restart. Unlike free_image it also works while an error is pending.
void free_images_except_screen();
int32_t image_width(ImageHandle image);
int32_t image_height(ImageHandle image);
void put_image(double x1, double y1, double x2, double y2, ImageHandle source);
void set_pixel(float x, float y, Colour32 colour);
Colour32 make_rgb32(int32_t red, int32_t green, int32_t blue);

// --- text ------------------------------------------------------------------------------
void set_color(Colour32 colour);
void set_font(int32_t font);
void set_print_mode(int32_t mode);
void locate_cursor(int32_t row, int32_t column);
void print_string(const Text& text, bool new_line);
void fit_on_line(const Text& text);
void print_at(float x, float y, const Text& text);
void input_from_keyboard(Text& line);

}  // namespace kx
