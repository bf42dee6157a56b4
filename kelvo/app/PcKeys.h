// The PC keys of the main window that hold machine keys and are not typed
// characters; the window's key handler, its keyboard help and its tooltips
// all read this one table.
#pragma once

#include <array>

#include "common/qt/SkinWindow.h"
#include "kelvo/core/Keyboard.h"

namespace kelvo::app {

inline constexpr std::array<common::qt::QtKey<PcSpecialKey>, 11> kQtSpecialKeys{{
    {Qt::Key_Backspace, PcSpecialKey::Backspace},
    {Qt::Key_Return, PcSpecialKey::Enter},
    {Qt::Key_Enter, PcSpecialKey::Enter},
    {Qt::Key_Escape, PcSpecialKey::Escape},
    {Qt::Key_PageUp, PcSpecialKey::PageUp},
    {Qt::Key_PageDown, PcSpecialKey::PageDown},
    {Qt::Key_Left, PcSpecialKey::Left},
    {Qt::Key_Up, PcSpecialKey::Up},
    {Qt::Key_Right, PcSpecialKey::Right},
    {Qt::Key_Down, PcSpecialKey::Down},
    {Qt::Key_Insert, PcSpecialKey::Insert},
}};

}  // namespace kelvo::app
