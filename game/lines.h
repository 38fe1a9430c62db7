// Line numbers of the game's steps, as its error reports show them ("Line: %u (in main
// module)"). Keep them stable once given. The loading screen uses 158 to 256.
#pragma once

namespace kx::line {

// window_setup
inline constexpr unsigned window_icon = 3;
inline constexpr unsigned window_title = 4;
inline constexpr unsigned full_screen = 5;

// restart
inline constexpr unsigned seed = 8;
inline constexpr unsigned enter_data = 9;
inline constexpr unsigned new_screen = 10;
inline constexpr unsigned load_icon = 11;
inline constexpr unsigned set_icon = 12;
inline constexpr unsigned hide_pointer = 13;
inline constexpr unsigned free_icon = 14;
inline constexpr unsigned first_frame = 15;
inline constexpr unsigned print_mode = 16;
inline constexpr unsigned cursor = 17;
inline constexpr unsigned second_frame = 18;
inline constexpr unsigned leave_data = 19;
inline constexpr unsigned enter_save = 20;
inline constexpr unsigned open_config = 21;
inline constexpr unsigned config_at_end = 22;
inline constexpr unsigned read_config = 23;
inline constexpr unsigned close_config = 24;
inline constexpr unsigned leave_save = 25;
inline constexpr unsigned back_to_data = 26;
inline constexpr unsigned choose_screen = 27;

// intro: the notice phase
inline constexpr unsigned notice_count_start = 30;
inline constexpr unsigned notice_pace = 31;
inline constexpr unsigned notice_limit = 32;
inline constexpr unsigned notice_key = 33;
inline constexpr unsigned notice_key_test = 34;
inline constexpr unsigned notice_esc_test = 35;
inline constexpr unsigned notice_prompt_flag = 36;
inline constexpr unsigned notice_after_prompt = 37;
inline constexpr unsigned notice_cursor = 38;
inline constexpr unsigned notice_colour = 39;
inline constexpr unsigned notice_print = 40;
inline constexpr unsigned notice_frame = 41;
inline constexpr unsigned notice_count = 42;
// intro: the scroll-up
inline constexpr unsigned scroll_start = 44;
inline constexpr unsigned scroll_limit = 45;
inline constexpr unsigned scroll_print = 46;
inline constexpr unsigned scroll_pace = 47;
inline constexpr unsigned scroll_clear = 48;
inline constexpr unsigned scroll_move = 49;

// title screen: set-up
inline constexpr unsigned title_clear_keys = 50;
inline constexpr unsigned title_prompt_flag = 51;
inline constexpr unsigned title_clear = 52;
inline constexpr unsigned star_shade = 53;
inline constexpr unsigned star_x = 54;
inline constexpr unsigned star_y = 55;
inline constexpr unsigned star_pixel = 56;
inline constexpr unsigned title_sprite_init = 57;
inline constexpr unsigned title_first_frame = 58;
inline constexpr unsigned title_background_copy = 59;
inline constexpr unsigned title_logo = 60;
inline constexpr unsigned title_clean_page = 61;
inline constexpr unsigned title_place_background = 62;
inline constexpr unsigned title_place_logo = 63;
inline constexpr unsigned title_background_x = 64;
// title screen: music and loop
inline constexpr unsigned title_music_open = 66;
inline constexpr unsigned title_music_volume = 67;
inline constexpr unsigned title_music_play = 68;
inline constexpr unsigned title_music_loop = 69;
inline constexpr unsigned title_loop_clear_keys = 70;
inline constexpr unsigned title_limit = 71;
inline constexpr unsigned title_scroll = 72;
inline constexpr unsigned title_draw_left = 73;
inline constexpr unsigned title_draw_right = 74;
inline constexpr unsigned title_draw_logo = 75;
inline constexpr unsigned title_text_page = 76;
inline constexpr unsigned title_text = 77;
inline constexpr unsigned title_key = 78;
inline constexpr unsigned title_pace = 79;
inline constexpr unsigned title_esc_test = 80;
inline constexpr unsigned title_music_pause = 81;
inline constexpr unsigned title_music_resume = 82;
inline constexpr unsigned title_after_prompt = 83;
inline constexpr unsigned title_enter_test = 84;
inline constexpr unsigned title_music_stop = 85;
inline constexpr unsigned title_music_close = 86;
inline constexpr unsigned title_menu_page = 87;

// difficulty menu
inline constexpr unsigned difficulty_clear = 100;
inline constexpr unsigned difficulty_lines = 101;  // 101 to 104, one per line
inline constexpr unsigned difficulty_frame = 105;
inline constexpr unsigned difficulty_key = 106;
inline constexpr unsigned difficulty_choice = 107;
inline constexpr unsigned difficulty_back = 108;
inline constexpr unsigned difficulty_clear_keys = 109;

// music menu
inline constexpr unsigned music_clear = 120;
inline constexpr unsigned music_lines = 121;  // 121 to 124, one per line
inline constexpr unsigned music_frame = 125;
inline constexpr unsigned music_key = 126;
inline constexpr unsigned music_choice = 127;

// loading
inline constexpr unsigned loading_clear = 158;
inline constexpr unsigned loading_colour = 159;
inline constexpr unsigned loading_page = 160;
inline constexpr unsigned loading_banner = 161;
inline constexpr unsigned loading_frame = 162;
inline constexpr unsigned loading_banner_y = 163;
inline constexpr unsigned loading_music_test = 164;
inline constexpr unsigned loading_music_alternative = 165;
inline constexpr unsigned loading_music_chosen = 167;
inline constexpr unsigned loading_effects = 169;     // 169 to 172, one per sound
inline constexpr unsigned loading_damage = 173;
inline constexpr unsigned loading_pictures = 174;    // 174 to 185: slots 2 to 13
inline constexpr unsigned loading_places = 186;      // 186 to 195: slots 2, 4 to 12
inline constexpr unsigned loading_scales = 196;      // 196 to 206: slots 2 to 12
inline constexpr unsigned loading_shot_index = 207;
inline constexpr unsigned loading_spawn_index = 221;
inline constexpr unsigned loading_fire_delay = 223;
inline constexpr unsigned loading_score = 224;
inline constexpr unsigned loading_last_boss = 225;
inline constexpr unsigned asteroid_reset_x = 227;
inline constexpr unsigned asteroid_reset_y = 228;
inline constexpr unsigned asteroid_reset_sprite = 229;
inline constexpr unsigned shot_reset_x = 234;
inline constexpr unsigned shot_reset_y = 235;
inline constexpr unsigned loading_health = 241;
inline constexpr unsigned loading_scroll_page = 243;
inline constexpr unsigned loading_scroll_limit = 245;
inline constexpr unsigned loading_scroll_print = 246;
inline constexpr unsigned loading_scroll_frame = 247;
inline constexpr unsigned loading_scroll_pace = 248;
inline constexpr unsigned loading_scroll_count = 249;
inline constexpr unsigned loading_scroll_clear = 250;
inline constexpr unsigned loading_scroll_move = 251;
inline constexpr unsigned loading_music_volume = 253;
inline constexpr unsigned loading_music_play = 254;
inline constexpr unsigned loading_music_loop = 255;
inline constexpr unsigned loading_clear_keys = 256;

// the play loop's place, until the play loop is built
inline constexpr unsigned play_standin_frame = 260;
inline constexpr unsigned play_standin_wait = 261;

// the quit prompt
inline constexpr unsigned prompt_repaint_page = 380;
inline constexpr unsigned prompt_repaint_clear = 381;
inline constexpr unsigned prompt_repaint_left = 382;
inline constexpr unsigned prompt_repaint_right = 383;
inline constexpr unsigned prompt_page = 384;
inline constexpr unsigned prompt_auto_display = 385;
inline constexpr unsigned prompt_cursor = 386;
inline constexpr unsigned prompt_clear_keys = 387;
inline constexpr unsigned prompt_print_mode = 388;
inline constexpr unsigned prompt_colour = 389;
inline constexpr unsigned prompt_text = 390;
inline constexpr unsigned prompt_input = 391;
inline constexpr unsigned prompt_page_back = 392;
inline constexpr unsigned code_test = 393;
inline constexpr unsigned code_page = 394;
inline constexpr unsigned code_cursor = 395;
inline constexpr unsigned code_print_mode = 396;
inline constexpr unsigned code_colour = 397;
inline constexpr unsigned code_text = 398;
inline constexpr unsigned code_input = 399;
inline constexpr unsigned code_page_back = 400;
inline constexpr unsigned code_sweep = 401;
inline constexpr unsigned code_music_test = 402;
inline constexpr unsigned code_music_paused = 403;
inline constexpr unsigned code_music_stop = 404;
inline constexpr unsigned code_music_close = 405;
inline constexpr unsigned code_music_open = 406;
inline constexpr unsigned code_music_start = 407;  // 407 to 409: volume, play, loop
inline constexpr unsigned code_laser_test = 410;
inline constexpr unsigned code_laser_free = 411;
inline constexpr unsigned code_laser_load = 412;
inline constexpr unsigned code_boss = 413;
inline constexpr unsigned prompt_frame = 414;
inline constexpr unsigned prompt_answer_test = 415;
inline constexpr unsigned prompt_restart_test = 416;
inline constexpr unsigned prompt_end = 417;

// the restart path of the quit prompt
inline constexpr unsigned quit_clear = 420;
inline constexpr unsigned quit_skip_flag = 421;
inline constexpr unsigned quit_to_root = 422;

// the restart path of the high-score screen
inline constexpr unsigned scores_to_root = 560;
inline constexpr unsigned scores_pages = 561;
inline constexpr unsigned scores_clear = 562;
inline constexpr unsigned scores_skip_flag = 563;

}  // namespace kx::line
