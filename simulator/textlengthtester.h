#pragma once

#include <functional>

#include "basics/basics.h"
#include "simulator/tlt.h"

class BasicsPath;
class QWidget;

namespace TLT {

// Gathers the text-length records of every screen of the device and sorts
// the translatable paths of the basics tree into those that some record
// draws (covered) and those that none draws although they have a text
// (uncovered).
class TextLengthTester
{
public:
    // Collects the records and sorts the paths in the language active now.
    // Needs global::io with its store.
    TextLengthTester();

    // Builds every screen once under a hidden parent, takes its records and
    // destroys it again. The active language is the same afterwards, and so
    // is the running device: what the screens send out while they are built
    // and destroyed (commands, tones, event-log entries) is held back and
    // the knob focus is kept. `between`, when given, runs after each screen,
    // with the device's outputs flowing again (the window lets the model
    // step there).
    static Tests collectTests(const std::function<void()>& between = {});

    // The first record with a text keyed `path`; an empty record (no texts,
    // size (-1, -1)) when there is none.
    Test findTest(const BasicsPath& path) const;

    // Writes the lists to the log; the second part names the records whose
    // texts do not fit their field.
    void debug() const;

    // The shared parent of the screens built by collectTests(); made on
    // first use, kept for the whole run.
    static QWidget* hiddenParent();

    Tests tests;
    Basics::BasicsPathList translatables;
    Basics::BasicsPathList coveredPaths;
    Basics::BasicsPathList uncoveredPaths;
};

} // namespace TLT
