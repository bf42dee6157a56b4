// The far end of the machine's serial and parallel output, as the port sees
// it. The serial transfer window (or the command-line tool) serves it; while
// nothing serves it the line is idle: the receiver never gets a byte and
// every byte sent is dropped.
#pragma once

#include <cstdint>

namespace kelvo {

class SerialEndpoint {
 public:
  virtual ~SerialEndpoint() = default;
  // The next byte (0-255) for the machine's receiver, or a negative value
  // when there is none now. Each call consumes the byte it returns.
  virtual int CommGetByte() = 0;
  // A byte the machine sent (serial transmitter or parallel strobe).
  virtual void CommPutByte(std::uint8_t byte) = 0;
};

struct SerialLine {
  // Processor cycles that must still pass before the endpoint may offer its
  // next byte. Set by the transfer logic, counted down by the run slice.
  int CharDelay = 0;
  // Who serves the line; nullptr while no transfer runs.
  SerialEndpoint* endpoint = nullptr;
};

inline int CommGetByte(SerialLine& line) { return line.endpoint ? line.endpoint->CommGetByte() : -1; }

inline void CommPutByte(SerialLine& line, std::uint8_t byte) {
  if (line.endpoint) line.endpoint->CommPutByte(byte);
}

}  // namespace kelvo
