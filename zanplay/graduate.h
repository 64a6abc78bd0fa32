// Graduating from zanplay: the passport file that adieu reads, and the hand-over to the adieu
// that lies beside zanplay.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zanplay {

// The adieu program in zanplay's own directory, or nothing when there is none to run.
std::optional<std::string> adieu_beside();

// When the current directory has no MARK.ZAN, writes one holding a random passport number of 6
// digits (record 1, nothing after it) and returns the number. Anything already named MARK.ZAN,
// even a broken link, is left as it is (nothing). The file appears whole or not at all. Throws
// zan::RuntimeError.
std::optional<std::string> write_passport();

// Runs `adieu` in the same directory and on the terminal zanplay has given
// back, and waits for it to end, so that zanplay can still speak afterwards. Meanwhile Ctrl-C
// and Ctrl-\ are adieu's alone, and a SIGTERM or SIGHUP sent to zanplay is passed on to it.
// Returns adieu's wait status (as waitpid gives it). Throws zan::RuntimeError when it cannot start,
// zan::CannotRun ("cannot wait for adieu: REASON", status 1) when its end cannot be waited for.
// `args` are adieu's arguments (a recording's descriptor among them, which adieu inherits).
int run_adieu(const std::string& adieu, const std::vector<std::string>& args = {});

// How zanplay ends after adieu ended as `wait_status` says: by the same signal, raised here, or
// with the exit status returned, for the program's guard to return from main.
int end_as(int wait_status);

}  // namespace zanplay
