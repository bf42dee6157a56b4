// The I/O port block: the 8-bit parallel port (PE direction, PD data, pin 3
// strobes out StrobeLatch) and the serial port mapped at 0x30000-0x30007.
//
// Serial write registers: 0 mode (bits 5-7 bit time, bits 2-4 each add a bit
// time when clear, bit 0 holds transmitter and receiver idle); 1 bit 0
// transmitter enable, bit 1 receiver enable; 2 bit 0 a received byte pulls
// input line 11 low; 3 byte to send. Read registers: 0 status (bit 0
// transmitter busy, bit 1 byte ready, bit 5 overrun); 1 bit 1 overrun; 2 the
// received byte (reading it clears the status bits); 3-7 constants.
#pragma once

#include <array>
#include <cstdint>

#include "kelvo/core/Machine.h"

namespace kelvo {

// Processor cycles per bit for write register 0 bits 5-7: 910000 divided by
// 9600, 4800, ..., 75 baud. Fixed, whatever the clock setting.
inline constexpr std::array<int, 8> kBaudBitTimes{94, 189, 379, 758, 1516, 3033, 6066, 12133};

// (PD AND PE) OR (PortInput AND NOT PE).
std::uint8_t PortPins(const Machine& m);

// After a change of PE or PD: a rising pin 3 sends StrobeLatch.
void PortUpdate(Machine& m);

// PortInput = 0xDF; PrevPortPins = PortPins; no strobe.
void PortReset(Machine& m);

// Runs the actions queued by the current instruction's writes to write
// registers 0 (configure) and 3 (start transmit), in queue order.
void RunPostActions(Machine& m);

// One serial bit time: the transmitter counts down its frame and hands the
// byte to the line; the idle receiver polls the line, a busy one counts down
// and delivers.
void SerialBitTick(Machine& m);

// The same bit time when neither side finishes or starts a byte in it: the
// busy transmitter and the busy receiver only count down (a transmitter at
// its last bit, an idle receiver that would poll the line, a receiver at
// its last bit have more to do). Does that and returns true, or does
// nothing and returns false when SerialBitTick is needed.
inline bool SerialBitTickQuiet(Port& p) {
  const bool receiving = (p.IoWrite[1] & 0x02) && !(p.IoWrite[0] & 0x01);
  if (p.TxCountdown == 1 || (receiving && (p.RxCountdown == 0 || p.RxCountdown == 1))) return false;
  if (p.TxCountdown > 0) --p.TxCountdown;
  if (receiving && p.RxCountdown > 0) --p.RxCountdown;
  return true;
}

}  // namespace kelvo
