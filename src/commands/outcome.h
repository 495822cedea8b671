#pragma once

// How a command ended. The dialogs have told the user everything already; the window ignores the
// outcome and the command line turns it into its exit code.
enum class Outcome {
    Done,      // everything asked for went through
    Cancelled, // the user declined or chose nothing; nothing was changed
    Failed,    // something failed and was reported (some of the work may have gone through)
};

// The command line's exit code: 0 for Done, 1 for anything the user has to look at.
inline int exitCodeOf(Outcome outcome)
{
    return outcome == Outcome::Done ? 0 : 1;
}
