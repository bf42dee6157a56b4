#include "zirna/core/Decoder.h"

namespace zirna {
namespace {

std::uint16_t DispatchLowByte(Machine& m);
template <int K>
std::uint16_t DispatchGroup(Machine& m);

using Table = std::array<Handler, 256>;

constexpr void Fill(Table& t, unsigned first, unsigned last, Handler h) {
  for (unsigned i = first; i <= last; ++i) t[i] = h;
}

constexpr Table BuildMainTable() {
  Table t{};
  Fill(t, 0x00, 0xFF, &ExecReserved);
  t[0x00] = &DispatchLowByte;
  t[0x01] = &ExecBranch<Cond::Always>;
  t[0x02] = &ExecBranch<Cond::Ne>;
  t[0x03] = &ExecBranch<Cond::Eq>;
  t[0x04] = &ExecBranch<Cond::Ge>;
  t[0x05] = &ExecBranch<Cond::Lt>;
  t[0x06] = &ExecBranch<Cond::Gt>;
  t[0x07] = &ExecBranch<Cond::Le>;
  Fill(t, 0x08, 0x09, &ExecJsr);
  t[0x0A] = &DispatchGroup<0>;
  t[0x0B] = &DispatchGroup<1>;
  t[0x0C] = &DispatchGroup<2>;
  t[0x0D] = &DispatchGroup<3>;
  Fill(t, 0x10, 0x1F, &ExecMov<false>);
  Fill(t, 0x20, 0x2F, &ExecCmp<false>);
  Fill(t, 0x30, 0x3F, &ExecBit<false>);
  Fill(t, 0x40, 0x4F, &ExecBic<false>);
  Fill(t, 0x50, 0x5F, &ExecBis<false>);
  Fill(t, 0x60, 0x6F, &ExecAdd);
  Fill(t, 0x70, 0x71, &ExecMul);
  Fill(t, 0x72, 0x73, &ExecDiv);
  Fill(t, 0x74, 0x75, &ExecAsh);
  Fill(t, 0x76, 0x77, &ExecAshc);
  Fill(t, 0x78, 0x79, &ExecXor);
  t[0x7A] = &ExecFloating;
  Fill(t, 0x7E, 0x7F, &ExecSob);
  t[0x80] = &ExecBranch<Cond::Pl>;
  t[0x81] = &ExecBranch<Cond::Mi>;
  t[0x82] = &ExecBranch<Cond::Hi>;
  t[0x83] = &ExecBranch<Cond::Los>;
  t[0x84] = &ExecBranch<Cond::Vc>;
  t[0x85] = &ExecBranch<Cond::Vs>;
  t[0x86] = &ExecBranch<Cond::Cc>;
  t[0x87] = &ExecBranch<Cond::Cs>;
  t[0x88] = &ExecEmt;
  t[0x89] = &ExecTrap;
  t[0x8A] = &DispatchGroup<4>;
  t[0x8B] = &DispatchGroup<5>;
  t[0x8C] = &DispatchGroup<6>;
  t[0x8D] = &DispatchGroup<7>;
  Fill(t, 0x90, 0x9F, &ExecMov<true>);
  Fill(t, 0xA0, 0xAF, &ExecCmp<true>);
  Fill(t, 0xB0, 0xBF, &ExecBit<true>);
  Fill(t, 0xC0, 0xCF, &ExecBic<true>);
  Fill(t, 0xD0, 0xDF, &ExecBis<true>);
  Fill(t, 0xE0, 0xEF, &ExecSub);
  return t;
}

constexpr Table BuildLowByteTable() {
  Table t{};
  Fill(t, 0x00, 0xFF, &ExecReserved);
  t[0x00] = &ExecHalt;
  t[0x01] = &ExecWait;
  t[0x02] = &ExecRti;
  t[0x03] = &ExecBpt;
  t[0x04] = &ExecIot;
  t[0x05] = &ExecReset;
  t[0x06] = &ExecRtt;
  Fill(t, 0x08, 0x0B, &ExecGo);
  Fill(t, 0x0C, 0x0F, &ExecStep);
  t[0x10] = &ExecRsel;
  t[0x11] = &ExecMfus;
  Fill(t, 0x12, 0x13, &ExecRcpc);
  Fill(t, 0x14, 0x17, &ExecRcps);
  t[0x18] = &ExecRsel;
  t[0x19] = &ExecMtus;
  Fill(t, 0x1A, 0x1B, &ExecWcpc);
  Fill(t, 0x1C, 0x1F, &ExecWcps);
  Fill(t, 0x40, 0x7F, &ExecJmp);
  Fill(t, 0x80, 0x87, &ExecRts);
  Fill(t, 0xA0, 0xAF, &ExecClearCodes);
  Fill(t, 0xB0, 0xBF, &ExecSetCodes);
  Fill(t, 0xC0, 0xFF, &ExecSwab);
  return t;
}

std::uint16_t DispatchLowByte(Machine& m) { return LowByteTable[m.Opcode & 0xFF](m); }

template <int K>
std::uint16_t DispatchGroup(Machine& m) {
  return GroupTables[K][(m.Opcode >> 6) & 3](m);
}

}  // namespace

constexpr Table MainTable = BuildMainTable();
constexpr Table LowByteTable = BuildLowByteTable();
constexpr std::array<std::array<Handler, 4>, 8> GroupTables = {{
    {&ExecClr<false>, &ExecCom<false>, &ExecInc<false>, &ExecDec<false>},
    {&ExecNeg<false>, &ExecAdc<false>, &ExecSbc<false>, &ExecTst<false>},
    {&ExecRor<false>, &ExecRol<false>, &ExecAsr<false>, &ExecAsl<false>},
    {&ExecMark, &ExecReserved, &ExecReserved, &ExecSxt},
    {&ExecClr<true>, &ExecCom<true>, &ExecInc<true>, &ExecDec<true>},
    {&ExecNeg<true>, &ExecAdc<true>, &ExecSbc<true>, &ExecTst<true>},
    {&ExecRor<true>, &ExecRol<true>, &ExecAsr<true>, &ExecAsl<true>},
    {&ExecMtps, &ExecReserved, &ExecReserved, &ExecMfps},
}};

}  // namespace zirna
