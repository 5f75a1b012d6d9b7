/*
 * Makes length-limited canonical codes from symbol frequencies and decoder tables from length
 * counts. An encoder's data passes through HuffmanFindCodeSizes, HuffmanCountBits,
 * HuffmanAdjustBits if some length exceeds 16, and HuffmanSortValues, giving the counts and
 * values. Both directions then share HuffmanBuildSizes and HuffmanBuildCodes, which must run in
 * that order; HuffmanOrderCodes indexes the result by symbol, while HuffmanBuildDecodeTables
 * condenses it per length.
 */
#include "Huffman.h"

#include <stdlib.h>
#include <string.h>

namespace Kestrel {
namespace Codec {

int HuffmanFindCodeSizes(int32_t** ppCodeSizes, int32_t* freq, int maxSymbol) {
  *ppCodeSizes = nullptr;
  int n = maxSymbol + 1;
  int32_t* sizes = static_cast<int32_t*>(calloc((size_t)n, sizeof(int32_t)));
  // Links the symbols of one subtree into a chain that ends with -1. A merge appends the chain of
  // v2 to that of v1 and makes each code in both one bit longer. Frequencies 5, 2, 1 merge symbols
  // 2 and 1, then add symbol 0, which gives the sizes 1, 2, 2.
  int32_t* others = static_cast<int32_t*>(malloc((size_t)n * sizeof(int32_t)));
  if (!sizes || !others) {
    free(sizes);
    free(others);
    return -2;
  }
  for (int i = 0; i < n; ++i) others[i] = -1;
  for (;;) {
    // Least frequencies; ties go to the larger symbol (<=), as in Figure K.1.
    int v1 = -1, v2 = -1;
    for (int i = 0; i < n; ++i)
      if (freq[i] && (v1 < 0 || freq[i] <= freq[v1])) v1 = i;
    for (int i = 0; i < n; ++i)
      if (freq[i] && i != v1 && (v2 < 0 || freq[i] <= freq[v2])) v2 = i;
    if (v2 < 0) break;
    freq[v1] += freq[v2];
    freq[v2] = 0;
    ++sizes[v1];
    while (others[v1] >= 0) {
      v1 = others[v1];
      ++sizes[v1];
    }
    others[v1] = v2;
    ++sizes[v2];
    while (others[v2] >= 0) {
      v2 = others[v2];
      ++sizes[v2];
    }
  }
  free(others);
  *ppCodeSizes = sizes;
  return 0;
}

int HuffmanCountBits(uint8_t** ppBits, int* pAdjust, const int32_t* codeSizes, int maxSymbol) {
  *ppBits = nullptr;
  *pAdjust = 0;
  uint8_t* bits = static_cast<uint8_t*>(calloc(32, 1));
  if (!bits) return -2;
  // The reserved symbol is left out: it always holds one of the longest codes.
  for (int i = 0; i < maxSymbol; ++i) {
    int32_t size = codeSizes[i];
    if (size <= 0) continue;
    if (size > 32) {  // cannot happen for 257 symbols or fewer
      free(bits);
      return -3;
    }
    bits[size - 1]++;
    if (size > kHuffmanMaxLength) *pAdjust = 1;
  }
  *ppBits = bits;
  return 0;
}

int HuffmanAdjustBits(uint8_t* bits) {
  // Figure K.3 on signed counts, 1-based; intermediate counts may go negative or
  // beyond a byte.
  int16_t b[33] = {0};
  for (int l = 1; l <= 32; ++l) b[l] = bits[l - 1];
  // Each pass takes a pair of length l: one code shortens to l - 1, the other joins a code of
  // length j to make two of length j + 1. HuffmanCountBits left the reserved symbol out, so the
  // longest length ends at -1, and clearing it adds that symbol back. One code each of lengths 17
  // and 15 become three of length 16.
  for (int l = 32; l > kHuffmanMaxLength; --l) {
    while (b[l] > 0) {
      int j = l - 2;
      while (j > 0 && b[j] == 0) --j;
      if (j <= 0) return -2;
      b[l] -= 2;
      b[l - 1] += 1;
      b[j + 1] += 2;
      b[j] -= 1;
    }
    b[l] = 0;
  }
  int longest = kHuffmanMaxLength;
  while (longest > 0 && b[longest] == 0) --longest;
  // Takes the reserved symbol out again, leaving two codes in that example. Call this function
  // only when *pAdjust was set: with no length above 16 nothing was added back, and a real symbol
  // would lose its code.
  if (longest > 0) b[longest]--;
  for (int l = 1; l <= 32; ++l) {
    if (b[l] < 0 || b[l] > 255 || (l > kHuffmanMaxLength && b[l] != 0)) return -2;
    bits[l - 1] = (uint8_t)b[l];
  }
  return 0;
}

int HuffmanSortValues(uint8_t** ppValues, const int32_t* codeSizes, int maxSymbol) {
  *ppValues = nullptr;
  uint8_t* values = static_cast<uint8_t*>(calloc((size_t)maxSymbol + 1, 1));
  if (!values) return -2;
  int k = 0;
  // The order by original size still fits after HuffmanAdjustBits, which changes only how many
  // codes each length has.
  for (int size = 1; size <= 32; ++size)
    for (int i = 0; i < maxSymbol; ++i)
      if (codeSizes[i] == size) values[k++] = (uint8_t)i;
  *ppValues = values;
  return 0;
}

int HuffmanBuildSizes(HuffmanCode** ppTable, int* pCodeCount, const uint8_t* bits, int maxSymbol) {
  *ppTable = nullptr;
  *pCodeCount = 0;
  int count = 0;
  for (int l = 0; l < kHuffmanMaxLength; ++l) count += bits[l];
  // Counts read from a file may exceed maxSymbol; the list always has room for them.
  int entries = (count > maxSymbol ? count : maxSymbol) + 1;
  HuffmanCode* table = static_cast<HuffmanCode*>(calloc((size_t)entries, sizeof(HuffmanCode)));
  if (!table) return -2;
  int k = 0;
  for (int l = 1; l <= kHuffmanMaxLength; ++l)
    for (int i = 0; i < bits[l - 1]; ++i) table[k++].Size = (uint16_t)l;
  table[k].Size = 0;
  *ppTable = table;
  *pCodeCount = k;
  return 0;
}

void HuffmanBuildCodes(HuffmanCode* table) {
  uint32_t code = 0;
  int k = 0;
  int size = table[0].Size;
  while (table[k].Size) {
    while (table[k].Size == size) {
      table[k++].Code = code++;
    }
    if (!table[k].Size) break;
    // Sizes 1, 2, 4 give the codes 0, 10, 1100.
    code <<= (table[k].Size - size);
    size = table[k].Size;
  }
}

int HuffmanOrderCodes(HuffmanCode** ppCodes, const HuffmanCode* table, int codeCount, const uint8_t* values,
                      int maxSymbol) {
  *ppCodes = nullptr;
  HuffmanCode* codes = static_cast<HuffmanCode*>(calloc((size_t)maxSymbol + 1, sizeof(HuffmanCode)));
  if (!codes) return -2;
  for (int n = 0; n < codeCount; ++n) {
    if (values[n] > maxSymbol) {
      free(codes);
      return -2;
    }
    codes[values[n]] = table[n];
  }
  *ppCodes = codes;
  return 0;
}

void HuffmanBuildDecodeTables(const HuffmanCode* table, int32_t* maxCode, int32_t* minCode, int32_t* valPtr,
                              const uint8_t* bits) {
  maxCode[0] = minCode[0] = valPtr[0] = 0;
  int k = 0;
  for (int l = 1; l <= kHuffmanMaxLength; ++l) {
    if (bits[l - 1] == 0) {
      // No code is as small as -1, so a decoder comparing against maxCode goes on to the next
      // length.
      maxCode[l] = -1;
      minCode[l] = 0;
      valPtr[l] = 0;
      continue;
    }
    // Code c of length l stands for the value at index valPtr[l] + c - minCode[l].
    valPtr[l] = k;
    minCode[l] = (int32_t)table[k].Code;
    k += bits[l - 1];
    maxCode[l] = (int32_t)table[k - 1].Code;
  }
}

// One code of length 1 and two of length 2 use 32768 + 2 * 16384 = 65536 units, the full space,
// which still passes.
bool HuffmanCountsAreValid(const uint8_t* bits) {
  // Kraft sum in units of 2^-16.
  uint32_t used = 0;
  for (int l = 1; l <= kHuffmanMaxLength; ++l) used += (uint32_t)bits[l - 1] << (kHuffmanMaxLength - l);
  return used <= (1u << kHuffmanMaxLength);
}

int HuffmanDecodeTablesFromCounts(const uint8_t* bits, int maxSymbol, int32_t* maxCode, int32_t* minCode,
                                  int32_t* valPtr) {
  HuffmanCode* table = nullptr;
  int count = 0;
  if (HuffmanBuildSizes(&table, &count, bits, maxSymbol) < 0) return -2;
  HuffmanBuildCodes(table);
  HuffmanBuildDecodeTables(table, maxCode, minCode, valPtr, bits);
  free(table);
  return 0;
}

}  // namespace Codec
}  // namespace Kestrel
