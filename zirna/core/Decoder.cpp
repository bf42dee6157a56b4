/*
 * Builds the two decode table sets at compile time from the same template entries. The main table
 * holds MainEntry for each of the 256 high bytes. The low-byte table maps the opcodes of high byte
 * 0 to their handlers. The group tables hold the four GroupEntry handlers of each of the eight
 * single-operand groups.
 */
#include "zirna/core/Decoder.h"

#include <utility>

namespace zirna {
namespace {

using Table = std::array<Handler, 256>;

constexpr void Fill(Table& t, unsigned first, unsigned last, Handler h) {
  for (unsigned i = first; i <= last; ++i) t[i] = h;
}

template <class K, std::size_t... H>
constexpr Table MainTableOf(std::index_sequence<H...>) {
  return {&MainEntry<K, static_cast<unsigned>(H)>...};
}

template <class K, int G>
constexpr std::array<Handler, 4> GroupOf() {
  return {&GroupEntry<K, G, 0>, &GroupEntry<K, G, 1>, &GroupEntry<K, G, 2>, &GroupEntry<K, G, 3>};
}

template <class K>
constexpr DecodeTables BuildTables() {
  using D = typename K::template Operands<-1>;
  DecodeTables d{};
  d.main = MainTableOf<K>(std::make_index_sequence<256>{});

  Table& l = d.lowByte;
  // Every entry starts as reserved, and the assignments below override only the defined ranges.
  // Gaps such as 0x07, 0x20-0x3F and 0x88-0x9F therefore stay reserved.
  Fill(l, 0x00, 0xFF, &ExecReserved);
  l[0x00] = &ExecHalt;
  l[0x01] = &ExecWait;
  l[0x02] = &ExecRti;
  l[0x03] = &ExecBpt;
  l[0x04] = &ExecIot;
  l[0x05] = &ExecReset;
  l[0x06] = &ExecRtt;
  Fill(l, 0x08, 0x0B, &ExecGo);
  Fill(l, 0x0C, 0x0F, &ExecStep);
  l[0x10] = &ExecRsel;
  l[0x11] = &ExecMfus;
  Fill(l, 0x12, 0x13, &ExecRcpc);
  Fill(l, 0x14, 0x17, &ExecRcps);
  l[0x18] = &ExecRsel;
  l[0x19] = &ExecMtus;
  Fill(l, 0x1A, 0x1B, &ExecWcpc);
  Fill(l, 0x1C, 0x1F, &ExecWcps);
  Fill(l, 0x40, 0x7F, &ExecJmp<D>);
  Fill(l, 0x80, 0x87, &ExecRts);
  Fill(l, 0xA0, 0xAF, &ExecClearCodes);
  Fill(l, 0xB0, 0xBF, &ExecSetCodes);
  Fill(l, 0xC0, 0xFF, &ExecSwab<D>);

  d.groups = {GroupOf<K, 0>(), GroupOf<K, 1>(), GroupOf<K, 2>(), GroupOf<K, 3>(),
              GroupOf<K, 4>(), GroupOf<K, 5>(), GroupOf<K, 6>(), GroupOf<K, 7>()};
  return d;
}

}  // namespace

constexpr DecodeTables kDecodeTables = BuildTables<ByMode>();
constexpr DecodeTables kPlainDecodeTables = BuildTables<ByTable>();

}  // namespace zirna
