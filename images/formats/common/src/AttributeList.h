// Ordered name/value text lists and the NIST_COM comment that describes an encoded
// image in lossless JPEG and WSQ files.
//
// Results are 0 or a small negative code that never leaves the codecs; every block
// comes from the C library heap (malloc/free), texts are narrow and zero-terminated
// and compared byte for byte.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Codec {

struct AttributeList {
  int32_t Capacity;  // slots in the two arrays
  int32_t Count;     // entries in use, in insertion order
  char** Names;      // owned copies; unique within the list
  char** Values;     // owned copies, or null for an entry without a value
};

// Longest name or value a parsed text may hold; longer ones are refused.
constexpr int kAttributeTextMax = 511;
// Result of AttributeListParse for a name or value longer than kAttributeTextMax.
constexpr int kAttributeTextTooLong = -5;

int AttributeListCreate(AttributeList** ppList, int32_t capacity);
int AttributeListResize(AttributeList** ppList, int32_t capacity);
int AttributeListSet(const char* name, const char* value, AttributeList* list);
int AttributeListGet(char** ppValue, const char* name, const AttributeList* list);
int AttributeListFind(char** ppValue, const char* name, const AttributeList* list);
void AttributeListFree(AttributeList* list);
int AttributeListParse(AttributeList** ppList, const char* text);
int AttributeListFormat(char** ppText, const AttributeList* list);

// NIST_COM builders: *ppList is extended, or created when null. On failure a list
// that the call created is released and *ppList set to null.
int NistComAddImageAttributes(AttributeList** ppList, int width, int height, int depth, int ppi, int lossy);
int NistComAddJpeglAttributes(AttributeList** ppList, int width, int height, int depth, int ppi, int lossy,
                              int componentCount, const int* horzFactors, const int* vertFactors,
                              int interleaved, int predictor);
int NistComAddWsqAttributes(AttributeList** ppList, int width, int height, int depth, int ppi, int lossy,
                            double bitRate);

}  // namespace Codec
}  // namespace Kestrel
