#include "kelvo/core/Port.h"

#include "kelvo/core/Def.h"

namespace kelvo {
namespace {

// Write register 0 bits 5-7 pick the bit time; bits 2, 3 and 4 each add one
// bit time to the 9-bit frame when clear.
void Configure(Machine& m) {
  Port& p = m.port;
  const std::uint8_t mode = p.IoWrite[0];
  p.BitTime = kBaudBitTimes[(mode >> 5) & 7];
  p.FrameBits = 9 + !(mode & 0x08) + !(mode & 0x04) + !(mode & 0x10);
}

// With the transmitter enabled and not held: busy, and the frame starts (a
// restart while busy sends only the latest byte).
void StartTransmit(Machine& m) {
  Port& p = m.port;
  if ((p.IoWrite[1] & 0x01) && !(p.IoWrite[0] & 0x01)) {
    p.IoRead[0] |= 0x01;
    p.TxCountdown = p.FrameBits;
  }
}

void Transmit(Machine& m) {
  Port& p = m.port;
  if (p.TxCountdown <= 0) return;
  if (--p.TxCountdown == 0) {
    CommPutByte(m.line, p.IoWrite[3]);
    p.IoRead[0] &= static_cast<std::uint8_t>(~0x01);
  }
}

void Receive(Machine& m) {
  Port& p = m.port;
  if (!(p.IoWrite[1] & 0x02) || (p.IoWrite[0] & 0x01)) return;
  if (p.RxCountdown == 0) {
    p.RxLatch = CommGetByte(m.line);
    // Before the port is configured FrameBits is 0 and the byte is dropped.
    if (p.RxLatch >= 0) p.RxCountdown = p.FrameBits;
  }
  if (p.RxCountdown > 0 && --p.RxCountdown == 0) {
    p.IoRead[2] = static_cast<std::uint8_t>(p.RxLatch);
    if (p.IoWrite[2] & 0x01) m.cpu.InputLines &= static_cast<std::uint16_t>(~0x0800);
    if (!(p.IoRead[0] & 0x02)) {
      p.IoRead[0] |= 0x02;  // byte ready
    } else {
      p.IoRead[0] |= 0x20;  // overrun: the new byte replaced the unread one
      p.IoRead[1] |= 0x02;
    }
  }
}

}  // namespace

std::uint8_t PortPins(const Machine& m) {
  const Cpu& c = m.cpu;
  return static_cast<std::uint8_t>((c.PD & c.PE) | (m.port.PortInput & ~c.PE));
}

void PortUpdate(Machine& m) {
  const std::uint8_t pins = PortPins(m);
  if ((pins & 0x08) && !(m.port.PrevPortPins & 0x08)) CommPutByte(m.line, StrobeLatch(m));
  m.port.PrevPortPins = pins;
}

void PortReset(Machine& m) {
  m.port.PortInput = 0xDF;
  m.port.PrevPortPins = PortPins(m);
}

void RunPostActions(Machine& m) {
  Port& p = m.port;
  for (int i = 0; i < p.PostActionCount; ++i) {
    if (p.PostActions[i] == PostAction::Configure) Configure(m);
    else StartTransmit(m);
  }
  p.PostActionCount = 0;
}

void SerialBitTick(Machine& m) {
  Transmit(m);
  Receive(m);
}

}  // namespace kelvo
