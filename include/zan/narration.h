// The narration: what the routines show, told in words as they show it, for a player who hears
// or feels the game rather than seeing its screen. A routine says each thing it draws that
// matters (a card shown, a total, a text, the question it asks) the moment it draws it; the
// console asks at each wait for a key what there is to say. Routines always say; the program
// decides whether anything is kept (set_narration): zanplay and adieu turn it on for --reader,
// the page for its live region.
//
// Texts are code page 437, as everywhere in the services; the words are plain letters, digits
// and punctuation, never a shade, a box or a frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zan/api.h"

namespace zan {

// What there is to say at one wait for a key. A transcript of a game is, for each wait with
// something to say, its lines and then its question, one line each, with a blank line between
// two waits.
struct Narration {
  // What changed on the screen since the last wait, in words, in the order it was drawn.
  std::vector<std::string> lines;
  // The question asked after the last of those lines, exactly as printed (a trailing blank
  // included); empty when nothing was said since the last wait, or when nothing was asked after
  // the last thing shown.
  std::string question;
  // Whether a line is being read (READ_LINE), and its text as typed so far (what it echoed).
  bool line = false;
  std::string typed;

  // Whether this wait has anything to say (lines or a question).
  bool says_something() const { return !lines.empty() || !question.empty(); }
};

// Whether the narration is kept. Off by default: what the routines say is dropped. A program
// turns it on (zanplay and adieu for --reader); no routine reads it.
ZAN_API void set_narration(bool on);
ZAN_API bool narration();
// A routine tells what it has just shown, as one line of words. It ends the question asked
// before it: the screen has moved on.
ZAN_API void narrate(std::string_view line);
// A routine tells the question it has just printed, exactly as printed: the question of the
// waits for a key that follow, until something else is shown.
ZAN_API void narrate_question(std::string_view question);
// For the console, at a wait for a key: the lines said since the last wait and the question
// asked after them (both empty when nothing was said or asked since), and the line being typed.
// Each line and each question is given once.
ZAN_API Narration take_narration();
// The question being asked now, exactly as printed, empty when none is (nothing asked yet, or
// something shown since); kept whether or not the narration is on, for a recording's markers.
ZAN_API std::string current_question();

}  // namespace zan
