#pragma once

#include <QByteArray>
#include <cstdio>

// Redirects standard error (the file descriptor, so C stdio, iostreams and
// Qt's messages alike) into an anonymous temporary file while it lives.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far (capture goes on).
    QByteArray text() const;
    // Restores standard error and returns everything written.
    QByteArray stop();
    // Forgets what was written so far.
    void clear();

private:
    std::FILE* file = nullptr;
    int saved = -1;
    QByteArray finished;
};
