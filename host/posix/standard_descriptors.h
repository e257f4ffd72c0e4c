// The standard descriptors at start: a program started with one of them closed gets
// /dev/null there, so that none of its own files lands on one (a closed standard input
// is then an input that has ended).
#pragma once

namespace kel {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed. Called first,
// before the program opens anything.
void openClosedStandardDescriptors();

}  // namespace kel
