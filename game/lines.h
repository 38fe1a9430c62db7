// Line numbers of the game's steps, as its error reports show them ("Line: %u (in main
// module)"). Keep them stable once given.
//
// Which numbers belong to which routine (free: not claimed yet):
//     1 -  29  window_setup and restart
//    30 -  49  intro
//    50 -  99  title screen                       (88-99 free)
//   100 - 157  difficulty and music menus         (110-119, 128-157 free)
//   158 - 259  loading
//   260 - 329  play loop                          (327-329 free)
//   330 - 379  firing, hits and power-ups         (349, 361, 367-379 free)
//   380 - 429  quit prompt, hidden codes and the quit prompt's restart path
//   430 - 499  game over and name entry
//   500 - 569  high-score file and screen, and its restart path
//   570 - 599  free
//   600 - 699  boss fight: set-up and loop
//   700 - 759  boss fight: hits, result screens and end
//   760 -      free
//
// Every number is claimed with KX_LINE (one step) or KX_LINES (a run of steps, every number
// listed); a number claimed twice does not compile.
#pragma once

namespace kx::line {

// Each claimed number specializes this template once; a second claim is a redefinition.
template <unsigned N>
struct Claimed;

#define KX_LINE_CLAIM(n) \
  template <>            \
  struct Claimed<n> {};
#define KX_LINE(name, n) \
  inline constexpr unsigned name = n; \
  KX_LINE_CLAIM(n)

// A run of up to 14 steps: `name` is the first number, every number of the run is claimed.
#define KX_LINE_EACH_1(a) KX_LINE_CLAIM(a)
#define KX_LINE_EACH_2(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_1(__VA_ARGS__)
#define KX_LINE_EACH_3(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_2(__VA_ARGS__)
#define KX_LINE_EACH_4(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_3(__VA_ARGS__)
#define KX_LINE_EACH_5(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_4(__VA_ARGS__)
#define KX_LINE_EACH_6(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_5(__VA_ARGS__)
#define KX_LINE_EACH_7(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_6(__VA_ARGS__)
#define KX_LINE_EACH_8(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_7(__VA_ARGS__)
#define KX_LINE_EACH_9(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_8(__VA_ARGS__)
#define KX_LINE_EACH_10(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_9(__VA_ARGS__)
#define KX_LINE_EACH_11(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_10(__VA_ARGS__)
#define KX_LINE_EACH_12(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_11(__VA_ARGS__)
#define KX_LINE_EACH_13(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_12(__VA_ARGS__)
#define KX_LINE_EACH_14(a, ...) KX_LINE_CLAIM(a) KX_LINE_EACH_13(__VA_ARGS__)
#define KX_LINE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, NAME, ...) NAME
#define KX_LINES(name, first, ...)                                                              \
  inline constexpr unsigned name = first;                                                       \
  KX_LINE_PICK(first, ##__VA_ARGS__, KX_LINE_EACH_14, KX_LINE_EACH_13, KX_LINE_EACH_12,         \
               KX_LINE_EACH_11, KX_LINE_EACH_10, KX_LINE_EACH_9, KX_LINE_EACH_8, KX_LINE_EACH_7, \
               KX_LINE_EACH_6, KX_LINE_EACH_5, KX_LINE_EACH_4, KX_LINE_EACH_3, KX_LINE_EACH_2,   \
               KX_LINE_EACH_1)                                                                  \
  (first, ##__VA_ARGS__)


// window_setup
KX_LINE(window_icon, 3)
KX_LINE(window_title, 4)
KX_LINE(full_screen, 5)

// restart
KX_LINE(seed, 8)
KX_LINE(enter_data, 9)
KX_LINE(new_screen, 10)
KX_LINE(load_icon, 11)
KX_LINE(set_icon, 12)
KX_LINE(hide_pointer, 13)
KX_LINE(free_icon, 14)
KX_LINE(first_frame, 15)
KX_LINE(print_mode, 16)
KX_LINE(cursor, 17)
KX_LINE(second_frame, 18)
KX_LINE(leave_data, 19)
KX_LINE(enter_save, 20)
KX_LINE(open_config, 21)
KX_LINE(config_at_end, 22)
KX_LINE(read_config, 23)
KX_LINE(close_config, 24)
KX_LINE(leave_save, 25)
KX_LINE(back_to_data, 26)
KX_LINE(choose_screen, 27)

// intro: the notice phase
KX_LINE(notice_count_start, 30)
KX_LINE(notice_pace, 31)
KX_LINE(notice_limit, 32)
KX_LINE(notice_key, 33)
KX_LINE(notice_key_test, 34)
KX_LINE(notice_esc_test, 35)
KX_LINE(notice_prompt_flag, 36)
KX_LINE(notice_after_prompt, 37)
KX_LINE(notice_cursor, 38)
KX_LINE(notice_colour, 39)
KX_LINE(notice_print, 40)
KX_LINE(notice_frame, 41)
KX_LINE(notice_count, 42)
// intro: the scroll-up
KX_LINE(scroll_start, 44)
KX_LINE(scroll_limit, 45)
KX_LINE(scroll_print, 46)
KX_LINE(scroll_pace, 47)
KX_LINE(scroll_clear, 48)
KX_LINE(scroll_move, 49)

// title screen: set-up
KX_LINE(title_clear_keys, 50)
KX_LINE(title_prompt_flag, 51)
KX_LINE(title_clear, 52)
KX_LINE(star_shade, 53)
KX_LINE(star_x, 54)
KX_LINE(star_y, 55)
KX_LINE(star_pixel, 56)
KX_LINE(title_sprite_init, 57)
KX_LINE(title_first_frame, 58)
KX_LINE(title_background_copy, 59)
KX_LINE(title_logo, 60)
KX_LINE(title_clean_page, 61)
KX_LINE(title_place_background, 62)
KX_LINE(title_place_logo, 63)
KX_LINE(title_background_x, 64)
// title screen: music and loop
KX_LINE(title_music_open, 66)
KX_LINE(title_music_volume, 67)
KX_LINE(title_music_play, 68)
KX_LINE(title_music_loop, 69)
KX_LINE(title_loop_clear_keys, 70)
KX_LINE(title_limit, 71)
KX_LINE(title_scroll, 72)
KX_LINE(title_draw_left, 73)
KX_LINE(title_draw_right, 74)
KX_LINE(title_draw_logo, 75)
KX_LINE(title_text_page, 76)
KX_LINE(title_text, 77)
KX_LINE(title_key, 78)
KX_LINE(title_pace, 79)
KX_LINE(title_esc_test, 80)
KX_LINE(title_music_pause, 81)
KX_LINE(title_music_resume, 82)
KX_LINE(title_after_prompt, 83)
KX_LINE(title_enter_test, 84)
KX_LINE(title_music_stop, 85)
KX_LINE(title_music_close, 86)
KX_LINE(title_menu_page, 87)

// difficulty menu
KX_LINE(difficulty_clear, 100)
KX_LINES(difficulty_lines, 101, 102, 103, 104)  // one per line
KX_LINE(difficulty_frame, 105)
KX_LINE(difficulty_key, 106)
KX_LINE(difficulty_choice, 107)
KX_LINE(difficulty_back, 108)
KX_LINE(difficulty_clear_keys, 109)

// music menu
KX_LINE(music_clear, 120)
KX_LINES(music_lines, 121, 122, 123, 124)  // one per line
KX_LINE(music_frame, 125)
KX_LINE(music_key, 126)
KX_LINE(music_choice, 127)

// loading
KX_LINE(loading_clear, 158)
KX_LINE(loading_colour, 159)
KX_LINE(loading_page, 160)
KX_LINE(loading_banner, 161)
KX_LINE(loading_frame, 162)
KX_LINE(loading_banner_y, 163)
KX_LINE(loading_music_test, 164)
KX_LINE(loading_music_alternative, 165)
KX_LINE(loading_music_chosen, 167)
KX_LINES(loading_effects, 169, 170, 171, 172)  // one per sound
KX_LINE(loading_damage, 173)
KX_LINES(loading_pictures, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185)  // slots 2 to 13
KX_LINES(loading_places, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195)  // slots 2, 4 to 12
KX_LINES(loading_scales, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206)  // slots 2 to 12
KX_LINE(loading_shot_index, 207)
KX_LINE(loading_spawn_index, 221)
KX_LINE(loading_fire_delay, 223)
KX_LINE(loading_score, 224)
KX_LINE(loading_last_boss, 225)
KX_LINE(asteroid_reset_x, 227)
KX_LINE(asteroid_reset_y, 228)
KX_LINE(asteroid_reset_sprite, 229)
KX_LINE(shot_reset_x, 234)
KX_LINE(shot_reset_y, 235)
KX_LINE(loading_health, 241)
KX_LINE(loading_scroll_page, 243)
KX_LINE(loading_scroll_limit, 245)
KX_LINE(loading_scroll_print, 246)
KX_LINE(loading_scroll_frame, 247)
KX_LINE(loading_scroll_pace, 248)
KX_LINE(loading_scroll_count, 249)
KX_LINE(loading_scroll_clear, 250)
KX_LINE(loading_scroll_move, 251)
KX_LINE(loading_music_volume, 253)
KX_LINE(loading_music_play, 254)
KX_LINE(loading_music_loop, 255)
KX_LINE(loading_clear_keys, 256)

// the play loop
KX_LINE(play_limit, 260)
KX_LINE(play_scroll, 261)
KX_LINE(play_stamp_left, 262)
KX_LINE(play_stamp_right, 263)
// the status line: page, print mode, font 8, then cursor, label and number for the health,
// the boss health (boss fight only) and the score; font 16, page back
KX_LINES(play_status, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277)
KX_LINE(over_test, 278)
KX_LINE(over_clear_clean, 279)
KX_LINE(over_shown_page, 280)
KX_LINE(over_clear_shown, 281)
KX_LINE(over_clean_page, 282)
KX_LINE(over_frame, 283)  // the stamps and the status line again use their own lines above
KX_LINE(arrows_reset, 284)
KX_LINES(arrows_test, 285, 286, 287, 288)  // up, down, right, left
KX_LINES(ship_move, 289, 290, 291, 292)    // up, down, right, left
KX_LINE(sweep_request_test, 293)
KX_LINE(sweep_restart_free, 294)
KX_LINE(sweep_load, 295)
KX_LINE(sweep_place, 296)
KX_LINE(sweep_start, 297)
KX_LINE(sweep_test, 298)
KX_LINE(sweep_move, 299)
KX_LINE(sweep_remove, 300)
KX_LINE(sweep_roll, 301)
KX_LINE(sweep_end_test, 302)
KX_LINE(sweep_free, 303)
KX_LINE(play_clear_keys, 304)
KX_LINE(spawn_roll, 305)
KX_LINE(spawn_x, 306)
KX_LINE(spawn_y, 307)
KX_LINE(spawn_speed, 308)
KX_LINE(spawn_drift, 309)
KX_LINE(spawn_next, 310)
KX_LINE(powerup_roll, 311)
KX_LINE(powerup_place, 312)
KX_LINE(spawn_decay, 313)
KX_LINE(esc_test, 314)
KX_LINE(esc_music_pause, 315)
KX_LINE(esc_prompt_flag, 316)
KX_LINE(esc_music_play, 317)
KX_LINE(esc_music_loop, 318)
KX_LINE(health_test, 319)
KX_LINE(draw_asteroid, 320)
KX_LINE(move_asteroid, 321)
KX_LINE(draw_ship, 322)
KX_LINE(draw_powerups, 323)
KX_LINE(draw_sweep, 324)
KX_LINE(play_frame, 325)
KX_LINE(play_count, 326)

// firing, hits and power-ups
KX_LINES(fire_delay_steps, 330, 331)  // above 99, above 999
KX_LINE(laser_test, 332)
KX_LINE(laser_kind, 333)
KX_LINE(laser_sound, 334)
KX_LINE(laser_latch, 335)
KX_LINE(laser_side, 336)
KX_LINE(laser_y, 337)
KX_LINE(laser_x, 338)
KX_LINE(laser_next, 339)
KX_LINE(space_release, 340)
KX_LINE(rocket_test, 341)
KX_LINE(rocket_kind, 342)
KX_LINE(rocket_sound, 343)
KX_LINE(rocket_latch, 344)
KX_LINE(rocket_place, 345)
KX_LINE(rocket_next, 346)
KX_LINE(r_release, 347)
KX_LINE(cooldown, 348)
KX_LINE(shot_hit_sound, 350)
KX_LINE(shot_hit_spent, 351)
KX_LINE(shot_hit_free, 352)
KX_LINE(shot_hit_score, 353)
KX_LINE(crash_sound, 354)
KX_LINE(crash_health, 355)
KX_LINE(crash_damage_grow, 356)
KX_LINE(crash_damage_cap, 357)
KX_LINE(crash_free, 358)
KX_LINE(shot_move, 359)
KX_LINE(shot_stamp, 360)
KX_LINE(pickup_test, 362)
KX_LINE(pickup_sound, 363)
KX_LINE(pickup_effect, 364)
KX_LINE(pickup_park, 365)
KX_LINE(powerup_drift, 366)

// the quit prompt
KX_LINE(prompt_repaint_page, 380)
KX_LINE(prompt_repaint_clear, 381)
KX_LINE(prompt_repaint_left, 382)
KX_LINE(prompt_repaint_right, 383)
KX_LINE(prompt_page, 384)
KX_LINE(prompt_auto_display, 385)
KX_LINE(prompt_cursor, 386)
KX_LINE(prompt_clear_keys, 387)
KX_LINE(prompt_print_mode, 388)
KX_LINE(prompt_colour, 389)
KX_LINE(prompt_text, 390)
KX_LINE(prompt_input, 391)
KX_LINE(prompt_page_back, 392)
KX_LINE(code_test, 393)
KX_LINE(code_page, 394)
KX_LINE(code_cursor, 395)
KX_LINE(code_print_mode, 396)
KX_LINE(code_colour, 397)
KX_LINE(code_text, 398)
KX_LINE(code_input, 399)
KX_LINE(code_page_back, 400)
KX_LINE(code_sweep, 401)
KX_LINE(code_music_test, 402)
KX_LINE(code_music_paused, 403)
KX_LINE(code_music_stop, 404)
KX_LINE(code_music_close, 405)
KX_LINE(code_music_open, 406)
KX_LINES(code_music_start, 407, 408, 409)  // volume, play, loop
KX_LINE(code_laser_test, 410)
KX_LINE(code_laser_free, 411)
KX_LINE(code_laser_load, 412)
KX_LINE(code_boss, 413)
KX_LINE(prompt_frame, 414)
KX_LINE(prompt_answer_test, 415)
KX_LINE(prompt_restart_test, 416)
KX_LINE(prompt_end, 417)

// the restart path of the quit prompt
KX_LINE(quit_clear, 420)
KX_LINE(quit_skip_flag, 421)
KX_LINE(quit_to_root, 422)

// game over
KX_LINES(over_music, 430, 431)  // stop, close
KX_LINE(over_sound_open, 432)
KX_LINES(over_page, 433, 434, 435)  // drawing page, print mode, colour
KX_LINES(over_banner, 436, 437)  // "GAME OVER", frame
KX_LINES(over_sound, 438, 439, 440)  // play, pause, close
KX_LINES(over_press_key, 441, 442)  // "Press any key...", frame
KX_LINES(over_wait, 443, 444)  // clear keys, wait
KX_LINES(over_bonus, 445, 446)  // medium, hard
KX_LINE(over_place_test, 447)
// the name entry
KX_LINE(name_clear, 450)
KX_LINES(name_banner, 451, 452)  // "GAME OVER", frame
KX_LINE(name_cursor, 453)
KX_LINE(name_clear_keys, 454)
KX_LINE(name_prompt, 455)
KX_LINE(name_input, 456)

// the high-score file: each reading is the change into "SAVE", then open, end test, record, close
KX_LINES(place_reading, 500, 501, 502, 503, 504, 505)
KX_LINE(place_rule, 506)
KX_LINES(place_back, 507, 508)  // "..", "DATA"
KX_LINES(insert_reading, 510, 511, 512, 513, 514, 515)
KX_LINE(insert_shift, 516)
KX_LINES(insert_write, 517, 518, 519)  // open, record, close
KX_LINES(insert_back, 520, 521)  // "..", "DATA"
// the high-score screen
KX_LINES(scores_reading, 530, 531, 532, 533, 534, 535)
KX_LINE(scores_page_clear, 536)
KX_LINES(scores_heading, 537, 538, 539)  // colour, cursor, text
// each place: colour, cursor, empty test, cut, bonus, then name, ": ", score and label
KX_LINES(scores_place, 540, 541, 542, 543, 544, 545, 546, 547, 548)
KX_LINE(scores_frame, 550)
KX_LINES(scores_wait, 551, 552)  // clear keys, wait

// the restart path of the high-score screen
KX_LINE(scores_to_root, 560)
KX_LINE(scores_pages, 561)
KX_LINE(scores_clear, 562)
KX_LINE(scores_skip_flag, 563)

// the boss fight: set-up
KX_LINE(boss_stop_game_music, 600)
KX_LINES(boss_pictures, 601, 602, 603, 604)  // load and place the boss, then its shot
KX_LINES(boss_banner, 605, 606, 607, 608, 609, 610, 611)  // page, clear, mode, colour, text, frame, page back
KX_LINE(boss_shot_reset_x, 612)
KX_LINE(boss_shot_reset_y, 613)
KX_LINE(boss_still_y, 614)
KX_LINE(boss_still_x, 615)
// open the track, the intro sound, the pause, play, loop, boss health, saved health, the ship
KX_LINES(boss_intro, 616, 617, 618, 619, 620, 621, 622, 623)
// the boss fight: loop (the steps it shares with play report play's lines)
KX_LINE(boss_limit, 625)
// the status line with the boss line; the result screens' status line uses them too
KX_LINES(boss_status_line, 626, 627, 628, 629, 630, 631, 632, 633, 634, 635, 636, 637)
KX_LINES(boss_status_line_end, 638, 639)
KX_LINE(boss_clear_keys, 640)
KX_LINE(boss_fire_test, 641)
KX_LINES(boss_fire, 642, 643, 644, 645, 646)  // x, y, speed, drift, next slot
KX_LINES(boss_steering, 647, 648, 649)  // re-draw, down, up
KX_LINE(boss_frame_test, 650)
KX_LINE(boss_shot_draw, 651)
KX_LINE(boss_shot_move, 652)
KX_LINE(boss_draw_ship, 653)
KX_LINES(boss_draw_powerups, 654, 655, 656, 657, 658, 659)  // slots 7 to 12
KX_LINE(boss_draw_boss, 660)
KX_LINE(boss_present, 661)
KX_LINE(boss_count, 662)
// play's boss check and what follows the fight's return
KX_LINE(boss_check, 690)
KX_LINE(boss_request_reset, 691)
KX_LINE(boss_check_clear_keys, 692)
KX_LINE(boss_last_score, 693)

// the boss fight: hits, result screens and end
KX_LINE(boss_hit_boxes, 700)
KX_LINE(boss_hit_test, 701)
KX_LINES(boss_hit, 702, 703, 704, 705)  // sound, spent, damage, rocket damage
KX_LINE(boss_ship_test, 706)
KX_LINES(boss_ship_hit, 707, 708, 709, 710, 711)  // sound, health, damage grows, cap, boss shot freed
KX_LINE(boss_esc_test, 712)
KX_LINES(boss_esc, 713, 714, 715, 716)  // pause, prompt flag, play, loop
KX_LINE(boss_win_test, 717)
KX_LINE(boss_lose_test, 718)
KX_LINES(boss_result, 719, 720, 721, 722, 723, 724)  // stop, close the track, page, clear, two stamps
// page, frame, mode, colour, banner, frame, open, play, pause, close, "Press any key...",
// frame; then the key wait
KX_LINES(boss_result_banner, 725, 726, 727, 728, 729, 730, 731, 732, 733, 734, 735, 736)
KX_LINE(boss_result_key, 737)
// bonus, game track, boss shots x and y, ship, free the boss and its shot, move_y, move_x,
// health, keys
KX_LINES(boss_end, 740, 741, 742, 743, 744, 745, 746, 747, 748, 749, 750)

#undef KX_LINES
#undef KX_LINE_EACH_1
#undef KX_LINE_EACH_2
#undef KX_LINE_EACH_3
#undef KX_LINE_EACH_4
#undef KX_LINE_EACH_5
#undef KX_LINE_EACH_6
#undef KX_LINE_EACH_7
#undef KX_LINE_EACH_8
#undef KX_LINE_EACH_9
#undef KX_LINE_EACH_10
#undef KX_LINE_EACH_11
#undef KX_LINE_EACH_12
#undef KX_LINE_EACH_13
#undef KX_LINE_EACH_14
#undef KX_LINE_PICK
#undef KX_LINE
#undef KX_LINE_CLAIM

}  // namespace kx::line
