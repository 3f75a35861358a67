#pragma once
// A failure every rank of the job meets at once (found at a point all ranks pass
// together): each rank ends by itself, rank 0 telling why; any other failure is one
// rank's, and that rank ends the whole job.
#include <stdexcept>
#include <string>

class EEveryRankError : public std::runtime_error {
  public:
    explicit EEveryRankError(const std::string &Message) : std::runtime_error(Message) {}
};
