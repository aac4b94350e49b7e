/*
 * Puts a temporary file in place of the standard error descriptor and keeps a duplicate of the old
 * one in `saved`. A null `file` means that no capture runs; text() and stop() then return the
 * stored result.
 */
#include "stderrcapture.h"

#include <iostream>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    std::cerr.flush();
    file = std::tmpfile();
    if (!file)
        return;
    saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(fileno(file), STDERR_FILENO) < 0) {
        std::fclose(file);
        file = nullptr;
    }
}

StderrCapture::~StderrCapture()
{
    stop();
}

QByteArray StderrCapture::text() const
{
    if (!file)
        return finished;
    std::fflush(stderr);
    std::cerr.flush();
    QByteArray result;
    std::rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        result.append(chunk, int(n));
    // Descriptor 2 shares this file's offset, so later output must continue at the end.
    std::fseek(file, 0, SEEK_END);
    return result;
}

QByteArray StderrCapture::stop()
{
    if (!file)
        return finished;
    // Flushes buffered output into the file before standard error is restored.
    finished = text();
    dup2(saved, STDERR_FILENO);
    close(saved);
    saved = -1;
    std::fclose(file);
    file = nullptr;
    return finished;
}

void StderrCapture::clear()
{
    if (!file)
        return;
    std::fflush(stderr);
    std::cerr.flush();
    if (ftruncate(fileno(file), 0) == 0)
        std::rewind(file);
}
