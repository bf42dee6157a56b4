// The PC keys of the main window that hold machine keys and are not typed
// characters; the window's key handler, its keyboard help and its tooltips
// all read this one table.
#pragma once

#include <array>

#include "common/qt/SkinWindow.h"
#include "zirna/shell/FrontPanel.h"

namespace zirna::app {

inline constexpr std::array<common::qt::QtKey<PcKeyCode>, 19> kQtPcKeys{{
    {Qt::Key_Backspace, PcKeyCode::Backspace}, {Qt::Key_Return, PcKeyCode::Enter}, {Qt::Key_Enter, PcKeyCode::Enter},
    {Qt::Key_End, PcKeyCode::End},             {Qt::Key_Home, PcKeyCode::Home},    {Qt::Key_Left, PcKeyCode::Left},
    {Qt::Key_Up, PcKeyCode::Up},               {Qt::Key_Right, PcKeyCode::Right},  {Qt::Key_Down, PcKeyCode::Down},
    {Qt::Key_Insert, PcKeyCode::Insert},       {Qt::Key_Delete, PcKeyCode::Delete}, {Qt::Key_F5, PcKeyCode::F5},
    {Qt::Key_F6, PcKeyCode::F6},               {Qt::Key_F7, PcKeyCode::F7},        {Qt::Key_F8, PcKeyCode::F8},
    // The main keyboard's "=" and "-" keys, also with Shift (on the keypad
    // they are other keys).
    {Qt::Key_Equal, PcKeyCode::Equals},        {Qt::Key_Plus, PcKeyCode::Equals},  {Qt::Key_Minus, PcKeyCode::Minus},
    {Qt::Key_Underscore, PcKeyCode::Minus},
}};

}  // namespace zirna::app
