#pragma once

#include <QString>
#include <QStringList>

// Every test program starts in a private environment of its own, made
// before main(): the data directory (BREVANTO_DATA_DIR), HOME and the XDG
// directories that Qt derives its paths from point into a new temporary
// directory (mode 0700) that is removed when the program ends. So a test
// started by CTest or by hand from any directory never reaches the user's
// data, settings or Qt's own files. Processes a test starts inherit it.
// A program that was killed cannot remove its directory: the next test
// program to start removes it.
namespace TestEnvironment {

// The private directory of this test program.
QString root();

// Removes the private directories in `tempDir` whose programs no longer
// run (see above); returns their paths.
QStringList removeStaleRoots(const QString& tempDir);

// Where tests write their pictures: BREVANTO_SCREENSHOT_DIR when set, else
// the screenshots folder of the build tree (made on demand).
QString screenshotDir();
// The file `name`.png in screenshotDir().
QString screenshotPath(const QString& name);

} // namespace TestEnvironment
