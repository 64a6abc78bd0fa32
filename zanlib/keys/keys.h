// The function keys' texts: the key table, the key file KEYS.ZAN that keeps it between runs,
// and the key editor KEYS.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "zan/runtime.h"

namespace zan {

// Text n - 1 belongs to function key Fn. Each of KEYS and MIN owns one, filled afresh per call.
using KeyTable = std::array<std::string, kFunctionKeys>;

// KEYS.ZAN is at most a megabyte, as the page takes it in: a larger one is surely another file,
// and reading it whole would hold it all in memory. Within it a line of any length loads whole.
inline constexpr std::uint64_t kMostKeyFileBytes = 1 << 20;

// Reads the ten texts of KEYS.ZAN (file number 1) into the table, installing each with
// DEFINE_KEY before the next is read: when reading fails part-way, the keys before it are
// already in force. A KEYS.ZAN larger than kMostKeyFileBytes is refused before it is read.
void LOAD_KEYS(KeyTable& KEY_TEXT);

// Writes the ten texts to KEYS.ZAN (file number 1), each followed by CR LF and nothing else.
// The file is replaced whole or, when the write fails, left as it was.
void SAVE_KEYS(const KeyTable& KEY_TEXT);

// The key editor: lists the keys, lets the player give them new texts (at most 15 characters,
// in force at once) and writes KEYS.ZAN on leaving when any key was given a text.
void KEYS();

}  // namespace zan
