#pragma once
// A bad command line. Thrown by the option parsers of kestrune-mesh; the message is
// one line, meant for the user, and the program ends with status 2.
#include <stdexcept>

class EUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
