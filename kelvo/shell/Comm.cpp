/*
 * Moves a file over the emulated serial line one byte at a time. StartSend or StartReceive opens
 * the file and sets the state. The machine side then pulls bytes with CommGetByte or pushes them
 * with CommPutByte. StopTransfer or FailTransfer closes the file and returns to Idle. While
 * sending, incoming XON and XOFF bytes resume and pause output, and an accumulator spreads the
 * progress bar's steps evenly over the file.
 */
#include "kelvo/shell/Comm.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace kelvo {

CommTransfer::~CommTransfer() {
  if (file_) std::fclose(file_);
}

CommSendResult CommTransfer::StartSend(const std::filesystem::path& file) {
  // A transfer already running reports OpenFailed.
  if (state_ != CommState::Idle) return CommSendResult::OpenFailed;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return CommSendResult::NotFound;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return CommSendResult::OpenFailed;
  file_ = std::fopen(file.c_str(), "rb");
  if (!file_) return CommSendResult::OpenFailed;

  state_ = CommState::Sending;
  xoff_ = false;
  lastSent_ = 0;
  status_ = "Sending: " + file.filename().string();

  // The bar runs from min to max; a file longer than the bar raises the
  // maximum so that every byte can advance it by one step.
  savedMax_ = progress_.max;
  const long long barLimit = std::numeric_limits<int>::max();
  // With min 0, max 100, step 1 and a 400-byte file, total_ is 400 and increment_ is 100.
  // AdvanceProgress then moves the bar one step every four bytes and ends at 100.
  total_ = std::min<long long>(static_cast<long long>(size), barLimit) * progress_.step;
  if (progress_.max < progress_.min + total_) progress_.max = static_cast<int>(std::min(progress_.min + total_, barLimit));
  increment_ = progress_.max - progress_.min;
  progress_.position = progress_.min;
  progress_.visible = true;
  accumulator_ = 0;
  return CommSendResult::Started;
}

bool CommTransfer::StartReceive(const std::filesystem::path& file) {
  if (state_ != CommState::Idle) return false;
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) return false;
  state_ = CommState::Receiving;
  status_ = "Receiving: " + file.filename().string();
  return true;
}

void CommTransfer::StopTransfer() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  status_ = "Idle";
  progress_.visible = false;
  // Only StartSend raises max, so only a send restores savedMax_.
  if (state_ == CommState::Sending) progress_.max = savedMax_;
  state_ = CommState::Idle;
}

void CommTransfer::FailTransfer() {
  StopTransfer();
  status_ = "File access error.";
}

void CommTransfer::AdvanceProgress() {
  accumulator_ += increment_;
  if (accumulator_ >= total_) {
    accumulator_ -= total_;
    progress_.position = std::min(progress_.position + progress_.step, progress_.max);
  }
}

int CommTransfer::CommGetByte() {
  // -1 means no byte now: not sending, the previous byte's CharDelay has not yet run down, or
  // output is held by XOFF while xonXoff is on.
  if (state_ != CommState::Sending || line_.CharDelay > 0 || (xonXoff && xoff_)) return -1;
  const int c = std::fgetc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) {
      FailTransfer();
      return -1;
    }
    // At end of file, appendEof adds one kCommEof unless the last byte sent already was one.
    const int result = appendEof && lastSent_ != kCommEof ? kCommEof : -1;
    StopTransfer();
    return result;
  }
  lastSent_ = static_cast<std::uint8_t>(c);
  AdvanceProgress();
  if (lastSent_ == kCommEof && stopUponEof) {
    StopTransfer();
    return kCommEof;
  }
  // Each byte sent sets the pause before the next, with charDelay clamped to 0..kCommMaxCharDelay
  // units.
  line_.CharDelay = std::clamp(charDelay, 0, kCommMaxCharDelay) * kCommCyclesPerDelayUnit;
  return lastSent_;
}

CommTransfer::SendPoint CommTransfer::SendPosition() const {
  SendPoint p;
  if (state_ == CommState::Sending) p.offset = std::ftell(file_);
  p.xoff = xoff_;
  p.lastSent = lastSent_;
  return p;
}

bool CommTransfer::ResumeSend(const SendPoint& point) {
  if (state_ != CommState::Sending || point.offset < 0) return false;
  // The file must still be at least point.offset bytes long before the read position is moved
  // there.
  if (std::fseek(file_, 0, SEEK_END) != 0 || std::ftell(file_) < point.offset ||
      std::fseek(file_, static_cast<long>(point.offset), SEEK_SET) != 0)
    return false;
  // Replaying AdvanceProgress once per byte already sent puts the bar back where it was.
  for (std::int64_t i = 0; i < point.offset; ++i) AdvanceProgress();
  xoff_ = point.xoff;
  lastSent_ = point.lastSent;
  return true;
}

void CommTransfer::CommPutByte(std::uint8_t byte) {
  if (state_ == CommState::Receiving) {
    // Each byte is flushed at once; a failed write or flush ends the transfer with the error
    // status.
    if (std::fputc(byte, file_) == EOF || std::fflush(file_) != 0) {
      FailTransfer();
    } else if (byte == kCommEof && stopUponEof) {
      StopTransfer();
    }
  } else if (state_ == CommState::Sending) {
    // While sending, bytes from the other side are only checked for flow control.
    if (byte == kCommXoff) xoff_ = true;
    if (byte == kCommXon) xoff_ = false;
  }
}

}  // namespace kelvo
