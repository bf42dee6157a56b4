// The far end of the machine's serial line for kelvo-cli: feeds the bytes of
// a file to the receiver, one whenever the line may offer one, and captures
// every byte the machine sends (serial transmitter and parallel strobe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvo/core/SerialLine.h"

namespace kelvo::cli {

class SerialFiles final : public SerialEndpoint {
 public:
  SerialFiles(SerialLine& line, std::vector<std::uint8_t> input) : line_(line), input_(std::move(input)) {}

  // The next input byte, unless the line still owes a character delay.
  int CommGetByte() override {
    if (line_.CharDelay > 0 || next_ >= input_.size()) return -1;
    return input_[next_++];
  }
  void CommPutByte(std::uint8_t byte) override { output_.push_back(byte); }

  std::size_t BytesFed() const { return next_; }
  const std::vector<std::uint8_t>& Output() const { return output_; }

 private:
  SerialLine& line_;
  std::vector<std::uint8_t> input_;
  std::size_t next_ = 0;
  std::vector<std::uint8_t> output_;
};

}  // namespace kelvo::cli
