// The loops the tables of cases share: a row for each recorded terminal description, a row for
// each locale (made with localedef where the machine lacks it). Each row is traced; a row that
// cannot be set up ends the test (a failure for a missing record, a skip where localedef cannot
// make the locale), as the loops written out in each test did.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/locales.h"
#include "support/recorded_terminals.h"

namespace zan::test {

// `check(row, description)` for each row of `rows`, whose `terminal` names a recorded type.
template <class Rows, class Check>
void each_recorded_terminal(const Rows& rows, Check&& check) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.terminal);
    const auto terminal = recorded_terminal(row.terminal);
    ASSERT_TRUE(terminal);
    check(row, *terminal);
  }
}

// `check(row, name)` for each row of `rows`, with LOCPATH at the tests' own locales: `name` is
// the row's `charmap` itself when its `source` is empty (a locale every machine has, or none at
// all), else the locale made from `source` and `charmap`.
template <class Rows, class Check>
void each_locale(const Rows& rows, Check&& check) {
  const auto& dir = locale_dir();
  const LocalePath path(dir.path());
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.source) + " " + row.charmap);
    std::string name = row.charmap;
    if (*row.source != '\0') {
      name = dir.make(row.source, row.charmap);
      if (name.empty())
        GTEST_SKIP() << "localedef cannot make " << row.source << "." << row.charmap;
    }
    check(row, name);
  }
}

}  // namespace zan::test
