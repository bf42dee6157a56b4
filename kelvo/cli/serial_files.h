// The far end of the machine's serial line for kelvo-cli, made of the same
// transfer objects as the "Comm. Window": one sends the input file to the
// receiver (char delay, Xon/Xoff and EOF handling as the command line sets
// them; Xon/Xoff bytes the machine sends pause and resume it), the other
// writes every byte the machine sends (serial transmitter and parallel
// strobe) into the output file.
#pragma once

#include <cstdint>

#include "kelvo/shell/Comm.h"
#include "kelvo/core/SerialLine.h"

namespace kelvo::cli {

class SerialFiles final : public SerialEndpoint {
 public:
  explicit SerialFiles(SerialLine& line) : sender(line), receiver(line) {}

  int CommGetByte() override { return sender.CommGetByte(); }
  void CommPutByte(std::uint8_t byte) override {
    sender.CommPutByte(byte);
    receiver.CommPutByte(byte);
  }

  CommTransfer sender;
  CommTransfer receiver;
};

}  // namespace kelvo::cli
