#pragma once

// The text `brevanto --help` prints: the command-line options the program reads.
const char* simulatorUsage();
