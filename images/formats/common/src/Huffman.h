// Huffman codes built from symbol frequencies with lengths limited to 16 bits, their
// canonical codes, and the decoder tables derived from a code (ITU-T T.81, Annexes C
// and K, Figure F.15). The lossless JPEG coder works over 16 difference categories,
// WSQ over 256 byte symbols; maxSymbol is that number and symbol maxSymbol is the
// reserved code point that keeps a code of all 1-bits out of every table.
//
// New arrays come from malloc and belong to the caller; results are 0 or negative.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Codec {

struct HuffmanCode {
  uint16_t Size;  // code length in bits, 0 = no code
  uint32_t Code;  // right-aligned
};

// Longest code a table may hold.
constexpr int kHuffmanMaxLength = 16;

// Code sizes of maxSymbol + 1 symbols; freq (maxSymbol + 1 entries, the reserved one
// included) is consumed: it ends with one non-zero entry.
int HuffmanFindCodeSizes(int32_t** ppCodeSizes, int32_t* freq, int maxSymbol);
// 32-entry BITS array (entry L - 1 counts codes of length L) of the real symbols;
// *pAdjust tells whether some length exceeds 16.
int HuffmanCountBits(uint8_t** ppBits, int* pAdjust, const int32_t* codeSizes, int maxSymbol);
// Limits every length to 16, in place.
int HuffmanAdjustBits(uint8_t* bits);
// The real symbols in code order (maxSymbol + 1 bytes, zero after the last).
int HuffmanSortValues(uint8_t** ppValues, const int32_t* codeSizes, int maxSymbol);
// Sizes in code order from the 16 counts of bits, terminated by a size 0 entry.
int HuffmanBuildSizes(HuffmanCode** ppTable, int* pCodeCount, const uint8_t* bits, int maxSymbol);
// Canonical codes into a size list.
void HuffmanBuildCodes(HuffmanCode* table);
// Codes indexed by symbol (maxSymbol + 1 entries; size 0 for symbols without code).
// Symbols above maxSymbol in values are refused (-2): tables read from files are not trusted.
int HuffmanOrderCodes(HuffmanCode** ppCodes, const HuffmanCode* table, int codeCount, const uint8_t* values,
                      int maxSymbol);
// MAXCODE, MINCODE and VALPTR (17 entries each, indexed by length) from a size list
// with its codes and the 16 counts it was built from.
void HuffmanBuildDecodeTables(const HuffmanCode* table, int32_t* maxCode, int32_t* minCode, int32_t* valPtr,
                              const uint8_t* bits);
// The three decoder tables straight from the 16 counts (sizes and codes built and
// released on the way); -2 when memory is exhausted.
int HuffmanDecodeTablesFromCounts(const uint8_t* bits, int maxSymbol, int32_t* maxCode, int32_t* minCode,
                                  int32_t* valPtr);
// True when the 16 counts describe a prefix code that fits in 16 bits (Kraft sum at
// most 1). Counts read from a file must pass this before a decoder trusts them.
bool HuffmanCountsAreValid(const uint8_t* bits);

}  // namespace Codec
}  // namespace Kestrel
