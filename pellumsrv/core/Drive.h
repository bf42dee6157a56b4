// One floppy drive: the image and its sector cache, the file system's
// handles and the byte protocol's state machine. The server owns one; tests
// build their own.
#pragma once

#include "pellumsrv/core/Bios.h"
#include "pellumsrv/core/Dos.h"
#include "pellumsrv/core/Fdd.h"

namespace pellum {

struct Drive {
  Fdd fdd;
  Dos dos;
  Bios bios;

  Drive() = default;
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;
  ~Drive() { FddCloseImage(fdd); }
};

}  // namespace pellum
