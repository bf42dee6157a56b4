// For the debugger tests: typing into a field key by key, the way the
// editor's change event sees it.
#pragma once

#include <string>
#include <string_view>

#include "common/debug_panel.h"

namespace common::test {

// Types the characters one by one at the caret, filtering after each with
// the filter that filter() gives at that moment.
template <class Filter>
std::u16string TypeKeys(std::u16string_view keys, Filter&& filter) {
  EditText e;
  for (char16_t k : keys) {
    e.text.insert(static_cast<std::size_t>(e.cursor), 1, k);
    ++e.cursor;
    FilterTypedText(e, filter());
  }
  return e.text;
}

}  // namespace common::test
