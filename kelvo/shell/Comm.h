// The serial transfer logic behind the "Comm. Window": it feeds a PC file to
// the machine's serial receiver byte by byte (with an optional pause between
// bytes and optional Xon/Xoff flow control) or writes every byte the machine
// sends into a PC file. The window only drives this object: its controls
// set the options, its buttons call StartSend/StartReceive/StopTransfer, and
// it shows StatusText() and Progress().
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kelvo/core/SerialLine.h"

namespace kelvo {

inline constexpr std::uint8_t kCommEof = 0x1A;
inline constexpr std::uint8_t kCommXon = 0x11;
inline constexpr std::uint8_t kCommXoff = 0x13;
// Processor cycles per unit of the char delay: one millisecond at the
// standard 910 kHz clock, whatever clock is configured.
inline constexpr int kCommCyclesPerDelayUnit = 910;
inline constexpr int kCommMaxCharDelay = 250;

// The window's progress bar.
struct CommProgress {
  int min = 0;
  int max = 100;
  int step = 1;
  int position = 0;
  bool visible = false;
};

enum class CommState { Idle, Sending, Receiving };

enum class CommSendResult {
  Started,
  NotFound,    // no such file: the window stays idle without a message
  OpenFailed,  // the file exists but cannot be read: the window shows an error box
};

class CommTransfer final : public SerialEndpoint {
 public:
  explicit CommTransfer(SerialLine& line) : line_(line) {}
  ~CommTransfer() override;
  CommTransfer(const CommTransfer&) = delete;
  CommTransfer& operator=(const CommTransfer&) = delete;

  // The window's options.
  int charDelay = 0;        // "Char delay:" 0 to 250
  bool xonXoff = true;      // "Xon/Xoff"
  bool appendEof = true;    // "Append EOF"
  bool stopUponEof = true;  // "Stop upon EOF"

  CommSendResult StartSend(const std::filesystem::path& file);
  // False when the file cannot be created; the window then stays idle.
  bool StartReceive(const std::filesystem::path& file);
  void StopTransfer();

  int CommGetByte() override;
  void CommPutByte(std::uint8_t byte) override;

  // Where a send stands: the bytes of the file taken so far, whether XOFF
  // holds it, the last byte sent. ResumeSend carries a send that was just
  // started on from such a point, as if those bytes had gone (the command-
  // line tool's save states keep it); false when the file is shorter.
  struct SendPoint {
    std::int64_t offset = 0;
    bool xoff = false;
    std::uint8_t lastSent = 0;
  };
  SendPoint SendPosition() const;
  bool ResumeSend(const SendPoint& point);

  CommState State() const { return state_; }
  // "Idle", "Sending: NAME", "Receiving: NAME" or "File access error.".
  const std::string& StatusText() const { return status_; }
  const CommProgress& Progress() const { return progress_; }
  bool XoffHeld() const { return xoff_; }

 private:
  void AdvanceProgress();
  void FailTransfer();

  SerialLine& line_;
  CommState state_ = CommState::Idle;
  std::string status_ = "Idle";
  std::FILE* file_ = nullptr;
  bool xoff_ = false;
  std::uint8_t lastSent_ = 0;
  CommProgress progress_;
  int savedMax_ = 100;
  long long total_ = 0;
  long long increment_ = 0;
  long long accumulator_ = 0;
};

}  // namespace kelvo
