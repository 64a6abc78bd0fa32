// What the Banker says at the card table's stops, as the message row (row 23) shows it.
#pragma once

#include <string>

namespace zan::test {

inline const std::string kStakePrompt = "'How much do you wish to bet?'";
inline const std::string kCardPrompt = "'Another card, Yes or No?'";
inline const std::string kAgainPrompt = "'Do you want to play again, yes?'";
inline const std::string kThanks = "'Thank you for playing,' says the Banker.";
inline const std::string kWaddles = "The Banker takes his cards and waddles out.";
inline const std::string kBroke = "'O dear...you're broke.'";

}  // namespace zan::test
